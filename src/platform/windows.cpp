// The demo on 64-bit Windows, built with mingw-w64 against SDL 1.2's windib and
// DirectX drivers and WGL. SDL's main wrapper owns the process's start: it
// sends the standard streams to stdout.txt and stderr.txt beside the program.
#include <SDL.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "desktop_video.h"
#include "platform.h"

namespace platform {
namespace {

// SDL 1.2's Windows video drivers, in the order they are tried when the user
// names none: plain GDI windows first, DirectDraw where they fail.
const char* const kWindowedDrivers[] = {"windib", "directx"};

}  // namespace

// SDL's main wrapper has already opened the standard streams on files, and
// there is neither a SIGPIPE nor a heap setting worth changing here.
void PrepareProcess() {}

int StartVideo() {
  return StartFirstVideoDriver(kWindowedDrivers);
}

SDL_Surface* SetGLVideoMode(int width, int height) {
  return SDL_SetVideoMode(width, height, 32, SDL_OPENGL);
}

// NOTE: binary mode is essential. In text mode the C library ends the file at
// the first 0x1A byte (the shipped sprite has one at offset 1673), and the
// loader then finds too few pixels. A folder of that name cannot be opened at
// all here (EACCES), which counts as unreadable, as on POSIX.
FILE* OpenImageFile(const char* filename, OpenFailure& failure) {
  const int fd = _open(filename, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    failure = errno == ENOENT ? OpenFailure::kMissing : OpenFailure::kUnreadable;
    return nullptr;
  }
  failure = OpenFailure::kUnreadable;
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    _close(fd);
    return nullptr;
  }
  failure = OpenFailure::kNone;
  return file;
}

void HandOverLoop(void (*)(), void (*)(bool&), void (*)()) {}

}  // namespace platform
