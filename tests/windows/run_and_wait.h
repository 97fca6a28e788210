// What the test launchers share: starting a command line, waiting for it and
// passing its exit status on.
#pragma once

#include <windows.h>

#include <cstdio>

// Starts `command` (which CreateProcessW may change in place) with `startup`
// and the creation `flags`, waits for it to end and returns its status; 125,
// with a line that begins with `launcher`, when it cannot be started.
inline int RunAndWait(const char* launcher, wchar_t* command, STARTUPINFOW startup, DWORD flags) {
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                      &process)) {
    std::fprintf(stderr, "%s: CreateProcessW failed (%lu)\n", launcher, GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
