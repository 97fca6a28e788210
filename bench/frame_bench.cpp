// One whole frame of the demo with real OpenGL (Mesa under Xvfb): DrawGLScene
// with the four emitters full, against a frame that only clears and swaps on
// the same context, so that the particles' share of a frame shows.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>

#include "main.h"
#include "platform.h"  // the demo's own functions, linked without its entry point
#include "quiet_stdout.h"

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
  platform::PrepareProcess(platform::Purpose::kDemo);  // as the demo does
  if (InitSDL() != 0) return 1;
  {
    QuietStdout quiet;  // the set-up's progress lines are kept out of the figures
    InitGL();
  }
  for (int frame = 0; frame < 200; ++frame) DrawGLScene();  // every emitter full
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutDownSDL();
  return 0;
}
