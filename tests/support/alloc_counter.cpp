// Replacement global operator new and delete that count while asked to. The
// array and sized forms fall back on these two by the language's own rules.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
HeapCounts counts;
}  // namespace

void StartCountingHeap() {
  counts = HeapCounts{};
  counting = true;
}

HeapCounts StopCountingHeap() {
  counting = false;
  return counts;
}

void* operator new(std::size_t size) {
  if (counting) ++counts.allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  if (counting && p != nullptr) ++counts.releases;
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
