// Preloaded into the demo to measure it as it was before it tuned the heap:
// mallopt does nothing, so glibc keeps its default trimming.
#include <malloc.h>

extern "C" int mallopt(int, int) noexcept {
  return 1;  // "succeeded", as the real call would
}
