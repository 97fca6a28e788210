// What differs between the platforms the demo is built for, behind one set of
// functions. Each platform defines all of them in a file of its own, and CMake
// links the one that fits: posix.cpp (Linux and other POSIX desktops),
// windows.cpp (Windows, under SDL's main wrapper) and browser.cpp (the browser,
// through Emscripten). The shared code never asks which platform it is on.
#pragma once

#include <SDL.h>

#include <cstdio>

namespace platform {

// Why OpenImageFile gave no file.
enum class OpenFailure {
  kNone,        // the file is open
  kMissing,     // no such name
  kUnreadable,  // the name exists, but is no regular file or cannot be read
};

// What the process is started for: the demo, or only an answer to its command
// line (arguments.h: any argument means no window).
enum class Purpose { kDemo, kAnswer };

// main, before anything else: the process-wide settings the demo runs with
// (standard streams, heap policy, signals), whatever they are on the platform.
// On Windows it also says where the lines go: stdout.txt and stderr.txt for the
// demo, the console the program was started from for an answer.
void PrepareProcess(Purpose purpose);

// After the answer to the command line has been written to the standard
// streams: where they led nowhere (Windows without a console), it is shown in a
// message box. Returns `status`.
int AnswerGiven(int status);

// Where there is no console or file that the line saying why the demo cannot
// start would reach (Windows started from Explorer or a shortcut), shows it in
// a message box. Elsewhere it does nothing.
void ShowStartFailure(const char* line);

// The platform's words in --help: the folder the demo reads its files from and
// where its progress lines go.
extern const char kFilesFolder[];
extern const char kLinesGoTo[];

// Whether an argument is a way to ask for help that only this platform has
// ("/?" on Windows); the ones every platform takes are arguments.cpp's.
bool AsksForHelp(const char* argument);

// Starts SDL's video with the driver the user named, or else with the first one
// that shows a window to someone. 0, or -1 with SDL_GetError() saying why.
int StartVideo();

// SDL_SetVideoMode for an OpenGL window of the given size in 32 bits, with the
// platform's own failures (a GL that cannot make a context) turned into SDL's:
// null, with SDL_GetError() saying why.
SDL_Surface* SetGLVideoMode(int width, int height);

// Opens an image file for binary reading, without waiting, and only when it is
// a regular file. Null, with `failure` saying why, when there is nothing to read.
FILE* OpenImageFile(const char* filename, OpenFailure& failure);

// Where the browser drives the loop itself, runs the demo's loop there and does
// not return: each turn draws a frame and drains the events, and once they have
// set `done`, `shutdown` runs and the program exits with status 0. Elsewhere it
// returns at once, and main runs its own loop.
void HandOverLoop(void (*draw)(), void (*drainEvents)(bool& done), void (*shutdown)());

}  // namespace platform
