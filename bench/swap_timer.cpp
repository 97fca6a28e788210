// Preloaded into the unchanged demo to measure its loop from outside: records
// the time of every buffer swap, and at exit writes those times (microseconds,
// one per line) and a last line "cpu <seconds> wall <seconds>" to the file
// named by CORVANE_SWAP_LOG.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int kMaxSwaps = 1 << 20;
double swaps[kMaxSwaps];
int swapCount = 0;
double started = 0.0;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

__attribute__((constructor)) void Start() {
  started = Now();
}

__attribute__((destructor)) void Report() {
  const char* path = std::getenv("CORVANE_SWAP_LOG");
  if (path == nullptr) return;
  std::FILE* log = std::fopen(path, "w");
  if (log == nullptr) return;
  for (int i = 0; i < swapCount; ++i) std::fprintf(log, "%.1f\n", swaps[i] * 1e6);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::fprintf(log, "cpu %.3f wall %.3f\n", cpu, Now() - started);
  std::fclose(log);
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  real();
  if (swapCount < kMaxSwaps) swaps[swapCount++] = Now();
}
