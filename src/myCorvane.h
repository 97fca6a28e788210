// The particle system: emitters that own a singly linked list of particles, the
// random spawning of a particle, the per-frame step that moves, recolours, fades
// and re-spawns particles, and the drawing of one particle with immediate-mode
// OpenGL 1.1. Also the loader that turns an uncompressed 24/32-bit TGA file into
// an OpenGL texture. Everything runs on the one thread that owns the GL context.
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "corvane_rand.h"

// Spawn counter shared by every emitter: each spawn adds one and seeds the
// generator (corvane_rand.h) with the new value, so a run is deterministic for a
// given order of spawns.
extern int seed;

namespace myCorvane {

// Small records that carry groups of settings into InitParticle, by value.
struct particleOrigin {
  int x;  // pixels, origin bottom left
  int y;
  int z;  // handed on to the translation when a particle is drawn
};

struct particleColor {
  int start;  // channel at birth, 0..255
  int end;    // channel when the life runs out, 0..255
};

// A speed bound per axis in tenths of a pixel per frame; the sign of the
// maximum gives the direction, the minimum carries the same sign.
struct particleVelocity {
  int x;
  int y;
};

// One particle, a node of its emitter's list. Amounts are per frame.
struct Particle {
  float x, y, z;  // pixels
  float vx, vy;   // pixels per frame
  int life;       // frames left; keeps falling below zero while fading
  int lifeSpan;   // life at the latest birth: the colour moves in this many steps
  int width;      // 1..maxSize pixels, picked once at allocation
  int height;     // equals width
  float colorR;   // 0..255
  float colorG;
  float colorB;
  int alpha;       // 0..255
  bool active;     // released by GenerateParticle; never cleared again
  Particle* next;  // none for the last particle
};

// One emitter. It owns its particles: each is a `new` of its own, freed by
// DeleteParticle or the destructor. Settings are read where they are used.
struct Particles {
  Particles();
  ~Particles();
  Particles(const Particles&) = delete;  // the list has exactly one owner
  Particles& operator=(const Particles&) = delete;

  int maxLife;        // frames
  int minLife;        // frames
  int particleCount;  // particles an allocation makes
  int maxSize;        // pixels
  float gravity;      // pixels taken off y every frame
  particleColor redRange;
  particleColor greenRange;
  particleColor blueRange;
  particleVelocity maxVelocity;  // tenths of a pixel per frame
  particleVelocity minVelocity;  // tenths of a pixel per frame
  float drag;                    // pixels per frame off |vx| every frame
  particleOrigin emitOrigin;
  int alpha;           // opacity at birth
  float emitInterval;  // frames between releases; whole number >= 1
  int emitCounter;     // frames counted towards the next release
  Particle* head;      // none while the emitter has no particles
  Particle* current;   // cursor of the single-particle operations
  Particle* newest;    // the particle allocated last
};

// An image read from a TGA file and the OpenGL texture made from it. The record
// keeps the malloc'ed pixels (RGB or RGBA rows, file order) for the whole run.
struct TextureImage {
  unsigned char* pixels;
  unsigned int bitsPerPixel;  // 24 or 32
  unsigned int width;
  unsigned int height;
  unsigned int textureId;  // 0 until a load succeeds
};

// Emitter operations: 0 when they did their work, 1 when the list was already
// there (InitParticle, ReInitParticle) or missing (GenerateParticle).
int InitParticle(int maxLife, int minLife, int particleCount, float gravity, int maxSize,
                 particleOrigin emitOrigin, particleColor redRange, particleColor greenRange,
                 particleColor blueRange, int alpha, particleVelocity maxVelocity,
                 particleVelocity minVelocity, int drag, Particles& emitter);
int DeleteParticle(Particles& emitter);
int ReInitParticle(Particles& emitter);
int GenerateParticle(unsigned int& textureId, Particles& emitter);

// Operations on the cursor particle, emitter.current.
void initialise(Particles& emitter, int mode);  // mode 10 also marks it inactive
void resetMainCode(Particles& emitter);
void reset(Particles& emitter, int type);  // type 8 re-spawns
void UpdateParticle(Particles& emitter);
int DrawParticle(unsigned int& textureId, Particles& emitter);

// Needs a current GL context. Writes exactly one line on standard output.
bool loadTGA(TextureImage* texture, const char* filename);

// How decoding a TGA file ended; each refusal has its own line in loadTGA.
enum class TgaStatus { kDecoded, kCouldNotRead, kUnsupportedSize, kUnableToAllocate };

// The GL-free half of loadTGA: reads the header and pixels of an open file into
// `image` (width and height as soon as they are read, then depth and a malloc'ed
// RGB or RGBA buffer that the caller owns). Sides above `maxSide` are refused
// before anything is allocated. Leaves the file where the reading stopped.
TgaStatus DecodeTGA(FILE* file, unsigned maxSide, TextureImage* image);

// Helpers of the inline operations below; not part of the emitter API.
namespace detail {

// Adds one to `seed`, wrapping from INT_MAX to INT_MIN, and returns the new value.
int NextSeed();

// The policy for limits a sample could never meet: `lower`, lowered to the
// largest value corvane_rand() % upper + 1 can give where it lies above that.
int ReachableLowerBound(int lower, int upper);

// Samples corvane_rand() % upper + 1 until the value reaches `lower`; 0 without
// drawing a number when lower < 1. Settles on the reachable lower bound after a million
// tries, so that a sample always ends soon.
int RejectionSample(int lower, int upper);

// Velocity of one axis in pixels per frame from bounds in tenths.
float PickVelocity(int& maxComponent, int& minComponent);

// Sets the spawn state shared by initialise and resetMainCode.
void PlaceAtOrigin(const Particles& emitter, Particle& particle);
void TakeStartColor(const Particles& emitter, Particle& particle);
void PickLife(const Particles& emitter, Particle& particle);

inline float ColorStep(float channel, particleColor range, int lifeSpan) {
  // The quotient and the sum stay in double; only the stored sum is rounded.
  const float difference = static_cast<float>(static_cast<long long>(range.end) - range.start);
  return static_cast<float>(static_cast<double>(channel) +
                            static_cast<double>(difference) / static_cast<double>(lifeSpan));
}

inline int Fade(int alpha) {
  return alpha < INT_MIN + 5 ? INT_MIN : alpha - 5;
}

}  // namespace detail

inline void resetMainCode(Particles& emitter) {
  Particle& particle = *emitter.current;
  detail::PlaceAtOrigin(emitter, particle);
  // The life continues the generator where the previous spawn left it; only the
  // velocities come from the fresh seed.
  detail::PickLife(emitter, particle);
  detail::TakeStartColor(emitter, particle);
  particle.alpha = emitter.alpha;
  corvane_srand(static_cast<unsigned>(detail::NextSeed()));
  particle.vx = detail::PickVelocity(emitter.maxVelocity.x, emitter.minVelocity.x);
  particle.vy = detail::PickVelocity(emitter.maxVelocity.y, emitter.minVelocity.y);
}

inline void reset(Particles& emitter, int type) {
  if (type == 8) resetMainCode(emitter);
}

inline void UpdateParticle(Particles& emitter) {
  Particle& p = *emitter.current;
  p.x = p.x + p.vx;
  p.y = p.y + p.vy;
  p.y = p.y - emitter.gravity;  // gravity moves the position, never the velocity
  // Not exclusive: a small positive vx that the first test takes below zero is
  // brought back by the second, and so keeps its value.
  if (p.vx > 0) p.vx = p.vx - emitter.drag;
  if (p.vx < 0) p.vx = p.vx + emitter.drag;
  if (p.life > 0) {
    p.colorR = detail::ColorStep(p.colorR, emitter.redRange, p.lifeSpan);
    p.colorG = detail::ColorStep(p.colorG, emitter.greenRange, p.lifeSpan);
    p.colorB = detail::ColorStep(p.colorB, emitter.blueRange, p.lifeSpan);
  }
  p.life = p.life - 1;
  if (p.life <= 0) {
    p.alpha = detail::Fade(p.alpha);
    if (p.alpha <= 0) reset(emitter, 8);
  }
}

}  // namespace myCorvane
