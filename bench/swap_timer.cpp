// Preloaded into the unchanged demo (and into the control loop) to measure the
// loop from outside: records the time of every buffer swap, and at exit writes
// those times to the file named by CORVANE_SWAP_LOG, one a line, in microseconds
// of CLOCK_MONOTONIC.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kMaxSwaps = 1 << 20;
double swaps[kMaxSwaps];
int swapCount = 0;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("CORVANE_SWAP_LOG");
  if (path == nullptr) return;
  std::FILE* log = std::fopen(path, "w");
  if (log == nullptr) return;
  for (int i = 0; i < swapCount; ++i) std::fprintf(log, "%.1f\n", swaps[i] * 1e6);
  std::fclose(log);
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  real();
  if (swapCount < kMaxSwaps) swaps[swapCount++] = Now();
}
