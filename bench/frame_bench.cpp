// One whole frame of the demo with real OpenGL (Mesa under Xvfb): DrawGLScene
// with the four emitters full, against a frame that only clears and swaps on
// the same context, so that the particles' share of a frame shows.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

// The demo's own functions, linked from main.cpp without its entry point.
void KeepFreedHeap();
int InitSDL();
int InitGL();
void DrawGLScene();

namespace {

void BM_ClearAndSwap(benchmark::State& state) {
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    SDL_GL_SwapBuffers();
  }
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_DemoFrame(benchmark::State& state) {
  for (auto _ : state) DrawGLScene();
}
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  KeepFreedHeap();  // as the demo does
  if (InitSDL() != 0) return 1;
  // The set-up's progress lines are kept out of the figures.
  std::fflush(stdout);
  const int output = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  InitGL();
  std::fflush(stdout);
  dup2(output, STDOUT_FILENO);
  close(null);
  close(output);
  for (int frame = 0; frame < 200; ++frame) DrawGLScene();  // every emitter full
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
