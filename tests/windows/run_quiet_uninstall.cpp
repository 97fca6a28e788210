// Does what a package manager does with an installed program's uninstall
// entry: reads its QuietUninstallString (or another value) from the current
// user's list of installed programs and runs that command line, as it stands
// or, as some package managers do, through `cmd /c "<string>"`; waits for it
// and exits with its status.
//   run_quiet_uninstall.exe [--through-cmd] KEY [VALUE]
// KEY is the name under ...\CurrentVersion\Uninstall.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "run_and_wait.h"

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  const bool throughCmd = argc > 1 && std::wcscmp(argv[1], L"--through-cmd") == 0;
  if (throughCmd) ++first;
  if (argc - first < 1 || argc - first > 2) {
    std::fputs("usage: run_quiet_uninstall [--through-cmd] KEY [VALUE]\n", stderr);
    return 125;
  }
  std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  key += argv[first];
  const wchar_t* value = argc - first == 2 ? argv[first + 1] : L"QuietUninstallString";
  static wchar_t stored[32768];
  DWORD size = sizeof stored;
  LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, stored, &size);
  if (read != ERROR_SUCCESS) {
    std::fprintf(stderr, "run_quiet_uninstall: no %ls (%ld)\n", value, read);
    return 125;
  }
  std::wstring command = stored;
  if (throughCmd) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    command = L"\"" + std::wstring(system, length) + L"\\cmd.exe\" /c \"" + command + L"\"";
  }
  return RunAndWait("run_quiet_uninstall", &command[0], STARTUPINFOW{}, 0);
}
