// The TGA loader against files built byte by byte here and files written by
// third-party encoders at test time. The recording GL double stands in for
// OpenGL, so each case also shows which GL calls were made, if any.
#ifdef _WIN32
#include <windows.h>  // before GL/gl.h, which needs its calling conventions
#include <psapi.h>
#endif
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "emitter_settings.h"
#include "gl_recorder.h"
#include "tga_builder.h"

using myCorvane::loadTGA;
using myCorvane::TextureImage;

namespace {

using Header = TgaHeader;

Header With(void (*change)(Header&)) {
  Header h;
  change(h);
  return h;
}

const Bytes kPixels2x1 = {1, 2, 3, 4, 5, 6};

std::string WriteFile(const std::string& name, const Bytes& bytes) {
  return WriteTempFile(name, bytes);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A record that shows which fields a failed load wrote.
TextureImage Untouched() {
  return TextureImage{nullptr, 7, 9, 9, 99};
}

struct LoadResult {
  bool ok;
  std::string output;
  TextureImage image;
};

LoadResult Load(const std::string& path) {
  LoadResult result{false, "", Untouched()};
  ClearGlCalls();
  testing::internal::CaptureStdout();
  result.ok = loadTGA(&result.image, path.c_str());
  result.output = testing::internal::GetCapturedStdout();
  return result;
}

// The GL-free half alone, with the size limit of Mesa's llvmpipe.
struct DecodeResult {
  myCorvane::TgaStatus status;
  TextureImage image;
};

DecodeResult Decode(const std::string& path) {
  DecodeResult result{myCorvane::TgaStatus::kCouldNotRead, TextureImage{}};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return result;
  }
  result.status = myCorvane::DecodeTGA(file, kDefaultMaxTextureSize, &result.image);
  std::fclose(file);
  return result;
}

Bytes PixelsOf(const TextureImage& image) {
  const size_t count = size_t(image.width) * image.height * image.bitsPerPixel / 8;
  return Bytes(image.pixels, image.pixels + count);
}

// ---------------------------------------------------------------------------
// Refused files
// ---------------------------------------------------------------------------

struct RefusedCase {
  const char* name;
  Bytes file;
  const char* message;
  bool sizeRead;   // width and height hold the values read
  bool depthRead;  // bitsPerPixel holds the value read
};

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

// Open file descriptors of this process, to show that a refused file was closed.
// Probed number by number with dup, which every C library the tests are built
// with answers (the browser's and Windows' too): a file opened takes the lowest
// free number, well inside the range probed.
size_t OpenFiles() {
  size_t open = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    const int copy = dup(fd);
    if (copy < 0) continue;
    close(copy);
    ++open;
  }
  return open;
}

// What a refused file may ask of OpenGL: its size limit, and nothing else.
const std::vector<GlCall> kSizeQueryOnly = {{"glGetIntegerv", {GL_MAX_TEXTURE_SIZE}}};

TEST_P(RefusedTest, SaysWhyAndCreatesNoTexture) {
  const RefusedCase& c = GetParam();
  const std::string path = WriteFile(c.name, c.file);
  const size_t openBefore = OpenFiles();
  const LoadResult r = Load(path);
  EXPECT_EQ(OpenFiles(), openBefore) << "the file was left open";
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, std::string(c.message) + "\n");
  EXPECT_EQ(GlCalls(), kSizeQueryOnly);
  EXPECT_EQ(r.image.pixels, nullptr);
  EXPECT_EQ(r.image.textureId, 99u);
  EXPECT_EQ(r.image.bitsPerPixel, c.depthRead ? unsigned(c.file[16]) : 7u);
  if (c.sizeRead) {
    EXPECT_EQ(r.image.width, c.file[12] + 256u * c.file[13]);
    EXPECT_EQ(r.image.height, c.file[14] + 256u * c.file[15]);
  } else {
    EXPECT_EQ(r.image.width, 9u);
    EXPECT_EQ(r.image.height, 9u);
  }
}

const char kCouldNotRead[] = "Could not read file.";
const char kUnsupported[] = "Unsupported image size.";
const char kUnableToAllocate[] = "Unable to allocate image data.";

Bytes Truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedTest,
    testing::Values(
        RefusedCase{"empty", {}, kCouldNotRead, false, false},
        RefusedCase{"eleven_bytes", Truncated(Tga({}, kPixels2x1), 11), kCouldNotRead, false,
                    false},
        RefusedCase{"seventeen_bytes", Truncated(Tga({}, kPixels2x1), 17), kCouldNotRead, false,
                    false},
        RefusedCase{"run_length", Tga(With([](Header& h) { h.imageType = 10; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"colour_mapped",
                    Tga(With([](Header& h) { h.imageType = 1, h.colorMapType = 1; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"grey_scale", Tga(With([](Header& h) { h.imageType = 3; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"id_field", Tga(With([](Header& h) { h.idLength = 1; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"x_origin", Tga(With([](Header& h) { h.xOrigin = 1; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"y_origin", Tga(With([](Header& h) { h.yOrigin = 256; }), kPixels2x1),
                    kCouldNotRead, false, false},
        RefusedCase{"sixteen_bit", Tga(With([](Header& h) { h.depth = 16; }), kPixels2x1),
                    kUnsupported, true, false},
        RefusedCase{"eight_bit", Tga(With([](Header& h) { h.depth = 8; }), kPixels2x1),
                    kUnsupported, true, false},
        RefusedCase{"width_zero", Tga(With([](Header& h) { h.width = 0; }), kPixels2x1),
                    kUnsupported, true, false},
        RefusedCase{"height_zero", Tga(With([](Header& h) { h.height = 0; }), kPixels2x1),
                    kUnsupported, true, false},
        // Sides beyond the context's largest texture (16384 here), refused
        // before the pixels, of which the file holds only a few, are read.
        RefusedCase{"wider_than_opengl_takes",
                    Tga(With([](Header& h) { h.width = kDefaultMaxTextureSize + 1; }), kPixels2x1),
                    kUnsupported, true, false},
        RefusedCase{"taller_than_opengl_takes",
                    Tga(With([](Header& h) { h.width = 1, h.height = 65535, h.depth = 32; }), {0}),
                    kUnsupported, true, false},
        RefusedCase{"one_byte_short", Tga({}, {1, 2, 3, 4, 5}), kUnableToAllocate, true, true},
        RefusedCase{"no_pixel_data", Tga({}, {}), kUnableToAllocate, true, true},
        RefusedCase{
            "huge_declared",
            Tga(With([](Header& h) { h.width = h.height = kDefaultMaxTextureSize, h.depth = 32; }),
                {0}),
            kUnableToAllocate, true, true}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(TgaLoaderTest, MissingFileLeavesAZeroRecord) {
  TextureImage image{};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(loadTGA(&image, TempTgaPath("does_not_exist").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "File does not exist.\n");
  EXPECT_EQ(image.textureId, 0u);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.width, 0u);
}

// Names that can be opened but hold no image. None may block the open: a FIFO
// without a writer would hang it, and the test with it.
TEST(TgaLoaderTest, ANameThatIsNoRegularFileIsNotRead) {
  std::vector<std::string> paths = {testing::TempDir()};
  const std::string fifo = TempTgaPath("fifo");
// The browser build's file system and Windows have no FIFO and no /dev/zero.
#if !defined(__EMSCRIPTEN__) && !defined(_WIN32)
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  paths.insert(paths.end(), {fifo, "/dev/zero"});
#endif
  for (const std::string& path : paths) {
    const size_t openBefore = OpenFiles();
    const LoadResult r = Load(path);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.output, std::string(kCouldNotRead) + "\n") << path;
    EXPECT_TRUE(GlCalls().empty()) << path << ": first call " << GlCalls().front();
    EXPECT_EQ(OpenFiles(), openBefore) << path << " was left open";
  }
  std::remove(fifo.c_str());
}

// Address space reserved so far: the process's peak on Linux, the size of the
// WebAssembly memory (which never shrinks) in the browser build, the peak of
// committed memory on Windows (its heap commits what it hands out).
long VmPeakKiB() {
#if defined(__EMSCRIPTEN__)
  return static_cast<long>(__builtin_wasm_memory_size(0) * 64);
#elif defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long>(counters.PeakPagefileUsage / 1024);
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
#endif
}

TEST(TgaLoaderTest, TinyFileDeclaringAHugeImageReservesNothing) {
  // 65535 x 65535 x 4 bytes is 16 GiB, more than 32 bits can count; the file
  // holds one byte of it, so nothing may be reserved for the rest. The context
  // here takes sides that large, so that only the file's size can refuse it.
  SetGlMaxTextureSize(65535);
  const std::string path = WriteFile(
      "huge", Tga(With([](Header& h) { h.width = h.height = 65535, h.depth = 32; }), {0}));
  const long before = VmPeakKiB();
  ASSERT_GT(before, 0);
  const LoadResult r = Load(path);
  SetGlMaxTextureSize(kDefaultMaxTextureSize);
  EXPECT_EQ(r.output, std::string(kUnableToAllocate) + "\n");
  EXPECT_LT(VmPeakKiB() - before, 64 * 1024) << "KiB of address space reserved by the load";
}

TEST(TgaLoaderTest, FileHoldingAnImageTooWideForOpenGLReservesNothing) {
  // A sparse file that really holds every byte of a 16385 x 16384 x 32-bit
  // image (1 GiB): its size check passes, only OpenGL's limit refuses it.
  Header h;
  h.width = kDefaultMaxTextureSize + 1;
  h.height = kDefaultMaxTextureSize;
  h.depth = 32;
  const std::string path = WriteFile("too_wide_sparse", Tga(h, {}));
  const off_t pixelBytes = off_t(h.width) * h.height * 4;
  ASSERT_EQ(truncate(path.c_str(), 18 + pixelBytes), 0);
  const long before = VmPeakKiB();
  const LoadResult r = Load(path);
  std::remove(path.c_str());
  EXPECT_EQ(r.output, std::string(kUnsupported) + "\n");
  EXPECT_EQ(r.image.pixels, nullptr);
  EXPECT_LT(VmPeakKiB() - before, 64 * 1024) << "KiB of address space reserved by the load";
}

// An image within the limit that OpenGL still refuses is no success: its pixels
// are freed, its texture name deleted and the record's name left as it was.
struct UploadRefusal {
  GLenum error;
  const char* message;
};

class UploadRefusedTest : public testing::TestWithParam<UploadRefusal> {
 protected:
  void TearDown() override { SetGlTexImageError(GL_NO_ERROR); }
};

TEST_P(UploadRefusedTest, IsReportedAndKeepsNothing) {
  SetGlTexImageError(GetParam().error);
  const LoadResult r = Load(WriteFile("refused_upload", Tga({}, kPixels2x1)));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, std::string(GetParam().message) + "\n");
  EXPECT_EQ(r.image.pixels, nullptr);
  EXPECT_EQ(r.image.textureId, 99u);
  const std::vector<GlCall> generated = GlCallsNamed("glBindTexture");
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(GlCallsNamed("glDeleteTextures"),
            (std::vector<GlCall>{{"glDeleteTextures", {1, generated[0].args[1]}}}));
  EXPECT_EQ(GlCalls().back(), (GlCall{"glDeleteTextures", {1, generated[0].args[1]}}))
      << "the unpack state is restored before the name is deleted";
}

INSTANTIATE_TEST_SUITE_P(Errors, UploadRefusedTest,
                         testing::Values(UploadRefusal{GL_INVALID_VALUE, kUnsupported},
                                         UploadRefusal{GL_OUT_OF_MEMORY, kUnableToAllocate}),
                         [](const testing::TestParamInfo<UploadRefusal>& info) {
                           return info.param.error == GL_OUT_OF_MEMORY ? "out_of_memory"
                                                                       : "invalid_value";
                         });

// ---------------------------------------------------------------------------
// Accepted files
// ---------------------------------------------------------------------------

TEST(TgaLoaderTest, TwentyFourBitLoadsSwappedWithItsGlCalls) {
  const LoadResult r = Load(WriteFile("rgb_2x1", Tga({}, kPixels2x1)));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.output, "loadTGA succeeded.\n");
  EXPECT_EQ(r.image.width, 2u);
  EXPECT_EQ(r.image.height, 1u);
  EXPECT_EQ(r.image.bitsPerPixel, 24u);
  EXPECT_EQ(PixelsOf(r.image), (Bytes{3, 2, 1, 6, 5, 4}));
  const double id = r.image.textureId;
  EXPECT_NE(id, 99);
  const std::vector<GlCall> expected = {
      {"glGetIntegerv", {GL_MAX_TEXTURE_SIZE}},
      {"glGetError", {}},  // nothing left over from earlier calls
      {"glGenTextures", {1}},
      {"glBindTexture", {GL_TEXTURE_2D, id}},
      {"glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
      {"glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
      {"glPushClientAttrib", {GL_CLIENT_PIXEL_STORE_BIT}},
      {"glPixelStorei", {GL_UNPACK_ALIGNMENT, 1}},
      {"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGB, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE}},
      {"glGetError", {}},  // did OpenGL take the image?
      {"glPopClientAttrib", {}},
  };
  EXPECT_EQ(GlCalls(), expected);
  free(r.image.pixels);
}

TEST(TgaLoaderTest, ThirtyTwoBitKeepsAlphaInPlace) {
  const LoadResult r =
      Load(WriteFile("rgba_1x1", Tga(With([](Header& h) { h.width = 1, h.depth = 32; }),
                                     {0x10, 0x20, 0x30, 0x40})));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(PixelsOf(r.image), (Bytes{0x30, 0x20, 0x10, 0x40}));
  EXPECT_EQ(
      GlCallsNamed("glTexImage2D")[0],
      (GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE}}));
  free(r.image.pixels);
}

TEST(TgaDecodeTest, TrailingBytesAndDescriptorBitsChangeNothing) {
  Bytes footer(26, 'x');
  const Bytes body = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, 24 bits
  for (std::uint8_t descriptor : {0x00, 0x08, 0x20, 0x28}) {
    for (bool withFooter : {false, true}) {
      Header h;
      h.height = 2;
      h.descriptor = descriptor;
      Bytes file = Tga(h, body);
      if (withFooter) file.insert(file.end(), footer.begin(), footer.end());
      const DecodeResult r = Decode(WriteFile("variant", file));
      ASSERT_EQ(r.status, myCorvane::TgaStatus::kDecoded)
          << "descriptor " << int(descriptor) << ", footer " << withFooter;
      EXPECT_EQ(PixelsOf(r.image), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}))
          << "descriptor " << int(descriptor) << ", footer " << withFooter;
      free(r.image.pixels);
    }
  }
}

// ---------------------------------------------------------------------------
// Files written by third-party encoders (made by make_encoded_tgas.py)
// ---------------------------------------------------------------------------

struct EncodedCase {
  const char* file;
  bool ok;
  unsigned bitsPerPixel;
  bool bottomRowFirst;  // the row order the encoder writes
};

class EncodedTest : public testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedTest, LoadsUncompressedFilesAndRefusesRunLength) {
  const EncodedCase& c = GetParam();
  const char* dir = std::getenv("CORVANE_ENCODED_TGA_DIR");
  ASSERT_NE(dir, nullptr) << "run through ctest, which makes the files first";
  const std::string base = std::string(dir) + "/";
  const DecodeResult r = Decode(base + c.file);
  if (!c.ok) {
    EXPECT_EQ(r.status, myCorvane::TgaStatus::kCouldNotRead);
    return;
  }
  ASSERT_EQ(r.status, myCorvane::TgaStatus::kDecoded);
  const std::uint32_t width = 5, height = 3;
  EXPECT_EQ(r.image.width, width);
  EXPECT_EQ(r.image.height, height);
  EXPECT_EQ(r.image.bitsPerPixel, c.bitsPerPixel);
  // The loader keeps the rows in the order in which the file stores them.
  const Bytes source = ReadFile(base + "source.rgba");  // RGBA, top row first
  ASSERT_EQ(source.size(), size_t(width * height * 4));
  Bytes expected;
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint32_t row = c.bottomRowFirst ? height - 1 - i : i;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* px = &source[(row * width + x) * 4];
      expected.insert(expected.end(), px, px + c.bitsPerPixel / 8);
    }
  }
  EXPECT_EQ(PixelsOf(r.image), expected);
  free(r.image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncodedTest,
                         // ImageMagick 6 writes the top row first although its
                         // descriptor says bottom-left; Pillow writes the bottom row first.
                         testing::Values(EncodedCase{"pillow_24.tga", true, 24, true},
                                         EncodedCase{"pillow_32.tga", true, 32, true},
                                         EncodedCase{"pillow_rle.tga", false, 0, true},
                                         EncodedCase{"magick_24.tga", true, 24, false},
                                         EncodedCase{"magick_32.tga", true, 32, false},
                                         EncodedCase{"magick_rle.tga", false, 0, false}),
                         [](const testing::TestParamInfo<EncodedCase>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
