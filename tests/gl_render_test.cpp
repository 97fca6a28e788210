// Drawing and texture loading with a real OpenGL context (Mesa under Xvfb):
// pixels read back after DrawParticle, texels read back after loadTGA.
#include <SDL.h>
#include <SDL_opengl.h>

#include <array>
#include <cstdint>
#include <fstream>

#include "emitter_settings.h"
#include "main.h"
#include "tga_builder.h"

using myCorvane::DrawParticle;
using myCorvane::loadTGA;
using myCorvane::TextureImage;

namespace {

// One window for the whole run, opened and set up by the demo's own InitSDL and
// InitGL: window pixels with the origin bottom left, blending by source alpha, 2D
// texturing, and the demo's sprite and emitters loaded (from the working folder).
class GlWindow : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(InitSDL(), 0) << "no OpenGL window";
    QuietStdout quiet;
    InitGL();
  }
  void TearDown() override { ShutDownSDL(); }
};

testing::Environment* const glWindow = testing::AddGlobalTestEnvironment(new GlWindow);

class GlTest : public testing::Test {
 protected:
  void SetUp() override {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
  }

  // Draws a particle of the given size and colour at (x, y) with texture name 0,
  // which holds no image: the quad shows in its plain colour.
  void Draw(float x, float y, int width, float r, float g, float b) {
    Particles e;
    Particle p{};
    p.x = x;
    p.y = y;
    p.width = p.height = width;
    p.colorR = r;
    p.colorG = g;
    p.colorB = b;
    p.alpha = 255;
    e.current = &p;
    unsigned int none = 0;
    DrawParticle(none, e);
  }

  // The pixel at window coordinates (x, y), origin bottom left.
  static std::array<int, 3> Pixel(int x, int y) {
    std::uint8_t rgb[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }

  // Every pixel of the square [left, left + 16) x [bottom, bottom + 16) is lit
  // in `colour` exactly where it lies in the block [bx, bx + 4) x [by, by + 4).
  static void ExpectBlock(int left, int bottom, int bx, int by, std::array<int, 3> colour) {
    for (int y = bottom; y < bottom + 16; ++y) {
      for (int x = left; x < left + 16; ++x) {
        const bool inside = x >= bx && x < bx + 4 && y >= by && y < by + 4;
        const std::array<int, 3> expected = inside ? colour : std::array<int, 3>{0, 0, 0};
        ASSERT_EQ(Pixel(x, y), expected) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
};

TEST_F(GlTest, WidthFiveCoversAFourByFourBlockAroundThePosition) {
  Draw(100.0f, 100.0f, 5, 200.0f, 100.0f, 50.0f);
  ExpectBlock(92, 92, 98, 98, {200, 100, 50});
}

TEST_F(GlTest, EachParticleLandsAtItsOwnPosition) {
  Draw(100.0f, 100.0f, 4, 255.0f, 0.0f, 0.0f);
  Draw(200.0f, 150.0f, 4, 0.0f, 255.0f, 0.0f);
  ExpectBlock(92, 92, 98, 98, {255, 0, 0});
  ExpectBlock(192, 142, 198, 148, {0, 255, 0});
  // Had the second translation added to the first, it would show here.
  ExpectBlock(292, 242, 1000, 1000, {0, 0, 0});
}

TEST_F(GlTest, DrawingKeepsTheBoundTextureAndLeavesTheIdentity) {
  GLuint names[2];
  glGenTextures(2, names);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  Particles e;
  Particle p{};
  p.x = 30.0f;
  p.y = 40.0f;
  p.width = p.height = 6;
  e.current = &p;
  DrawParticle(names[1], e);

  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), names[0]);
  GLfloat matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << "element " << i;
  glDeleteTextures(2, names);
}

// ---------------------------------------------------------------------------
// Texture loading
// ---------------------------------------------------------------------------

std::string WriteTga(const std::string& name, std::uint16_t width, std::uint16_t height,
                     std::uint8_t depth, const Bytes& pixels) {
  TgaHeader header;
  header.width = width;
  header.height = height;
  header.depth = depth;
  return WriteTempFile("gl_" + name, Tga(header, pixels));
}

struct TextureCase {
  const char* name;
  std::uint16_t width, height;
  std::uint8_t depth;
  Bytes filePixels, texels;  // texels as OpenGL holds them: red first
};

class TextureTest : public GlTest, public testing::WithParamInterface<TextureCase> {};

TEST_P(TextureTest, HoldsTheSwappedPixelsWithLinearFilters) {
  const TextureCase& c = GetParam();
  TextureImage image{};
  testing::internal::CaptureStdout();
  const bool ok =
      loadTGA(&image, WriteTga(c.name, c.width, c.height, c.depth, c.filePixels).c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "loadTGA succeeded.\n");
  ASSERT_TRUE(ok);
  ASSERT_NE(image.textureId, 0u);

  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), image.textureId) << "the new texture stays bound";
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  EXPECT_EQ(minFilter, GL_LINEAR);
  EXPECT_EQ(magFilter, GL_LINEAR);

  Bytes texels(c.texels.size() + 16, 0xEE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, c.depth == 24 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE,
                texels.data());
  texels.resize(c.texels.size());
  EXPECT_EQ(texels, c.texels);

  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the loader's unpack alignment leaked out";
  glDeleteTextures(1, &image.textureId);
  free(image.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureTest,
    testing::Values(
        // Rows of 9 bytes: with the default alignment of 4 OpenGL would read 12 per row.
        TextureCase{"rgb_3x2",
                    3,
                    2,
                    24,
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
                    {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}},
        TextureCase{"rgba_2x1",
                    2,
                    1,
                    32,
                    {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},
                    {0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x80}}),
    [](const testing::TestParamInfo<TextureCase>& info) { return std::string(info.param.name); });

TEST_F(GlTest, TheDemoSpriteLoads) {
  TextureImage image{};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loadTGA(&image, CORVANE_DATA_DIR "/particleTGA.tga"));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(image.bitsPerPixel, 32u);
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 64u);
  // A glow: opaque in the middle, transparent in the corners.
  const auto alphaAt = [&](unsigned x, unsigned y) { return image.pixels[(y * 64 + x) * 4 + 3]; };
  EXPECT_GT(alphaAt(32, 32), 240);
  EXPECT_EQ(alphaAt(0, 0), 0);
  EXPECT_EQ(alphaAt(63, 63), 0);
  glDeleteTextures(1, &image.textureId);
  free(image.pixels);
}

}  // namespace
