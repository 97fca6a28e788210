#include "browser.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>

#include "pacing.h"

extern "C" void BrowserSetSDLError(const char* message);  // library_browser.js

int StartVideo() {
  return 0;
}

bool BrowserHasGLContext() {
  if (emscripten_webgl_get_current_context() != 0) return true;
  BrowserSetSDLError("the browser gave the page no WebGL context");
  return false;
}

namespace {

struct Loop {
  void (*draw)();
  void (*drainEvents)(bool&);
  void (*shutdown)();
  bool started;
  Uint32 lastStart;  // SDL ticks when the latest frame began
};

Loop loop;

void Turn() {
  const Uint32 now = SDL_GetTicks();
  // The pacing rule holds on displays faster than it: their extra animation
  // frames are let go by without drawing.
  if (loop.started && FrameDelay(loop.lastStart, now) > 0) return;
  loop.started = true;
  loop.lastStart = now;
  loop.draw();
  bool done = false;
  loop.drainEvents(done);
  if (!done) return;
  emscripten_cancel_main_loop();
  loop.shutdown();
  exit(0);
}

}  // namespace

void RunBrowserLoop(void (*draw)(), void (*drainEvents)(bool& done), void (*shutdown)()) {
  loop = Loop{draw, drainEvents, shutdown, false, 0};
  // 0 frames a second: the browser's own animation frames, in step with the
  // display and paused while the page is hidden.
  emscripten_set_main_loop(Turn, 0, 1);
}
