// A copy of the generator behind the GNU C library's rand() and srand(): an
// additive feedback generator over 31 words, seeded by a multiplicative
// congruential sequence, whose first 310 outputs are thrown away. Other C
// libraries draw other numbers for the same seed; with this copy every build
// can draw glibc's numbers.
#pragma once

#include <cstdint>

class GlibcRand {
 public:
  static constexpr int kMax = 2147483647;  // glibc's RAND_MAX

  // An unseeded generator draws the sequence of seed 1, as rand() does.
  GlibcRand() { Seed(1); }

  void Seed(unsigned seed);
  int Next();  // 0..kMax

 private:
  static constexpr int kWords = 31;
  static constexpr int kLag = 3;  // the other term lies this many words back

  std::uint32_t words_[kWords];
  int position_;  // the word the next draw replaces, i % 31 for draw i
};
