// The demo in the browser, through Emscripten: its SDL 1.2 draws on the page's
// canvas with WebGL, its files are the ones preloaded into memory, and the
// browser, not main, drives the loop.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "pacing.h"
#include "platform.h"

// web/library_browser.js
extern "C" void BrowserSetSDLError(const char* message);
extern "C" void BrowserCountFrameDrawn();

namespace platform {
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
  BrowserCountFrameDrawn();
  bool done = false;
  loop.drainEvents(done);
  if (!done) return;
  emscripten_cancel_main_loop();
  loop.shutdown();
  exit(0);
}

}  // namespace

// The page is the whole process: nothing to set.
void PrepareProcess(Purpose) {}

int AnswerGiven(int status) {
  return status;
}

void ShowStartFailure(const char*) {}

const char kFilesFolder[] = "the working directory";
const char kLinesGoTo[] = "standard output";

bool AsksForHelp(const char*) {
  return false;
}

// The browser's SDL has one video driver, the page's canvas, which SDL_Init
// starts: there is no driver to choose and none to start.
int StartVideo() {
  return 0;
}

// The browser's SDL sets an OpenGL video mode even when the page got no WebGL
// context; that is checked here.
SDL_Surface* SetGLVideoMode(int width, int height) {
  SDL_Surface* screen = SDL_SetVideoMode(width, height, 32, SDL_OPENGL);
  if (screen == nullptr) return nullptr;
  if (emscripten_webgl_get_current_context() != 0) return screen;
  BrowserSetSDLError("the browser gave the page no WebGL context");
  return nullptr;
}

// The page's files are preloaded into memory, so no open can wait on a FIFO;
// a name that is no regular file (a directory, a device) is still refused
// before anything is read from it, as on the desktop.
FILE* OpenImageFile(const char* filename, OpenFailure& failure) {
  FILE* file = fopen(filename, "rb");
  if (file == nullptr) {
    failure =
        errno == ENOENT || errno == ENOTDIR ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return nullptr;
  }
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    fclose(file);
    failure = OpenFailure::kUnreadable;
    return nullptr;
  }
  failure = OpenFailure::kNone;
  return file;
}

// 0 frames a second: the browser's own animation frames, in step with the
// display and paused while the page is hidden.
void HandOverLoop(void (*draw)(), void (*drainEvents)(bool& done), void (*shutdown)()) {
  loop = Loop{draw, drainEvents, shutdown, false, 0};
  emscripten_set_main_loop(Turn, 0, 1);
}

}  // namespace platform
