// Prints what the particle module draws in one frame of the demo's four
// emitters: every particle's colour and translation in drawing order, and a hash
// of all the GL calls of the frames up to it. Built for the desktop and for node
// alike, so that the two outputs show whether both builds draw the same frames.
//   frame_dump [FRAME]   (frame 100 unless given; frames count from 1)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl_recorder.h"
#include "myCorvane.h"

using namespace myCorvane;

namespace {

std::uint64_t HashCalls(std::uint64_t hash, const std::vector<GlCall>& calls) {
  auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (const GlCall& call : calls) {
    mix(call.name.data(), call.name.size());
    for (double arg : call.args) mix(&arg, sizeof arg);
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const int last = argc > 1 ? std::atoi(argv[1]) : 100;
  Particles fire, blue, green, downFire;
  // The demo's presets and order (src/main.cpp, InitScene).
  InitParticle(100, 80, 125, 0.0f, 10, {320, 0, 0}, {255, 255}, {255, 0}, {0, 0}, 255, {0, 15},
               {0, 10}, 0, fire);
  InitParticle(100, 80, 125, -0.5f, 10, {640, 240, 0}, {255, 0}, {255, 0}, {255, 255}, 255,
               {-20, 0}, {-15, 0}, 10, blue);
  InitParticle(100, 80, 125, 0.5f, 10, {0, 240, 0}, {255, 0}, {255, 255}, {255, 0}, 255, {20, 0},
               {15, 0}, 10, green);
  InitParticle(100, 80, 125, 0.0f, 10, {320, 480, 0}, {255, 255}, {255, 0}, {0, 0}, 255, {0, -15},
               {0, -10}, 0, downFire);
  unsigned int texture = 1;  // as if the sprite had loaded

  std::uint64_t hash = 1469598103934665603ull;
  for (int frame = 1; frame <= last; ++frame) {
    ClearGlCalls();
    for (Particles* emitter : {&fire, &blue, &green, &downFire})
      GenerateParticle(texture, *emitter);
    hash = HashCalls(hash, GlCalls());
  }

  int particle = 0;
  const GlCall* translation = nullptr;
  for (const GlCall& call : GlCalls()) {
    if (call.name == "glTranslatef") translation = &call;
    if (call.name != "glColor4ub" || translation == nullptr) continue;
    const std::vector<double>& t = translation->args;
    const std::vector<double>& c = call.args;
    std::printf("frame %d particle %d: colour %g %g %g %g at %.9g %.9g %.9g\n", last, ++particle,
                c[0], c[1], c[2], c[3], t[0], t[1], t[2]);
  }
  std::printf("frames 1-%d: %zu GL calls in the last, hash of all %016llx\n", last,
              GlCalls().size(), static_cast<unsigned long long>(hash));
  return 0;
}
