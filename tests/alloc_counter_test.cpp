// The heap counter must see every form of new and delete, and pair each form's
// memory with the matching release: under AddressSanitizer a form it does not
// replace comes from the sanitizer's allocator and reaches the counter's free.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>

#include "alloc_counter.h"

namespace {

struct alignas(64) Wide {
  char bytes[64];
};

// The compiler may drop a new whose memory nobody looks at, and its delete with
// it; passing the pointer through a volatile makes both happen.
void* volatile passedThrough = nullptr;

template <typename T>
T* Used(T* p) {
  passedThrough = p;
  return static_cast<T*>(passedThrough);
}

struct HeapForm {
  const char* name;
  std::function<void()> allocateAndRelease;
};

void PrintTo(const HeapForm& form, std::ostream* out) {
  *out << form.name;
}

class HeapCounterTest : public testing::TestWithParam<HeapForm> {};

TEST_P(HeapCounterTest, CountsOneAllocationAndOneRelease) {
  StartCountingHeap();
  GetParam().allocateAndRelease();
  const HeapCounts counts = StopCountingHeap();
  EXPECT_EQ(counts.allocations, 1);
  EXPECT_EQ(counts.releases, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, HeapCounterTest, testing::Values(
    HeapForm{"plain", [] { delete Used(new int(1)); }},
    HeapForm{"array", [] { delete[] Used(new int[3]); }},
    HeapForm{"nothrow", [] { delete Used(new (std::nothrow) int(1)); }},
    HeapForm{"nothrow_array", [] { delete[] Used(new (std::nothrow) int[3]); }},
    HeapForm{"aligned", [] { delete Used(new Wide()); }},
    HeapForm{"aligned_array", [] { delete[] Used(new Wide[2]); }},
    HeapForm{"aligned_nothrow", [] { delete Used(new (std::nothrow) Wide()); }}),
    [](const testing::TestParamInfo<HeapForm>& info) { return info.param.name; });
// clang-format on

TEST(HeapCounterTest, AlignedFormsKeepTheirAlignment) {
  Wide* wide = Used(new Wide[3]);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % alignof(Wide), 0u);
  delete[] wide;
}

}  // namespace
