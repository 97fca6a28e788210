// A program that must never run: the uninstall tests put it on the PATH under
// a name that a folder's path could turn into a command (`decoy`), and as a
// planted Uninstall.exe in a folder that a path could be turned into. Each
// start leaves its command line in decoy-ran.txt beside it.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
  path = path.substr(0, path.find_last_of(L'\\')) + L"\\decoy-ran.txt";
  if (FILE* marker = _wfopen(path.c_str(), L"ab")) {
    const wchar_t* line = GetCommandLineW();
    std::fwrite(line, sizeof *line, std::wcslen(line), marker);
    std::fclose(marker);
  }
  return 0;
}
