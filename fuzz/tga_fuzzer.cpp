// libFuzzer entry for the TGA decoder: every input is decoded from memory, with
// OpenGL's size limit of Mesa's llvmpipe. Decoding makes no GL call, so neither
// a context nor a stand-in for one is needed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "myCorvane.h"

namespace {
constexpr unsigned kMaxTextureSide = 16384;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (file == nullptr) std::abort();
  myCorvane::TextureImage image{};
  const myCorvane::TgaStatus status = myCorvane::DecodeTGA(file, kMaxTextureSide, &image);
  std::fclose(file);
  // Only a decoded image holds pixels, and then all of them.
  if ((status == myCorvane::TgaStatus::kDecoded) != (image.pixels != nullptr)) std::abort();
  std::free(image.pixels);
  return 0;
}
