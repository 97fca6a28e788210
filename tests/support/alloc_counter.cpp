// Replacement global operators new and delete that count while asked to.
//
// Every replaceable form is replaced, not only the plain pair: a form left out
// keeps the C++ runtime's own definition, and a sanitizer runtime supplies its
// own allocator behind those (GoogleTest allocates with `new (std::nothrow)`).
// Memory from that allocator would then reach the `free` below, which
// AddressSanitizer reports as a mismatch, and the allocation would go uncounted.
// Here every form allocates with malloc or aligned_alloc and releases with free
// (on Windows, whose C library has no aligned_alloc, the aligned forms use
// _aligned_malloc and _aligned_free).
#include "alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
bool counting = false;
HeapCounts counts;

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (counting) ++counts.allocations;
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
#ifdef _WIN32
  return _aligned_malloc(size, alignment);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
#endif
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = Allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

void Release(void* p) noexcept {
  if (counting && p != nullptr) ++counts.releases;
  std::free(p);
}

// What the aligned forms of new returned; an alignment no larger than the
// default one came from malloc.
void ReleaseAligned(void* p, std::align_val_t alignment) noexcept {
#ifdef _WIN32
  if (std::size_t(alignment) > alignof(std::max_align_t)) {
    if (counting && p != nullptr) ++counts.releases;
    _aligned_free(p);
    return;
  }
#endif
  static_cast<void>(alignment);
  Release(p);
}

constexpr std::size_t kDefault = alignof(std::max_align_t);
}  // namespace

void StartCountingHeap() {
  counts = HeapCounts{};
  counting = true;
}

HeapCounts StopCountingHeap() {
  counting = false;
  return counts;
}

// clang-format off
void* operator new(std::size_t n) { return AllocateOrThrow(n, kDefault); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, kDefault); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kDefault); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, kDefault); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, std::size_t(a)); }

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ReleaseAligned(p, a); }
// clang-format on
