// TGA files built byte by byte for the loader's tests: the 18-byte header with
// every field settable, followed by whatever pixel bytes a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The header fields in file order, defaulting to a 2 x 1 24-bit image of the
// one layout the loader accepts.
struct TgaHeader {
  std::uint8_t idLength = 0, colorMapType = 0, imageType = 2;
  std::uint16_t mapFirst = 0, mapLength = 0;
  std::uint8_t mapEntrySize = 0;
  std::uint16_t xOrigin = 0, yOrigin = 0, width = 2, height = 1;
  std::uint8_t depth = 24, descriptor = 0;
};

// The header (little-endian, as the format has it) followed by `data` as it stands.
Bytes Tga(const TgaHeader& header, const Bytes& data);

// A scratch .tga path in the test's temporary folder, of this test process alone;
// whatever is made there is removed when the running test ends.
std::string TempTgaPath(const std::string& name);

// Writes `bytes` to TempTgaPath(name) and returns that path.
std::string WriteTempFile(const std::string& name, const Bytes& bytes);
