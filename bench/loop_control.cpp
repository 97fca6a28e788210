// A stand-in for the demo's loop with a known, fixed amount of work: the same
// kind of window (SDL 1.2, 640 x 480, OpenGL), the same pacing rule and event
// drain, and in place of the particles about 3.5 ms of CPU work per frame that
// neither allocates nor calls OpenGL. Run in turns with the demo, it shows how
// much of the loop's jitter the machine causes on its own. Escape, a close
// request or SIGTERM quits.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "pacing.h"

namespace {

constexpr double kWorkSeconds = 3.5e-3;

// A chain of dependent multiply-adds: the same number of steps always costs
// the same CPU time, and the compiler cannot shorten it.
std::uint64_t Work(long steps) {
  std::uint64_t x = 1;
  for (long i = 0; i < steps; ++i) x = x * 6364136223846793005u + 1442695040888963407u;
  return x;
}

// Steps that take kWorkSeconds on an idle core. Timed several times and the
// fastest kept, so that a busy machine at start-up does not inflate the work.
long CalibrateWork() {
  constexpr long kTrialSteps = 200000;
  double fastest = 1e9;
  std::uint64_t sink = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const auto start = std::chrono::steady_clock::now();
    sink += Work(kTrialSteps);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    fastest = std::min(fastest, took.count());
  }
  volatile std::uint64_t keep = sink;
  (void)keep;
  return long(kWorkSeconds / fastest * double(kTrialSteps));
}

}  // namespace

int main(int, char*[]) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (SDL_SetVideoMode(640, 480, 32, SDL_OPENGL) == nullptr) {
    std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_WM_SetCaption("Loop control", nullptr);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  const long steps = CalibrateWork();

  volatile std::uint64_t sink = 0;
  bool done = false;
  SDL_Event event;
  while (!done) {
    const Uint32 start = SDL_GetTicks();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sink = sink + Work(steps);
    SDL_GL_SwapBuffers();
    const Uint32 wait = FrameDelay(start, SDL_GetTicks());
    if (wait > 0) SDL_Delay(wait);
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) done = true;
      if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) done = true;
    }
  }
  SDL_Quit();
  return 0;
}
