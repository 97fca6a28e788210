// Compiled into every program of the sanitized build: stop at the first error
// and read the leak suppressions for system libraries from lsan.supp beside this
// file. Options given in the environment still take precedence.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1";
}
extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char* __lsan_default_options() {
  // Quoted: the options are split at spaces, and the checkout's path may hold one.
  return "print_suppressions=0:suppressions='" CORVANE_LSAN_SUPPRESSIONS "'";
}
