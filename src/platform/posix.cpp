// The demo on Linux and other POSIX desktops: an X11 (or Wayland, or console)
// SDL 1.2, glibc or another C library, and a terminal or a desktop launcher
// that may hand over fewer standard streams than usual.
#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {
namespace {

// A descriptor among 0, 1 and 2 that the program was started without would be
// handed to the next open, the X connection say, and the progress lines would
// then be written into it. Each closed one is opened on /dev/null instead (open
// takes the lowest free number, which is that descriptor), in the direction it
// is not used in: a write to standard output then still fails with EBADF, as on
// the closed descriptor, so that an answer to --version is not called written.
void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

// Keeps memory freed at the top of the heap in the process instead of handing it
// back to the kernel. Every frame the GL driver builds about 2 MB of scene data
// for the immediate-mode quads and frees it again; with glibc's default
// threshold the heap then shrank after each frame and the next frame faulted the
// pages in again: tens of thousands of faults a second, and in the first seconds
// a quarter or more of the frames took two to six times as long. The cost is
// that the heap's peak stays resident. A C library without mallopt keeps its
// own policy.
void KeepFreedHeap() {
#ifdef __GLIBC__
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

// Signals whose default action ends the process with a core: the classic SDL
// 1.2 takes SIGSEGV, SIGBUS, SIGFPE and SIGQUIT, and SIGABRT is kept with them
// so that all five end alike. SDL_Init puts a handler of its own on each one
// it finds at the default, and that handler shuts SDL down inside the signal:
// when the signal landed while the demo was in an X call, which holds the
// display's lock, the shutdown's own X calls waited for that lock for good.
// The demo froze, with no core, and only SIGKILL or SIGTERM ended it. Each one
// at its default is given EndAsByDefault first, and SDL then leaves it alone;
// one that is ignored or handled already (by a sanitizer) stays as it is.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGQUIT, SIGABRT};

// Raises the signal again, its default action back in place (SA_RESETHAND) and
// the signal not blocked (SA_NODEFER): the process ends here and now, killed by
// that signal, with a core where cores are enabled, as if no handler had been
// there; alike for a signal sent and for a fault.
void EndAsByDefault(int signal_number) {
  raise(signal_number);
}

void KeepFatalSignalsFatal() {
  for (int signal_number : kFatalSignals) {
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = EndAsByDefault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(signal_number, &action, nullptr);
  }
}

// Video drivers that show a window or a screen to someone, in the order they
// are tried when the user names none. Left to itself SDL would fall back to a
// driver that shows nothing (SDL 2's dummy and offscreen, under the
// compatibility layer) or to a text-mode one that takes over the terminal or
// ends the process when there is none; a demo nobody can see is no success.
const char* const kWindowedDrivers[] = {"x11", "wayland", "kmsdrm", "dga", "fbcon", "directfb"};

// Descriptors a window on Wayland needs free when video starts, with the GL
// driver's and the sprite's, and with libdecor's GTK plugin drawing the
// decorations as well. Mesa's Wayland code crashes when it runs out of
// descriptors instead of failing, and GTK takes about five more (measured on
// Debian 13: the window without decorations started with 3 free and crashed
// with 2; with GTK's, 8 and 7). Each is given a margin.
const int kWaylandWindowNeeds = 5;
const int kWaylandDecorationsNeed = 16;

// How many descriptors the process may still open, counted up to `enough`.
int FreeDescriptors(int enough) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return enough;
  int free = 0;
  for (rlim_t fd = 0; fd < limit.rlim_cur && free < enough; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
  }
  return free;
}

// Whether the Wayland driver may be tried: false, with SDL's error saying why,
// when too few descriptors are free for its window. With few to spare the
// window comes without decorations (unless the user chose otherwise), so that
// GTK's share is left to the window itself.
bool WaylandWindowFits() {
  const int free = FreeDescriptors(kWaylandDecorationsNeed);
  if (free < kWaylandWindowNeeds) {
    SDL_SetError(
        "too few file descriptors free for a Wayland window: %d of the %d it needs (ulimit -n)",
        free, kWaylandWindowNeeds);
    return false;
  }
  if (free < kWaylandDecorationsNeed) setenv("SDL_VIDEO_WAYLAND_ALLOW_LIBDECOR", "0", 0);
  return true;
}

// Whether `driver` may be tried; false, with SDL's error saying why, when not.
bool Fits(const char* driver) {
  return std::strcmp(driver, "wayland") != 0 || WaylandWindowFits();
}

// Xlib's default error handler prints the error and ends the process on the
// spot. While the video mode is set, errors are recorded instead (a GL driver
// that cannot be loaded makes the X server refuse the GL context), so that the
// demo can say why it has no window; at any other time they go to Xlib's
// default. The handler is installed before SDL starts: SDL chains its own to
// whatever it finds, and SDL 2 under the compatibility layer puts back what it
// found each time its video stops.
XErrorHandler xlibDefault = nullptr;
bool recordingXErrors = false;
std::string firstXError;  // as Xlib words it

int HandleXError(Display* display, XErrorEvent* error) {
  if (!recordingXErrors) return xlibDefault(display, error);
  if (firstXError.empty()) {
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    firstXError = text;
  }
  return 0;
}

}  // namespace

void PrepareProcess(Purpose) {
  KeepStandardStreamsOpen();  // before anything opens a descriptor
  KeepFreedHeap();            // before SDL and the GL driver allocate anything
  // Nobody may be reading the progress lines any more (`| head -1`); a failed
  // write then changes nothing, where SIGPIPE would end the demo without a word.
  signal(SIGPIPE, SIG_IGN);
  KeepFatalSignalsFatal();  // before SDL_Init, which would take them otherwise
  xlibDefault = XSetErrorHandler(HandleXError);
}

int AnswerGiven(int status) {
  return status;
}

void ShowStartFailure(const char*) {}

const char kFilesFolder[] = "the working directory";
const char kLinesGoTo[] = "standard output";

bool AsksForHelp(const char*) {
  return false;
}

// Video is started as a subsystem, with the driver named in SDL_VIDEODRIVER,
// rather than through SDL_VideoInit: the compatibility layer does not count
// video started by SDL_VideoInit as started, so the mode set started SDL 2's
// video a second time. On Wayland each start has libdecor load its GTK plugin
// for the window decorations; where GTK cannot start (GDK_BACKEND=x11, no
// XDG_RUNTIME_DIR, too few descriptors) the plugin is unloaded with GTK's
// types still registered, and the second start then crashed or hung in GTK
// ("cannot register existing type"). Started once, GTK fails once and the
// window comes without decorations. The driver that started stays named, so
// that nothing restarting video could pick another.
//
// The driver the user named is taken whatever it is; else the first of
// kWindowedDrivers that starts. On failure SDL's error names the first
// driver's reason, usually the most telling one, unless Wayland was left out
// for want of descriptors, which the user can mend.
int StartVideo() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') {
    return Fits(chosen) ? SDL_InitSubSystem(SDL_INIT_VIDEO) : -1;
  }
  std::string firstError;
  for (const char* driver : kWindowedDrivers) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    const bool fits = Fits(driver);
    if (fits && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return 0;
    if (firstError.empty() || !fits) firstError = SDL_GetError();
    // The compatibility layer counts video as started even when its start
    // failed, and would take the next attempt for done without trying it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  unsetenv("SDL_VIDEODRIVER");
  SDL_SetError("%s", firstError.c_str());
  return -1;
}

SDL_Surface* SetGLVideoMode(int width, int height) {
  firstXError.clear();
  recordingXErrors = true;
  SDL_Surface* screen = SDL_SetVideoMode(width, height, 32, SDL_OPENGL);
  recordingXErrors = false;
  if (screen != nullptr && !firstXError.empty()) {
    SDL_SetError("X error while creating the OpenGL context: %s", firstXError.c_str());
    return nullptr;
  }
  return screen;
}

// The open does not wait: a FIFO without a writer would otherwise block it, and
// a device or a socket is no image.
FILE* OpenImageFile(const char* filename, OpenFailure& failure) {
  const int fd = open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure =
        errno == ENOENT || errno == ENOTDIR ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return nullptr;
  }
  failure = OpenFailure::kUnreadable;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
    return nullptr;
  }
  failure = OpenFailure::kNone;
  return file;
}

void HandOverLoop(void (*)(), void (*)(bool&), void (*)()) {}

}  // namespace platform
