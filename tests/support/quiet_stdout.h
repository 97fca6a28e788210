// Keeps standard output quiet for a stretch of code: the particle module writes
// its progress lines there, which tests and benchmarks that are not about them
// do not want in their own output.
#pragma once

class QuietStdout {
 public:
  QuietStdout();   // flushes, then points descriptor 1 at /dev/null
  ~QuietStdout();  // flushes, then restores it
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;  // a duplicate of the original descriptor 1, or -1
};
