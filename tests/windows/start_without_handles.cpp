// Starts a program the way Explorer, a Start-menu shortcut or `start` start a
// windowed one: with no standard handles at all (a shell always hands over its
// console or pipes). Waits for it and exits with its status.
//   start_without_handles.exe PROGRAM [ARGUMENTS...]
// The program runs in this one's working folder, with its environment.
#include <windows.h>

#include <cstdio>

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
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and all three null
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "start_without_handles: CreateProcessW failed (%lu)\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
