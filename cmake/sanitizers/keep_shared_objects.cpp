// Compiled into the sanitized programs that load the GL driver: keeps every
// shared object loaded until exit, so that the leak report at exit can still
// name the module of an allocation made by a library that the driver loads and
// unloads again (it would read "<unknown module>" otherwise, and no suppression
// in lsan.supp could match it).
extern "C" int dlclose(void*) {
  return 0;
}
