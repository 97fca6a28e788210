// The demo on 64-bit Windows, built with mingw-w64 against SDL 1.2's windib and
// DirectX drivers and WGL. SDL's main wrapper is built without its own output
// redirection: its ANSI, MAX_PATH-bound path lost or misplaced the lines in
// folders with other letters or long paths. The program sends them itself to
// stdout.txt and stderr.txt beside it, or to a per-user folder where that
// folder cannot be written; answers to the command line go to the console the
// program was started from, or into a message box.
#include <SDL.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace platform {
namespace {

// SDL 1.2's Windows video drivers, in the order they are tried when the user
// names none: plain GDI windows first, DirectDraw where they fail.
const char* const kWindowedDrivers[] = {"windib", "directx"};

// The folder under %LOCALAPPDATA% that takes the lines when the program's own
// folder cannot be written (README.txt names it).
const wchar_t kUserFolder[] = L"Particle Corvane";

// The program's folder, without the final backslash, whatever its length: the
// buffer grows until the whole path fits.
std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring FinalPath(HANDLE handle);
bool SamePath(const std::wstring& a, const std::wstring& b);

// The final path of a folder, every link on the way followed; empty when it
// cannot be opened.
std::wstring FinalFolderPath(const std::wstring& folder) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, share, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return L"";
  const std::wstring path = FinalPath(handle);
  CloseHandle(handle);
  return path;
}

// %LOCALAPPDATA%\Particle Corvane, made when missing; empty when there is no
// such variable, the folder cannot be made, or it is not a folder of its own
// there: a symbolic link or junction to another folder would have the
// program delete and write files in that one.
std::wstring UserFolder() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) return L"";
  std::wstring base(size, L'\0');
  base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", &base[0], size));
  const std::wstring folder = base + L'\\' + kUserFolder;
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return L"";
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return L"";
  }
  const std::wstring finalBase = FinalFolderPath(base);
  const std::wstring finalFolder = FinalFolderPath(folder);
  if (finalBase.empty() || !SamePath(finalFolder, finalBase + L'\\' + kUserFolder)) return L"";
  return folder;
}

// The form of an absolute path that Windows takes at any length: the classic
// forms stop at MAX_PATH (260) characters.
std::wstring LongForm(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// Puts descriptor `fd` on the standard descriptor `target` (1 or 2) and makes
// sure that `stream` writes through it. A windowed program started with no
// standard handles (from Explorer, a shortcut, `start`) has its stdout and
// stderr on no descriptor at all (-2): _dup2 then fills the descriptor but the
// stream stays where it was and every write fails. _wfreopen cannot mend that
// everywhere (under wine 8 it refuses such a stream), so the stream is pointed
// at its descriptor directly: msvcrt's FILE is public and has kept its layout.
#ifdef _UCRT
#error "the streams are reattached through msvcrt's FILE; the Universal CRT hides it"
#endif
bool AttachStream(FILE* stream, int target, int fd) {
  fflush(stream);
  if (_dup2(fd, target) != 0) return false;
  if (_fileno(stream) != target) stream->_file = target;
  clearerr(stream);
  return true;
}

// One standard stream sent to a file of its own, and the file's path for the
// check at exit.
struct Redirect {
  FILE* stream;
  int fd;
  const wchar_t* name;
  std::wstring path;  // empty while the stream is not on a file of ours
};

Redirect redirects[] = {{stdout, 1, L"stdout.txt", L""}, {stderr, 2, L"stderr.txt", L""}};

// The path a handle's file has once every link on the way is followed.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        handle, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return L"";
    if (length < path.size()) return path.substr(0, length);
    path.resize(length);
  }
}

// Whether two paths are the same, letter case aside (as Windows compares them).
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Whether `path` names a file of its own in `folder`, or nothing: not a hard
// link (the file has another name too) nor a symbolic one (it ends elsewhere).
// Deleting such a link would, under wine, delete the file it leads to.
bool NoLinkAt(const std::wstring& folder, const std::wstring& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const HANDLE parent = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, share, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  bool own = parent != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) &&
             info.nNumberOfLinks == 1;
  if (own) {
    const std::wstring inFolder = FinalPath(parent), final = FinalPath(file);
    const std::wstring name = path.substr(path.find_last_of(L'\\'));
    own = !inFolder.empty() && SamePath(final, inFolder + name);
  }
  if (parent != INVALID_HANDLE_VALUE) CloseHandle(parent);
  CloseHandle(file);
  return own;
}

// Makes the file anew in `folder` and puts the stream on it, in text mode so
// that lines end in CR LF. An old file is deleted first rather than emptied:
// never through a link planted under the name. False, with the stream
// untouched, when the file cannot be made there: a folder that cannot be
// written, an old file that is read-only or a link, or one that another
// instance of the program is writing (it is open without leave to delete it).
bool RedirectInto(Redirect& redirect, const std::wstring& folder) {
  if (folder.empty()) return false;
  const std::wstring path = LongForm(folder + L'\\' + redirect.name);
  if (!NoLinkAt(LongForm(folder), path)) return false;
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  // Others may read the lines while the program runs, but neither write nor
  // delete the file.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(path.c_str());
    return false;
  }
  const bool moved = AttachStream(redirect.stream, redirect.fd, fd);
  _close(fd);
  if (!moved) {
    DeleteFileW(path.c_str());
    return false;
  }
  // msvcrt has no line buffering: unbuffered, each line is in the file as soon
  // as it is printed, also when the program is ended from outside.
  setvbuf(redirect.stream, nullptr, _IONBF, 0);
  redirect.path = path;
  return true;
}

// At exit, as SDL's wrapper did: a file nothing was written to is removed.
void RemoveEmptyFiles() {
  for (Redirect& redirect : redirects) {
    if (redirect.path.empty()) continue;
    fflush(redirect.stream);
    if (_filelengthi64(redirect.fd) != 0) continue;
    _close(redirect.fd);
    DeleteFileW(redirect.path.c_str());
  }
}

// SDL_STDIO_REDIRECT=0 keeps the streams the program was started with (a
// console, or the pipes of whoever started it), as SDL's own redirection did.
bool RedirectWanted() {
  const char* setting = std::getenv("SDL_STDIO_REDIRECT");
  return setting == nullptr || std::atoi(setting) != 0;
}

// Whether the program was started with no standard output at all, as
// Explorer, a shortcut and `start` start it: whatever it prints then reaches
// nobody unless it is put into a file or a message box.
bool startedWithoutOutput = false;

bool NoStandardOutput() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// The files shipped beside the program are found however it was started (from
// another folder, by its full path, by `start`), as the Linux launcher starts
// the installed program in its data folder. A folder that cannot be the
// working folder (wine takes none longer than MAX_PATH) leaves it as it was.
void WorkInProgramFolder() {
  const std::wstring folder = ProgramFolder();
  if (!folder.empty()) SetCurrentDirectoryW((folder + L'\\').c_str());
}

// The message box's title, its own so that it is not taken for the demo's
// window (the tests tell them apart by it).
const wchar_t kNoLinesTitle[] = L"Particle Corvane: no stdout.txt";

// Started without standard output and with neither place able to take the
// lines, the program would run with every line lost and nobody told: a
// message box says so once, at the start, and the demo runs on when it is
// closed. Started from a console or with pipes, the lines stay there.
void SayWhereLinesCannotGo(const std::wstring& own) {
  if (!startedWithoutOutput) return;
  std::wstring text =
      L"Particle Corvane cannot write its progress and error lines to stdout.txt beside the "
      L"program";
  if (!own.empty()) text += L" (in " + own + L")";
  text += L" nor to stdout.txt in %LOCALAPPDATA%\\" + std::wstring(kUserFolder) +
          L". The demo runs without them.";
  MessageBoxW(nullptr, text.c_str(), kNoLinesTitle, MB_OK | MB_ICONWARNING);
}

void RedirectToFiles() {
  if (!RedirectWanted()) return;
  const std::wstring own = ProgramFolder();
  std::wstring user;  // looked up only when needed: it makes a folder
  bool linesPlaced = true;
  for (Redirect& redirect : redirects) {
    if (RedirectInto(redirect, own)) continue;
    if (user.empty()) user = UserFolder();
    if (!RedirectInto(redirect, user) && redirect.stream == stdout) linesPlaced = false;
  }
  std::atexit(RemoveEmptyFiles);
  if (!linesPlaced) SayWhereLinesCannotGo(own);
}

// Whether a stream was sent to a file or a pipe by whoever started the program
// (`particle-corvane --help > help.txt`): it is then left there.
bool Redirected(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

// The answer to the command line, held for a message box when there is no
// console to write it on: both streams go into a pipe, read once it is written.
HANDLE answerPipe = nullptr;

bool CaptureAnswer() {
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&answerPipe, &writeEnd, nullptr, 64 * 1024)) return false;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    CloseHandle(writeEnd);
    CloseHandle(answerPipe);
    answerPipe = nullptr;
    return false;
  }
  AttachStream(stdout, 1, fd);
  AttachStream(stderr, 2, fd);
  _close(fd);
  return true;
}

void PrepareAnswer() {
  const bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
  const bool errRedirected = Redirected(STD_ERROR_HANDLE);
  if (outRedirected && errRedirected) return;
  // A GUI program gets no console of its own; the command prompt's is its
  // parent's. Access denied means the program has a console already.
  if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
    const int console = _open("CONOUT$", _O_WRONLY | _O_TEXT);
    if (console >= 0) {
      if (!outRedirected) AttachStream(stdout, 1, console);
      if (!errRedirected) AttachStream(stderr, 2, console);
      _close(console);
      return;
    }
  }
  CaptureAnswer();
}

// The captured answer, as UTF-16 for the message box (it is ASCII save for a
// refused argument, which comes in the ANSI code page).
std::wstring ReadAnswer() {
  fflush(stdout);
  fflush(stderr);
  _close(1);
  _close(2);  // the last write end: the read below ends at the answer's end
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(answerPipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  CloseHandle(answerPipe);
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

}  // namespace

void PrepareProcess(Purpose purpose) {
  startedWithoutOutput = NoStandardOutput();
  if (purpose == Purpose::kAnswer) {
    PrepareAnswer();
  } else {
    WorkInProgramFolder();
    RedirectToFiles();
  }
}

void ShowStartFailure(const char* line) {
  if (!startedWithoutOutput) return;
  std::wstring wide(std::strlen(line), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, line, static_cast<int>(wide.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  MessageBoxW(nullptr, wide.c_str(), L"Particle Corvane", MB_OK | MB_ICONERROR);
}

const char kFilesFolder[] = "the program's folder";
const char kLinesGoTo[] =
    "stdout.txt beside the program (README.txt says where\n"
    "they go when that folder cannot be written)";

bool AsksForHelp(const char* argument) {
  return std::strcmp(argument, "/?") == 0;
}

int AnswerGiven(int status) {
  if (answerPipe == nullptr) return status;
  const std::wstring answer = ReadAnswer();
  MessageBoxW(nullptr, answer.c_str(), L"Particle Corvane",
              MB_OK | (status == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
  return status;
}

// The driver the user named in SDL_VIDEODRIVER, whatever it is; else the first
// of kWindowedDrivers that starts. On failure SDL's error names the first
// driver's reason, usually the most telling one.
int StartVideo() {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0') return SDL_VideoInit(chosen, 0);
  std::string firstError;
  for (const char* driver : kWindowedDrivers) {
    if (SDL_VideoInit(driver, 0) == 0) return 0;
    if (firstError.empty()) firstError = SDL_GetError();
  }
  SDL_SetError("%s", firstError.c_str());
  return -1;
}

// NOTE: SDL 1.2 on Windows takes the window icon only before the first video
// mode is set (a later SDL_WM_SetIcon changes nothing there), so it is set here
// as well as after the mode, where the other platforms set it.
SDL_Surface* SetGLVideoMode(int width, int height) {
  SDL_Surface* icon = SDL_LoadBMP("icon.bmp");
  SDL_WM_SetIcon(icon, nullptr);  // SDL copies it; null leaves the default icon
  SDL_FreeSurface(icon);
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
