// The program's command line: --help and --version are answered without
// opening a window, anything else is refused. The demo itself takes no
// arguments, so with none the caller starts it as before.
#pragma once

#include <optional>

// nullopt when the demo should start; otherwise the status to exit with, the
// answer or the complaint having been written.
std::optional<int> AnswerArguments(int argc, char* argv[]);
