// Shared helpers of the particle tests and benchmarks: one place to configure an
// emitter from a readable record, and a view of an emitter's list as a vector.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "myCorvane.h"
#include "quiet_stdout.h"

using myCorvane::Particle;
using myCorvane::Particles;

// InitParticle's arguments, with defaults that keep every draw on its first
// random number (lower bounds of 1) unless a test says otherwise.
struct Settings {
  int maxLife = 100;
  int minLife = 1;
  int particleCount = 4;
  float gravity = 0.0f;
  int maxSize = 10;
  myCorvane::particleOrigin origin{11, 22, 0};
  myCorvane::particleColor red{255, 0};
  myCorvane::particleColor green{0, 255};
  myCorvane::particleColor blue{40, 200};
  int alpha = 255;
  myCorvane::particleVelocity maxVelocity{20, 15};
  myCorvane::particleVelocity minVelocity{1, 1};
  int drag = 0;
};

inline int Configure(const Settings& s, Particles& emitter) {
  return myCorvane::InitParticle(s.maxLife, s.minLife, s.particleCount, s.gravity, s.maxSize,
                                 s.origin, s.red, s.green, s.blue, s.alpha, s.maxVelocity,
                                 s.minVelocity, s.drag, emitter);
}

// Configures without letting the allocation line reach the test's output.
inline int ConfigureQuietly(const Settings& s, Particles& emitter) {
  QuietStdout quiet;
  return Configure(s, emitter);
}

inline std::vector<Particle*> ListOf(const Particles& emitter) {
  std::vector<Particle*> list;
  for (Particle* p = emitter.head; p != nullptr; p = p->next) list.push_back(p);
  return list;
}

// Every test starts the spawn counter afresh, as a run of the program does.
class ParticleTest : public testing::Test {
 protected:
  void SetUp() override { ::seed = 0; }
};
