// Answers --help and --version and refuses every other argument, with the
// exit statuses of the usual command-line conventions: 0 for an answer, 2 for a
// usage error. The version comes from the build (CORVANE_VERSION).
#include "arguments.h"

#include <cstdio>
#include <cstring>

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace {

const char kUsage[] =
    "Usage: particle-corvane [--help | --version]\n"
    "\n"
    "A real-time particle system demonstration: one 640 x 480 OpenGL window with\n"
    "four emitters of glowing particles, two fires and a blue and a green stream.\n"
    "\n"
    "Keys:\n"
    "  g        switch the green stream off and on\n"
    "  Escape   quit (so does closing the window)\n"
    "\n"
    "Files, read from the working directory:\n"
    "  particleTGA.tga  the particle sprite; without it the particles are squares\n"
    "  icon.bmp         the window icon (optional)\n"
    "\n"
    "Progress and error lines go to standard output. Exit status: 0 after\n"
    "quitting, 1 when no OpenGL window can be opened, 2 for a wrong argument.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

// An answer that could not be written (a full disk, a closed pipe) is no
// success.
int Print(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

int Refuse(const char* what, const char* argument) {
  std::fprintf(stderr, "particle-corvane: %s '%s' (try --help)\n", what, argument);
  return 2;
}

}  // namespace

std::optional<int> AnswerArguments(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  const char* argument = argv[1];
  if (std::strcmp(argument, "--help") != 0 && std::strcmp(argument, "--version") != 0) {
    return Refuse("unknown argument", argument);
  }
  if (argc > 2) return Refuse("unexpected argument", argv[2]);
  if (std::strcmp(argument, "--help") == 0) return Print(kUsage);
  return Print("particle-corvane " CORVANE_VERSION "\n");
}
