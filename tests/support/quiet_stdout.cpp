// Both the C stream and the C++ one are flushed on either side, so that nothing
// written before lands after, or the other way round.
#include "quiet_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

int OpenNullDevice() {
#ifdef _WIN32
  return open("NUL", O_WRONLY);
#else
  return open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
}

}  // namespace

QuietStdout::QuietStdout() : saved_(-1) {
  std::cout.flush();
  std::fflush(stdout);
  const int null = OpenNullDevice();
  if (null < 0) return;
  saved_ = dup(1);
  dup2(null, 1);
  close(null);
}

QuietStdout::~QuietStdout() {
  std::cout.flush();
  std::fflush(stdout);
  if (saved_ < 0) return;
  dup2(saved_, 1);
  close(saved_);
}
