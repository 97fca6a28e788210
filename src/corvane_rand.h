// The random numbers the particle module draws. Where the C library is glibc the
// module calls its rand() and srand(); elsewhere it draws from its own copy of
// glibc's generator, so that every build spawns the same particles for the same
// seeds and draws the same frames.
#pragma once

#include <cstdlib>

#ifdef __GLIBC__

constexpr int kCorvaneRandMax = RAND_MAX;
inline void corvane_srand(unsigned seed) {
  srand(seed);
}
inline int corvane_rand() {
  return rand();
}

#else

#include "glibc_rand.h"

constexpr int kCorvaneRandMax = GlibcRand::kMax;
// One generator for the whole program, as rand() has.
inline GlibcRand& CorvaneGenerator() {
  static GlibcRand generator;
  return generator;
}
inline void corvane_srand(unsigned seed) {
  CorvaneGenerator().Seed(seed);
}
inline int corvane_rand() {
  return CorvaneGenerator().Next();
}

#endif
