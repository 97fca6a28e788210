// Emitter set-up and teardown, spawning, the frame step and particle drawing,
// and the TGA texture loader. The inline per-particle operations live in the
// header; this file holds everything that allocates, walks a list or draws.
#include "myCorvane.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform.h"

int seed = 0;

namespace myCorvane {

// ---------------------------------------------------------------------------
// Emitter records and the particle list
// ---------------------------------------------------------------------------

Particles::Particles()
    : maxLife(0),
      minLife(0),
      particleCount(0),
      maxSize(0),
      gravity(0.0f),
      redRange{0, 0},
      greenRange{0, 0},
      blueRange{0, 0},
      maxVelocity{0, 0},
      minVelocity{0, 0},
      drag(0.0f),
      emitOrigin{0, 0, 0},
      alpha(0),
      emitInterval(0.0f),
      emitCounter(0),
      head(nullptr),
      current(nullptr),
      newest(nullptr) {}

Particles::~Particles() {
  DeleteParticle(*this);
}

namespace {

void ReportAllocationFinished() {
  std::cout << "Memory allocation finished." << std::endl;
}

// Whole frames between two releases: (maxLife + minLife / 2) / particleCount in
// integer division, at least 1. Formed in 64 bits so that no setting overflows;
// a count of 0 (which has no quotient) releases every frame, like a quotient of 0.
float EmitInterval(int maxLife, int minLife, int particleCount) {
  long long quotient = 0;
  if (particleCount != 0) {
    quotient = (static_cast<long long>(maxLife) + minLife / 2) / particleCount;
  }
  return static_cast<float>(std::max(1LL, quotient));
}

// Appends `particleCount` particles, each spawned through `initialise` with the
// cursor on it. `current` stays on the last particle from one pass to the next,
// so the walk to the tail takes no step and appending costs the same every time.
// If `new` throws, the list built so far stays well formed.
void AllocateParticles(Particles& emitter, int mode) {
  for (int i = 0; i < emitter.particleCount; ++i) {
    Particle* particle = new Particle{};
    emitter.newest = particle;
    if (emitter.head == nullptr) {
      emitter.head = particle;
      emitter.current = particle;
    } else {
      while (emitter.current->next != nullptr) emitter.current = emitter.current->next;
      emitter.current->next = particle;
      emitter.current = particle;
    }
    initialise(emitter, mode);
    particle->next = nullptr;
  }
}

}  // namespace

int InitParticle(int maxLife, int minLife, int particleCount, float gravity, int maxSize,
                 particleOrigin emitOrigin, particleColor redRange, particleColor greenRange,
                 particleColor blueRange, int alpha, particleVelocity maxVelocity,
                 particleVelocity minVelocity, int drag, Particles& emitter) {
  emitter.maxLife = maxLife;
  emitter.minLife = minLife;
  emitter.particleCount = particleCount;
  emitter.gravity = gravity;
  emitter.maxSize = maxSize;
  emitter.emitOrigin = emitOrigin;
  emitter.redRange = redRange;
  emitter.greenRange = greenRange;
  emitter.blueRange = blueRange;
  emitter.alpha = alpha;
  emitter.maxVelocity = maxVelocity;
  emitter.minVelocity = minVelocity;
  emitter.drag = static_cast<float>(drag / 1000.0);  // thousandths of a pixel per frame
  emitter.emitInterval = EmitInterval(maxLife, minLife, particleCount);

  if (emitter.head != nullptr) return 1;
  AllocateParticles(emitter, 10);
  ReportAllocationFinished();
  return 0;
}

int DeleteParticle(Particles& emitter) {
  emitter.current = emitter.head;
  while (emitter.current != nullptr) {
    Particle* next = emitter.current->next;
    delete emitter.current;
    emitter.current = next;
  }
  emitter.head = nullptr;
  emitter.current = nullptr;
  emitter.newest = nullptr;
  return 0;
}

int ReInitParticle(Particles& emitter) {
  if (emitter.head != nullptr) return 1;
  AllocateParticles(emitter, 9);
  for (emitter.current = emitter.head; emitter.current != nullptr;
       emitter.current = emitter.current->next) {
    emitter.current->active = false;
  }
  ReportAllocationFinished();
  return 0;
}

// ---------------------------------------------------------------------------
// Spawning
// ---------------------------------------------------------------------------

namespace detail {

int NextSeed() {
  // Unsigned arithmetic makes the wrap at INT_MAX well defined.
  seed = static_cast<int>(static_cast<unsigned>(seed) + 1u);
  return seed;
}

int ReachableLowerBound(int lower, int upper) {
  // A lower bound above the upper one, or above anything corvane_rand() % upper
  // + 1 can yield, would never be met: such a bound is lowered to the largest
  // value the sample can give. No range the emitter settings are meant to have
  // is touched.
  const long long largest = std::min<long long>(upper, static_cast<long long>(kCorvaneRandMax) + 1);
  return lower > largest ? static_cast<int>(largest) : lower;
}

int RejectionSample(int lower, int upper) {
  lower = ReachableLowerBound(lower, upper);
  // A range that is a tiny part of its upper bound could still take billions of
  // tries, so after kMaxTries the sample settles on the lower bound.
  constexpr long kMaxTries = 1000000;
  int sample = 0;
  for (long tries = 0; sample < lower; ++tries) {
    if (tries == kMaxTries) return lower;
    sample = corvane_rand() % upper + 1;
  }
  return sample;
}

namespace {
// Well defined for INT_MIN too, which stays INT_MIN: negating it twice restores it.
int Negate(int value) {
  return static_cast<int>(0u - static_cast<unsigned>(value));
}
}  // namespace

float PickVelocity(int& maxComponent, int& minComponent) {
  if (maxComponent == 0) return 0.0f;
  // The sample works on positive bounds: a negative axis is mirrored for the
  // length of the sample and restored right after it.
  const bool negated = maxComponent < 0;
  if (negated) {
    maxComponent = Negate(maxComponent);
    minComponent = Negate(minComponent);
  }
  float velocity = static_cast<float>(RejectionSample(minComponent, maxComponent) / 10.0);
  if (negated) {
    maxComponent = Negate(maxComponent);
    minComponent = Negate(minComponent);
    velocity = -velocity;
  }
  return velocity;
}

void PlaceAtOrigin(const Particles& emitter, Particle& particle) {
  particle.x = static_cast<float>(emitter.emitOrigin.x);
  particle.y = static_cast<float>(emitter.emitOrigin.y);
  particle.z = static_cast<float>(emitter.emitOrigin.z);
}

void TakeStartColor(const Particles& emitter, Particle& particle) {
  particle.colorR = static_cast<float>(emitter.redRange.start);
  particle.colorG = static_cast<float>(emitter.greenRange.start);
  particle.colorB = static_cast<float>(emitter.blueRange.start);
}

void PickLife(const Particles& emitter, Particle& particle) {
  particle.life = RejectionSample(emitter.minLife, emitter.maxLife);
  particle.lifeSpan = particle.life;
}

}  // namespace detail

void initialise(Particles& emitter, int mode) {
  Particle& particle = *emitter.current;
  detail::PlaceAtOrigin(emitter, particle);
  corvane_srand(static_cast<unsigned>(detail::NextSeed()));
  particle.vx = detail::PickVelocity(emitter.maxVelocity.x, emitter.minVelocity.x);
  particle.vy = detail::PickVelocity(emitter.maxVelocity.y, emitter.minVelocity.y);
  detail::PickLife(emitter, particle);
  // A maxSize below 1 has no range to pick from; such an emitter gets particles
  // of size 1, and the number is still drawn so the sequence stays the same.
  const int sizeRange = std::max(1, emitter.maxSize);
  particle.width = corvane_rand() % sizeRange + 1;
  particle.height = particle.width;
  particle.alpha = emitter.alpha;
  detail::TakeStartColor(emitter, particle);
  if (mode == 10) particle.active = false;
}

// ---------------------------------------------------------------------------
// Frame step and drawing
// ---------------------------------------------------------------------------

int GenerateParticle(unsigned int& textureId, Particles& emitter) {
  if (emitter.head == nullptr) return 1;

  for (emitter.current = emitter.head; emitter.current != nullptr;
       emitter.current = emitter.current->next) {
    if (!emitter.current->active) continue;
    UpdateParticle(emitter);
    DrawParticle(textureId, emitter);
  }

  // Released particles form an unbroken run from the head, so the emitter is
  // still filling exactly while its last particle is inactive.
  bool filling = false;
  for (emitter.current = emitter.head; emitter.current != nullptr;
       emitter.current = emitter.current->next) {
    filling = !emitter.current->active;
  }
  if (!filling) return 0;

  emitter.emitCounter = emitter.emitCounter + 1;
  if (static_cast<float>(emitter.emitCounter) != emitter.emitInterval) return 0;

  emitter.current = emitter.head;
  while (emitter.current != nullptr && emitter.current->active) {
    emitter.current = emitter.current->next;
  }
  if (emitter.current != nullptr) {
    emitter.current->active = true;
    emitter.emitCounter = 0;
  }
  return 0;
}

namespace {
// Truncates toward zero after clamping into 0..255: converting an out-of-range
// float to an unsigned byte is undefined, and rounding may carry a channel a
// hair past either end. NaN, which compares false, lands on 0.
GLubyte ChannelByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<GLubyte>(value);
}

// Clamped so that a negative alpha cannot wrap round to an opaque byte.
GLubyte AlphaByte(int value) {
  return static_cast<GLubyte>(std::clamp(value, 0, 255));
}
}  // namespace

int DrawParticle(unsigned int& textureId, Particles& emitter) {
  const Particle& p = *emitter.current;
  const float hw = static_cast<float>(p.width / 2);
  const float hh = static_cast<float>(p.height / 2);

  glPushAttrib(GL_TEXTURE_BIT);  // restores the caller's texture binding below
  glBindTexture(GL_TEXTURE_2D, textureId);
  glTranslatef(p.x, p.y, p.z);
  glColor4ub(ChannelByte(p.colorR), ChannelByte(p.colorG), ChannelByte(p.colorB),
             AlphaByte(p.alpha));
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-hw, -hh);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-hw, hh);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(hw, -hh);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(hw, hh);
  glEnd();
  glLoadIdentity();  // the next particle is translated from the identity again
  glPopAttrib();
  return 0;
}

// ---------------------------------------------------------------------------
// TGA texture loader
// ---------------------------------------------------------------------------

namespace {

// Bytes left between the read position and the end of the file, or -1 when the
// stream cannot tell; the read that follows then finds any shortfall.
long long BytesLeft(FILE* file) {
  const long here = ftell(file);
  if (here < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = ftell(file);
  if (fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// Reads `count` pixel bytes into a new malloc'ed buffer, or returns null. A count
// larger than the file still holds is refused before anything is reserved, so a
// tiny file that declares a huge image costs nothing.
unsigned char* ReadPixels(FILE* file, unsigned long long count) {
  const long long left = BytesLeft(file);
  if (left >= 0 && count > static_cast<unsigned long long>(left)) return nullptr;
  if (count > SIZE_MAX) return nullptr;
  auto* pixels = static_cast<unsigned char*>(malloc(static_cast<size_t>(count)));
  if (pixels == nullptr) return nullptr;
  if (fread(pixels, 1, static_cast<size_t>(count), file) != count) {
    free(pixels);
    return nullptr;
  }
  return pixels;
}

// The file stores blue, green, red (and alpha); OpenGL is given red first.
void SwapRedAndBlue(unsigned char* pixels, unsigned long long count, unsigned bytesPerPixel) {
  for (unsigned long long i = 0; i < count; i += bytesPerPixel) std::swap(pixels[i], pixels[i + 2]);
}

// The largest side the current context takes for a 2D texture; 0 without one.
unsigned MaxTextureSide() {
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  return side > 0 ? static_cast<unsigned>(side) : 0u;
}

// An error left over from earlier calls would be taken for the upload's own.
void ClearGlErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Makes a linearly filtered texture of the decoded image. Returns GL_NO_ERROR and
// stores the new name in `textureId`, or returns the error that OpenGL refused
// the image with, having deleted the name again.
GLenum UploadTexture(TextureImage* texture) {
  ClearGlErrors();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  const GLenum format = texture->bitsPerPixel == 24 ? GL_RGB : GL_RGBA;
  // Rows are packed without padding; OpenGL's default row alignment of 4 would
  // read past the buffer for a 24-bit image whose row is not a multiple of 4.
  // The caller's unpack state is saved and restored around the upload.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(texture->width),
               static_cast<GLsizei>(texture->height), 0, format, GL_UNSIGNED_BYTE, texture->pixels);
  const GLenum error = glGetError();
  glPopClientAttrib();
  if (error != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return error;
  }
  texture->textureId = name;
  return GL_NO_ERROR;
}

const char* MessageFor(TgaStatus status) {
  switch (status) {
    case TgaStatus::kDecoded:
      return "loadTGA succeeded.";
    case TgaStatus::kCouldNotRead:
      return "Could not read file.";
    case TgaStatus::kUnsupportedSize:
      return "Unsupported image size.";
    case TgaStatus::kUnableToAllocate:
      break;
  }
  return "Unable to allocate image data.";
}

}  // namespace

TgaStatus DecodeTGA(FILE* file, unsigned maxSide, TextureImage* image) {
  // ID length 0, no colour map, image type 2 (uncompressed true colour), a zero
  // colour-map fields and a zero origin: the only layout accepted.
  static const unsigned char kExpectedHeader[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  unsigned char header[12];
  unsigned char imageSpec[6];  // width, height (little-endian), depth, descriptor
  if (fread(header, 1, sizeof header, file) != sizeof header ||
      memcmp(header, kExpectedHeader, sizeof header) != 0 ||
      fread(imageSpec, 1, sizeof imageSpec, file) != sizeof imageSpec) {
    return TgaStatus::kCouldNotRead;
  }

  image->width = imageSpec[0] + 256u * imageSpec[1];
  image->height = imageSpec[2] + 256u * imageSpec[3];
  const unsigned pixelDepth = imageSpec[4];
  if (image->width == 0 || image->height == 0 || (pixelDepth != 24 && pixelDepth != 32) ||
      image->width > maxSide || image->height > maxSide) {
    return TgaStatus::kUnsupportedSize;
  }

  image->bitsPerPixel = pixelDepth;
  const unsigned bytesPerPixel = pixelDepth / 8;
  const unsigned long long byteCount =
      static_cast<unsigned long long>(image->width) * image->height * bytesPerPixel;
  image->pixels = ReadPixels(file, byteCount);
  if (image->pixels == nullptr) return TgaStatus::kUnableToAllocate;
  SwapRedAndBlue(image->pixels, byteCount, bytesPerPixel);
  return TgaStatus::kDecoded;
}

bool loadTGA(TextureImage* texture, const char* filename) {
  platform::OpenFailure failure = platform::OpenFailure::kNone;
  FILE* file = platform::OpenImageFile(filename, failure);
  if (file == nullptr) {
    puts(failure == platform::OpenFailure::kMissing ? "File does not exist."
                                                    : "Could not read file.");
    return false;
  }
  // An image larger than OpenGL takes is refused before its pixels are read.
  const TgaStatus status = DecodeTGA(file, MaxTextureSide(), texture);
  fclose(file);
  if (status != TgaStatus::kDecoded) {
    puts(MessageFor(status));
    return false;
  }

  const GLenum error = UploadTexture(texture);
  if (error != GL_NO_ERROR) {
    // Nothing is kept of an image OpenGL does not hold.
    free(texture->pixels);
    texture->pixels = nullptr;
    puts(MessageFor(error == GL_OUT_OF_MEMORY ? TgaStatus::kUnableToAllocate
                                              : TgaStatus::kUnsupportedSize));
    return false;
  }
  puts("loadTGA succeeded.");
  return true;
}

}  // namespace myCorvane
