// libFuzzer entry for the TGA loader: every input is written to a file and
// loaded. OpenGL calls go to the test suite's GL double with recording off, so
// no context is needed and only the file handling is exercised.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gl_recorder.h"
#include "myCorvane.h"

namespace {
std::string InputPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/corvane_fuzz_" + std::to_string(getpid()) + ".tga";
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetGlRecording(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = InputPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  myCorvane::TextureImage image{};
  myCorvane::loadTGA(&image, path.c_str());
  std::free(image.pixels);  // the demo keeps it for the whole run; here it is done with
  return 0;
}
