// The program's command line: --help (-h) and --version are answered without
// opening a window, anything else is refused. The demo itself takes no
// arguments, so with none (or only `--`, the end of the options) the caller
// starts it as before.
#pragma once

#include <optional>

// Whether the command line asks for the demo rather than for an answer.
bool StartsDemo(int argc, char* argv[]);

// nullopt when the demo should start; otherwise the status to exit with, the
// answer or the complaint having been written.
std::optional<int> AnswerArguments(int argc, char* argv[]);

// Says on standard error that standard output lost what was written to it,
// with the reason `error` (an errno value, 0 where it is not known). Returns 1,
// the status to exit with.
int ReportWriteError(int error);
