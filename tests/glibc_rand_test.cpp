// The own copy of glibc's generator: the same numbers as glibc's rand() for the
// same seed, checked live against the C library where it is glibc and against
// sequences recorded from glibc 2.36 on every build, the browser's included.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "corvane_rand.h"
#include "glibc_rand.h"

namespace {

constexpr int kDraws = 1000;

// Seeds where the seeding has its edges: 0 (taken as 1), the largest int, and
// seeds past it, which glibc's signed seeding turns into negative starts.
const std::vector<unsigned> kEdgeSeeds = {0u,          1u,          2u,          3u,
                                          16807u,      127773u,     INT_MAX,     2147483648u,
                                          2147483649u, 3000000000u, 4294967294u, 4294967295u};

std::vector<int> Draws(GlibcRand& generator, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(generator.Next());
  return out;
}

#ifdef __GLIBC__
std::vector<int> LibraryDraws(unsigned seed, int count) {
  srand(seed);
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(rand());
  return out;
}
#endif

TEST(GlibcRandTest, DrawsWhatTheCLibraryDrawsForManySeeds) {
#ifndef __GLIBC__
  GTEST_SKIP() << "the C library here is not glibc; the recorded sequences stand in for it";
#else
  std::vector<unsigned> seeds = kEdgeSeeds;
  std::mt19937 pick(20240601);
  for (int i = 0; i < 40; ++i) seeds.push_back(static_cast<unsigned>(pick()));
  GlibcRand own;
  for (unsigned seed : seeds) {
    own.Seed(seed);  // re-seeding one generator also shows that nothing carries over
    ASSERT_EQ(Draws(own, kDraws), LibraryDraws(seed, kDraws)) << "seed " << seed;
  }
  EXPECT_EQ(GlibcRand::kMax, RAND_MAX);
#endif
}

TEST(GlibcRandTest, UnseededDrawsTheSequenceOfSeedOne) {
  GlibcRand unseeded, one;
  one.Seed(1);
  EXPECT_EQ(Draws(unseeded, kDraws), Draws(one, kDraws));
}

// Recorded from glibc 2.36's srand() and rand(): the first three draws, the
// thousandth and an FNV-1a hash of the little-endian bytes of all thousand.
struct Recorded {
  unsigned seed;
  int first[3];
  int thousandth;
  std::uint64_t hash;
};

const Recorded kRecorded[] = {
    {0u, {1804289383, 846930886, 1681692777}, 1143565421, 0x556351d867b5ffe4ull},
    {1u, {1804289383, 846930886, 1681692777}, 1143565421, 0x556351d867b5ffe4ull},
    {2u, {1505335290, 1738766719, 190686788}, 2057566690, 0xe8c8947790f4ef22ull},
    {2147483647u, {1065668062, 2142264300, 1066566375}, 1698607095, 0x602ed013934fbb0full},
    {2147483648u, {1336741213, 1210407648, 1447044896}, 193932953, 0x01ea25c89b8d4f84ull},
    {2147483649u, {1081815585, 5219348, 1080917272}, 448876553, 0x4746e6bd3bbb44ccull},
    {4294967295u, {254925627, 1205188300, 366127624}, 1892540048, 0x44ed04b17796e803ull},
    {305419896u, {457715892, 232396016, 1235909654}, 174228496, 0x841790ff14ddcaa1ull},
};

std::uint64_t Hash(const std::vector<int>& draws) {
  std::uint64_t hash = 1469598103934665603ull;
  for (int value : draws) {
    for (int byte = 0; byte < 4; ++byte) {
      hash ^= (static_cast<std::uint32_t>(value) >> (8 * byte)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

void ExpectRecorded(const std::vector<int>& draws, const Recorded& r, const char* source) {
  ASSERT_EQ(draws.size(), size_t(kDraws));
  EXPECT_EQ((std::vector<int>{draws[0], draws[1], draws[2]}),
            (std::vector<int>{r.first[0], r.first[1], r.first[2]}))
      << source << ", seed " << r.seed;
  EXPECT_EQ(draws.back(), r.thousandth) << source << ", seed " << r.seed;
  EXPECT_EQ(Hash(draws), r.hash) << source << ", seed " << r.seed;
}

TEST(GlibcRandTest, MatchesSequencesRecordedFromGlibc) {
  GlibcRand own;
  for (const Recorded& r : kRecorded) {
    own.Seed(r.seed);
    ExpectRecorded(Draws(own, kDraws), r, "own generator");
#ifdef __GLIBC__
    // The records themselves are checked against the library they came from.
    ExpectRecorded(LibraryDraws(r.seed, kDraws), r, "C library");
#endif
  }
}

// What the particle module draws from, whichever C library the build has.
TEST(CorvaneRandTest, DrawsGlibcsSequenceOnEveryBuild) {
  EXPECT_EQ(kCorvaneRandMax, 2147483647);
  for (const Recorded& r : kRecorded) {
    corvane_srand(r.seed);
    std::vector<int> draws;
    for (int i = 0; i < kDraws; ++i) draws.push_back(corvane_rand());
    ExpectRecorded(draws, r, "corvane_rand");
  }
}

}  // namespace
