// Does what a package manager does with an installed program's silent
// uninstall: reads its QuietUninstallString from the current user's list of
// installed programs, runs that command line as it stands, waits for it and
// exits with its status.
//   run_quiet_uninstall.exe KEY    (the name under ...\CurrentVersion\Uninstall)
#include <windows.h>

#include <cstdio>
#include <string>

#include "run_and_wait.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: run_quiet_uninstall KEY\n", stderr);
    return 125;
  }
  std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  key += argv[1];
  wchar_t command[32768];
  DWORD size = sizeof command;
  LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"QuietUninstallString",
                              RRF_RT_REG_SZ, nullptr, command, &size);
  if (read != ERROR_SUCCESS) {
    std::fprintf(stderr, "run_quiet_uninstall: no QuietUninstallString (%ld)\n", read);
    return 125;
  }
  return RunAndWait("run_quiet_uninstall", command, STARTUPINFOW{}, 0);
}
