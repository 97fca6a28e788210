#include "glibc_rand.h"

void GlibcRand::Seed(unsigned seed) {
  if (seed == 0) seed = 1;  // a zero state would stay zero for ever
  // The first word holds the seed as given; the next 30 are 16807 * previous
  // modulo 2^31 - 1 by Schrage's method, in glibc's signed 32-bit arithmetic.
  // A seed of 2^31 or more is therefore a negative start, and the truncating
  // division and remainder give the exact words glibc gives for it.
  auto word = static_cast<std::int32_t>(seed);
  words_[0] = seed;
  for (int i = 1; i < kWords; ++i) {
    const std::int64_t hi = word / 127773;
    const std::int64_t lo = word % 127773;
    word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    words_[i] = static_cast<std::uint32_t>(word);
  }
  // Words 31, 32 and 33 repeat words 0, 1 and 2, which the ring already holds;
  // draw 34 is the first that sums, and the next 310 are discarded.
  position_ = 34 % kWords;
  for (int i = 0; i < 10 * kWords; ++i) Next();
}

int GlibcRand::Next() {
  // r[i] = r[i - 31] + r[i - 3] modulo 2^32: the ring's word at `position_` is
  // r[i - 31] and is replaced by r[i]. The lowest bit, the weakest, is dropped.
  const int back = (position_ + kWords - kLag) % kWords;
  words_[position_] += words_[back];
  const std::uint32_t value = words_[position_] >> 1;
  position_ = (position_ + 1) % kWords;
  return static_cast<int>(value);
}
