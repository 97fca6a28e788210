// Starts a program the way Explorer, a Start-menu shortcut or `start` start a
// windowed one: with no standard handles at all (a shell always hands over its
// console or pipes). Waits for it and exits with its status.
//   start_without_handles.exe PROGRAM [ARGUMENTS...]
// The program runs in this one's working folder, with its environment.
#include <windows.h>

#include <cstdio>

#include "run_and_wait.h"

// The command line after this program's own name, as it was given.
wchar_t* Rest(wchar_t* line) {
  if (*line == L'"') {
    for (++line; *line != L'\0' && *line != L'"'; ++line) {
    }
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

int main() {
  wchar_t* command = Rest(GetCommandLineW());
  if (*command == L'\0') {
    std::fputs("usage: start_without_handles PROGRAM [ARGUMENTS...]\n", stderr);
    return 125;
  }
  STARTUPINFOW startup = {};
  startup.dwFlags = STARTF_USESTDHANDLES;  // and all three null
  return RunAndWait("start_without_handles", command, startup, DETACHED_PROCESS);
}
