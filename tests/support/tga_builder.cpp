#include "tga_builder.h"

#include <cstdio>
#include <fstream>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {
// Every path handed out by TempTgaPath, removed when the test that asked for it
// ends, passed or failed (a FIFO or a sparse file of a gigabyte among them), so
// that runs leave nothing behind in the temporary folder. Only a test that
// brings its whole process down leaves its files.
std::set<std::string>& HandedOut() {
  static std::set<std::string> paths;
  return paths;
}

class RemoveHandedOutFiles : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& path : HandedOut()) std::remove(path.c_str());
    HandedOut().clear();
  }
};

// Before any test runs: GoogleTest's own main comes after every static
// initialiser, and the listener list owns what is appended to it.
[[maybe_unused]] const bool kRemovesHandedOutFiles = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new RemoveHandedOutFiles);
  return true;
}();

void PutShort(Bytes& out, std::uint16_t v) {
  out.push_back(v & 0xFF);
  out.push_back(v >> 8);
}
}  // namespace

Bytes Tga(const TgaHeader& h, const Bytes& data) {
  Bytes out = {h.idLength, h.colorMapType, h.imageType};
  PutShort(out, h.mapFirst);
  PutShort(out, h.mapLength);
  out.push_back(h.mapEntrySize);
  PutShort(out, h.xOrigin);
  PutShort(out, h.yOrigin);
  PutShort(out, h.width);
  PutShort(out, h.height);
  out.push_back(h.depth);
  out.push_back(h.descriptor);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// CTest runs each case as its own process, several at once, so a case that
// shares a name with one in another process would read the other's half-written
// file: the pid keeps their files apart.
std::string TempTgaPath(const std::string& name) {
  const std::string path =
      testing::TempDir() + "corvane_" + std::to_string(getpid()) + "_" + name + ".tga";
  HandedOut().insert(path);
  return path;
}

std::string WriteTempFile(const std::string& name, const Bytes& bytes) {
  const std::string path = TempTgaPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}
