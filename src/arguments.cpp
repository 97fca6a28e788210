// Answers --help (-h) and --version and refuses every other argument, with the
// exit statuses of the usual command-line conventions: 0 for an answer, 2 for a
// usage error; `--` ends the options. Also says when standard output lost what
// was written to it. The version comes from the build (CORVANE_VERSION).
#include "arguments.h"

#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif

namespace {

const char kUsage[] =
    "Usage: particle-corvane [-h | --help | --version]\n"
    "\n"
    "A real-time particle system demonstration: one 640 x 480 OpenGL window with\n"
    "four emitters of glowing particles, two fires and a blue and a green stream.\n"
    "\n"
    "Keys:\n"
    "  g        switch the green stream off and on\n"
    "  Escape   quit (so does closing the window)\n"
    "\n"
    "Files, read from %s:\n"
    "  particleTGA.tga  the particle sprite; without it the particles are squares\n"
    "  icon.bmp         the window icon (optional)\n"
    "\n"
    "Progress and error lines go to %s.\n"
    "Exit status: 0 after quitting, 1 when no OpenGL window can be opened or when\n"
    "the lines or an answer could not be written, 2 for a wrong argument.\n"
    "\n"
    "Options:\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "  --          end of the options; the demo takes no other arguments\n";

// The help text with the platform's words in it.
std::string Usage() {
  std::string text(
      sizeof kUsage + std::strlen(platform::kFilesFolder) + std::strlen(platform::kLinesGoTo),
      '\0');
  text.resize(
      std::snprintf(&text[0], text.size(), kUsage, platform::kFilesFolder, platform::kLinesGoTo));
  return text;
}

// An answer that could not be written (a full disk, a closed descriptor, a
// reader gone) is no success, and says so as other command-line tools do.
int Print(const char* text) {
  errno = 0;
  std::fputs(text, stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return ReportWriteError(errno);
}

// The length of the well-formed UTF-8 sequence of a character from U+00A0 up
// (no overlong form, no surrogate, nothing past U+10FFFF) that starts at
// `text`; 0 where there is none. The C1 controls U+0080 to U+009F are left out:
// some terminals act on them as on escape sequences.
size_t PrintableUtf8Length(const unsigned char* text) {
  const unsigned char lead = text[0];
  size_t length = 0;
  unsigned long code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;  // also stops at the closing NUL
    code = code << 6 | (text[i] & 0x3F);
  }
  static const unsigned long kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < kSmallest[length] || surrogate || code > 0x10FFFF ? 0 : length;
}

// One byte that is no printable character, as the shell's $'...' writes it:
// by its letter where it has one (\a to \r are 7 to 13), else in octal.
std::string Escaped(unsigned char byte) {
  static const char kLetters[] = "abtnvfr";
  if (byte >= '\a' && byte <= '\r') return {'\\', kLetters[byte - '\a']};
  char octal[5];
  std::snprintf(octal, sizeof octal, "\\%03o", byte);
  return octal;
}

// An argument as a POSIX shell would take it back, always in single quotes:
// 'a b', 'it'\''s'. Bytes that are no printable character (control
// characters, DEL, bytes of no well-formed UTF-8 sequence) are written as
// escapes in $'...' between the quoted parts: 'a'$'\n''b'$'\033''[31m'. So a
// refused argument can neither move the cursor nor reach the terminal as a
// command, and can be copied back onto a command line.
std::string Quoted(const char* argument) {
  std::string quoted = "'";
  bool escaping = false;  // inside a $'...' part
  for (const auto* at = reinterpret_cast<const unsigned char*>(argument); *at != 0;) {
    const size_t utf8 = *at >= 0x80 ? PrintableUtf8Length(at) : 0;
    const bool printable = (*at >= 0x20 && *at < 0x7F) || utf8 > 0;
    if (printable == escaping) {  // from one kind of part to the other
      quoted += escaping ? "''" : "'$'";
      escaping = !printable;
    }
    if (!printable) {
      quoted += Escaped(*at++);
    } else if (*at == '\'') {
      quoted += "'\\''";
      ++at;
    } else {
      const size_t length = utf8 > 0 ? utf8 : 1;
      quoted.append(reinterpret_cast<const char*>(at), length);
      at += length;
    }
  }
  quoted += "'";
  return quoted;
}

bool Is(const char* argument, const char* name) {
  return std::strcmp(argument, name) == 0;
}

// The command line read as: at most one option, then `--` if at all, then
// nothing, since the program takes no operands.
struct CommandLine {
  const char* option = nullptr;   // a way to ask for help, or --version; none for the demo
  const char* refused = nullptr;  // the first argument that does not fit
  const char* why = nullptr;      // what `refused` is called in the complaint
};

CommandLine Read(int argc, char* argv[]) {
  CommandLine line;
  int next = 1;
  if (next < argc && (Is(argv[next], "--help") || Is(argv[next], "-h") ||
                      platform::AsksForHelp(argv[next]) || Is(argv[next], "--version"))) {
    line.option = argv[next++];
  } else if (next < argc && !Is(argv[next], "--")) {
    line.refused = argv[next], line.why = "unknown argument";
    return line;
  }
  if (next < argc && Is(argv[next], "--")) ++next;
  if (next < argc) line.refused = argv[next], line.why = "unexpected argument";
  return line;
}

}  // namespace

bool StartsDemo(int argc, char* argv[]) {
  const CommandLine line = Read(argc, argv);
  return line.option == nullptr && line.refused == nullptr;
}

std::optional<int> AnswerArguments(int argc, char* argv[]) {
  const CommandLine line = Read(argc, argv);
  if (line.refused != nullptr) {
    std::fprintf(stderr, "particle-corvane: %s %s (try --help)\n", line.why,
                 Quoted(line.refused).c_str());
    return 2;
  }
  if (line.option == nullptr) return std::nullopt;
  if (Is(line.option, "--version")) return Print("particle-corvane " CORVANE_VERSION "\n");
  return Print(Usage().c_str());
}

int ReportWriteError(int error) {
  if (error != 0) {
    std::fprintf(stderr, "particle-corvane: write error: %s\n", std::strerror(error));
  } else {
    std::fputs("particle-corvane: write error\n", stderr);
  }
  return 1;
}
