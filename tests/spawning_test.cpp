// Spawning, checked against the module's generator replayed in the test (the C
// library's rand() on glibc, the copy of glibc's generator elsewhere): which
// seeds are set, which numbers are drawn, in which order, and how they are
// turned into velocity, life and size.
#include <climits>
#include <cstdlib>

#include "emitter_settings.h"

using myCorvane::initialise;
using myCorvane::reset;
using myCorvane::resetMainCode;

namespace {

// Divides in double and narrows once, so 17 becomes the float nearest to 1.7. The tests compare
// velocities for equality, so the replay must round as the module does.
float Tenths(int drawn) {
  return static_cast<float>(drawn / 10.0);
}

// The draw as the generator serves it: repeat corvane_rand() % upper + 1 until it
// reaches the lower bound; a lower bound below 1 draws nothing.
int ReplayDraw(int lower, int upper) {
  // Starting at 0 makes a lower bound of 0 or less draw nothing. For 15 and 20, numbers from 1 to
  // 14 are thrown away, so the count of draws depends on the sequence. The lower bound must not
  // exceed the upper one, or the loop never ends.
  int drawn = 0;
  while (drawn < lower) drawn = corvane_rand() % upper + 1;
  return drawn;
}

// One axis: no draw for a zero maximum, mirrored bounds for a negative one.
float ReplayAxis(int maximum, int minimum) {
  // Must return before drawing: one number too many would shift everything replayed after it.
  if (maximum == 0) return 0.0f;
  // Bounds of -20 and -15 are drawn as 15 to 20 and negated, giving -2.0 to -1.5. INT_MIN cannot
  // be passed, as it has no positive counterpart.
  if (maximum < 0) return -Tenths(ReplayDraw(-minimum, -maximum));
  return Tenths(ReplayDraw(minimum, maximum));
}

// The particle spawned by configuring an emitter of one particle.
Particle& SpawnOne(const Settings& s, Particles& e) {
  // Works on a copy, so the caller can still compare against its own settings. Configuring spawns
  // the one particle and so uses up exactly one seed.
  Settings one = s;
  one.particleCount = 1;
  ConfigureQuietly(one, e);
  return *e.head;
}

TEST_F(ParticleTest, InitialiseSeedsOnceThenDrawsVelocitiesLifeAndSize) {
  Particles e;
  Settings s;
  s.alpha = 77;
  const Particle& p = SpawnOne(s, e);
  // Marks how far the spawn advanced the generator, so it must be drawn before the test seeds
  // again. Equality with the number that follows the replay shows that the spawn used four draws.
  const int nextAfterSpawn = corvane_rand();

  corvane_srand(1);  // the first spawn of a run takes seed 1
  // The lower bounds here accept any number from 1 up, so one draw per value is enough. The order
  // of velocity x, velocity y, life and size is part of what is tested.
  const int vx = corvane_rand() % 20 + 1;
  const int vy = corvane_rand() % 15 + 1;
  const int life = corvane_rand() % 100 + 1;
  const int size = corvane_rand() % 10 + 1;
  const int following = corvane_rand();

  EXPECT_EQ(p.vx, Tenths(vx));
  EXPECT_EQ(p.vy, Tenths(vy));
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.lifeSpan, life);
  EXPECT_EQ(p.width, size);
  EXPECT_EQ(p.height, size);
  EXPECT_EQ(nextAfterSpawn, following) << "the spawn drew more or fewer numbers than expected";
  EXPECT_EQ(p.x, 11.0f);
  EXPECT_EQ(p.y, 22.0f);
  EXPECT_EQ(p.z, 0.0f);
  EXPECT_EQ(p.colorR, 255.0f);
  EXPECT_EQ(p.colorG, 0.0f);
  EXPECT_EQ(p.colorB, 40.0f);
  EXPECT_EQ(p.alpha, 77);
  EXPECT_FALSE(p.active);
}

// The range covers vx only. The y bounds keep a second draw going after x, so that a wrong number
// of x draws shows up in vy and in the life.
struct AxisCase {
  const char* what;
  myCorvane::particleVelocity maxVelocity, minVelocity;
  float lowest, highest;  // range of vx
};

class VelocityTest : public ParticleTest, public testing::WithParamInterface<AxisCase> {};

TEST_P(VelocityTest, FollowsTheBoundsAndRestoresThem) {
  const AxisCase c = GetParam();
  Particles e;
  Settings s;
  s.maxVelocity = c.maxVelocity;
  s.minVelocity = c.minVelocity;
  const Particle& p = SpawnOne(s, e);

  corvane_srand(1);
  // The x axis has to be replayed before y, and both before the life, because all three take their
  // numbers from one sequence.
  const float vx = ReplayAxis(c.maxVelocity.x, c.minVelocity.x);
  const float vy = ReplayAxis(c.maxVelocity.y, c.minVelocity.y);
  const int life = ReplayDraw(s.minLife, s.maxLife);
  EXPECT_EQ(p.vx, vx) << c.what;
  EXPECT_EQ(p.vy, vy) << c.what;
  EXPECT_EQ(p.life, life) << c.what << ": the velocity draws used the wrong numbers";
  EXPECT_GE(p.vx, c.lowest) << c.what;
  EXPECT_LE(p.vx, c.highest) << c.what;
  // Negative bounds are mirrored for the draw, but the emitter has to show its original signs
  // afterwards, since a re-spawn reads the same fields again.
  EXPECT_EQ(e.maxVelocity.x, c.maxVelocity.x) << c.what;
  EXPECT_EQ(e.minVelocity.x, c.minVelocity.x) << c.what;
  EXPECT_EQ(e.maxVelocity.y, c.maxVelocity.y) << c.what;
  EXPECT_EQ(e.minVelocity.y, c.minVelocity.y) << c.what;
}

// A minimum of -5 under a maximum of 20 counts as below 1, so nothing is drawn and vx is 0. Equal
// bounds redraw until the one allowed number comes: 7 gives 0.7.
INSTANTIATE_TEST_SUITE_P(
    Table, VelocityTest,
    testing::Values(AxisCase{"positive bounds", {20, 15}, {15, 10}, 1.5f, 2.0f},
                    AxisCase{"zero maximum draws nothing", {0, 15}, {9, 1}, 0.0f, 0.0f},
                    AxisCase{"zero minimum draws nothing", {20, 15}, {0, 1}, 0.0f, 0.0f},
                    AxisCase{"minimum of the other sign", {20, 15}, {-5, 1}, 0.0f, 0.0f},
                    AxisCase{"negative bounds", {-20, 15}, {-15, 1}, -2.0f, -1.5f},
                    AxisCase{"negative x, negative y", {-20, -15}, {-15, -10}, -2.0f, -1.5f},
                    AxisCase{"equal bounds", {7, 15}, {7, 1}, 0.7f, 0.7f},
                    AxisCase{"equal negative bounds", {-3, 15}, {-3, 1}, -0.3f, -0.3f}));

// Each axis takes its sign from its own bounds: x lies between -2.0 and -1.5, y between 1.0 and
// 1.5.
TEST_F(ParticleTest, NegativeXAndPositiveYGiveOppositeSigns) {
  Particles e;
  Settings s;
  s.maxVelocity = {-20, 15};
  s.minVelocity = {-15, 10};
  const Particle& p = SpawnOne(s, e);
  EXPECT_LT(p.vx, 0.0f);
  EXPECT_GT(p.vy, 0.0f);
}

TEST_F(ParticleTest, LifeBelowOneAndSizeOneDrawAsStated) {
  Particles e;
  Settings s;
  // The lower bound of 0 is met before any draw, so the life stays 0 and the size takes the number
  // right after the velocities.
  s.minLife = 0;
  s.maxSize = 1;
  const Particle& p = SpawnOne(s, e);
  const int nextAfterSpawn = corvane_rand();

  corvane_srand(1);
  corvane_rand();  // vx
  corvane_rand();  // vy
  corvane_rand();  // the size: no life draw comes before it, and a size of 1 still takes one
  const int following = corvane_rand();
  EXPECT_EQ(p.life, 0);
  EXPECT_EQ(p.lifeSpan, 0);
  EXPECT_EQ(p.width, 1);
  EXPECT_EQ(p.height, 1);
  EXPECT_EQ(nextAfterSpawn, following) << "expected no life draw and one size draw";
}

TEST_F(ParticleTest, InitialiseClearsActiveOnlyInMode10) {
  Particles e;
  Particle& p = SpawnOne(Settings{}, e);
  // initialise works on the current particle, so that has to be set first. The flag is raised by
  // hand so that clearing it can be seen.
  e.current = &p;
  p.active = true;
  initialise(e, 9);
  EXPECT_TRUE(p.active);
  initialise(e, 10);
  EXPECT_FALSE(p.active);
}

TEST_F(ParticleTest, ResetMainCodeDrawsLifeBeforeReseedingAndKeepsSize) {
  Particles e;
  Settings s;
  s.alpha = 180;
  Particle& p = SpawnOne(s, e);  // seed 1
  e.current = &p;
  p.active = true;
  // Spoils the fields as a finished life would leave them. Position, colour and alpha must return
  // to their birth values, while the size of 6 must survive.
  p.width = p.height = 6;
  p.x = p.y = 300.0f;
  p.colorR = p.colorG = p.colorB = 3.0f;
  p.alpha = -2;

  // Seeding the generator directly does not touch the spawn counter. It gives the life draw a
  // known state, which matters because that draw comes before the re-spawn sets its own seed.
  corvane_srand(777);  // whatever state the previous spawn left behind
  resetMainCode(e);
  const int nextAfterSpawn = corvane_rand();

  corvane_srand(777);
  const int life = ReplayDraw(s.minLife, s.maxLife);
  // The first spawn took seed 1, so this one takes 2. The reseed lies between life and velocity.
  // Placed before the life draw it would give a life from seed 2, not from 777.
  corvane_srand(2);
  const float vx = ReplayAxis(s.maxVelocity.x, s.minVelocity.x);
  const float vy = ReplayAxis(s.maxVelocity.y, s.minVelocity.y);
  const int following = corvane_rand();

  EXPECT_EQ(::seed, 2);
  EXPECT_EQ(p.life, life);
  EXPECT_EQ(p.lifeSpan, life);
  EXPECT_EQ(p.vx, vx);
  EXPECT_EQ(p.vy, vy);
  EXPECT_EQ(nextAfterSpawn, following) << "the velocity draws are the last ones";
  EXPECT_EQ(p.x, 11.0f);
  EXPECT_EQ(p.y, 22.0f);
  EXPECT_EQ(p.colorR, 255.0f);
  EXPECT_EQ(p.colorB, 40.0f);
  EXPECT_EQ(p.alpha, 180);
  EXPECT_EQ(p.width, 6);
  EXPECT_EQ(p.height, 6);
  EXPECT_TRUE(p.active);
}

TEST_F(ParticleTest, ResetRespawnsOnlyForType8) {
  Particles e;
  Particle& p = SpawnOne(Settings{}, e);
  e.current = &p;
  p.x = 300.0f;
  reset(e, 7);
  EXPECT_EQ(p.x, 300.0f);
  // An unchanged counter shows that type 7 did not spawn at all, rather than spawning and keeping
  // the position.
  EXPECT_EQ(::seed, 1);
  reset(e, 8);
  EXPECT_EQ(p.x, 11.0f);
  EXPECT_EQ(::seed, 2);
}

TEST_F(ParticleTest, SeedCountsSpawnsOverAllEmitters) {
  Particles first, second;
  Settings s;
  s.particleCount = 3;
  ConfigureQuietly(s, first);  // seeds 1, 2, 3
  s.particleCount = 2;
  ConfigureQuietly(s, second);  // seeds 4, 5
  // resetMainCode re-spawns the current particle, so the head is made current and its vx can be
  // checked against seed 6.
  first.current = first.head;
  resetMainCode(first);  // seed 6
  EXPECT_EQ(::seed, 6);

  // Both kinds of spawn draw vx first after seeding, so the seed alone is enough to recreate it.
  corvane_srand(4);
  EXPECT_EQ(second.head->vx, ReplayAxis(s.maxVelocity.x, s.minVelocity.x));
  corvane_srand(6);
  EXPECT_EQ(first.head->vx, ReplayAxis(s.maxVelocity.x, s.minVelocity.x));
}

TEST_F(ParticleTest, SeedWrapsFromTheLargestIntToTheSmallest) {
  ::seed = INT_MAX;
  Particles e;
  Settings s;
  s.particleCount = 2;
  ConfigureQuietly(s, e);
  // The first particle takes INT_MAX + 1 wrapped to INT_MIN, the second INT_MIN + 1. Signed
  // overflow is undefined in C++, so the counter cannot depend on a plain increment here.
  EXPECT_EQ(::seed, INT_MIN + 1);

  // The conversion to unsigned is well defined and gives 2147483648 for INT_MIN.
  corvane_srand(static_cast<unsigned>(INT_MIN));
  EXPECT_EQ(e.head->vx, ReplayAxis(s.maxVelocity.x, s.minVelocity.x));
  corvane_srand(static_cast<unsigned>(INT_MIN + 1));
  EXPECT_EQ(e.head->next->vx, ReplayAxis(s.maxVelocity.x, s.minVelocity.x));
}

// Settings that the spawn cannot draw from as they stand: each must end, with
// the result that the README states, and leave the stored bounds as they were.
struct OutOfLimitsCase {
  const char* what;
  Settings settings;
  int life, width;
  float vx;
};

// Motionless unless the case says otherwise, so each case shows one draw.
Settings With(void (*change)(Settings&)) {
  // Zero maxima stop both velocity draws. The change is applied last, so a case can still set its
  // own velocity. Lambdas passed here must capture nothing, as they convert to a plain function
  // pointer.
  Settings s;
  s.maxVelocity = {0, 0};
  change(s);
  return s;
}

class OutOfLimitsTest : public ParticleTest, public testing::WithParamInterface<OutOfLimitsCase> {};

TEST_P(OutOfLimitsTest, SpawnEndsWithTheNarrowedResult) {
  const OutOfLimitsCase& c = GetParam();
  Particles e;
  // Returning from this call is part of the test, since redrawing towards a lower bound above the
  // upper one would loop for ever.
  const Particle& p = SpawnOne(c.settings, e);
  EXPECT_EQ(p.life, c.life) << c.what;
  EXPECT_EQ(p.width, c.width) << c.what;
  EXPECT_EQ(p.vx, c.vx) << c.what;
  // The limits are narrowed for the draw only, and the emitter keeps what was configured.
  EXPECT_EQ(e.maxVelocity.x, c.settings.maxVelocity.x) << c.what;
  EXPECT_EQ(e.minVelocity.x, c.settings.minVelocity.x) << c.what;
}

// A minimum above its maximum is narrowed to it, so lives 9 and 5 give 5. Negative lives give 0
// and sizes below 1 give 1. With both lives at INT_MAX only about one draw in two billion would
// fit, so the search has to be cut short.
INSTANTIATE_TEST_SUITE_P(
    Table, OutOfLimitsTest,
    testing::Values(
        OutOfLimitsCase{"shortest life above longest",
                        With([](Settings& s) { s.maxLife = 5, s.minLife = 9, s.maxSize = 1; }), 5,
                        1, 0.0f},
        OutOfLimitsCase{"longest life 0", With([](Settings& s) { s.maxLife = 0, s.maxSize = 1; }),
                        0, 1, 0.0f},
        OutOfLimitsCase{"negative lives",
                        With([](Settings& s) { s.maxLife = -4, s.minLife = -9, s.maxSize = 1; }), 0,
                        1, 0.0f},
        OutOfLimitsCase{"size 0",
                        With([](Settings& s) { s.minLife = s.maxLife = 1, s.maxSize = 0; }), 1, 1,
                        0.0f},
        OutOfLimitsCase{"negative size",
                        With([](Settings& s) { s.minLife = s.maxLife = 1, s.maxSize = -3; }), 1, 1,
                        0.0f},
        OutOfLimitsCase{"minimum above a positive maximum", With([](Settings& s) {
                          // The minimum of 30 comes down to 10, which leaves one possible number:
                          // 10 / 10 = 1.0.
                          s.minLife = s.maxLife = 1, s.maxSize = 1;
                          s.maxVelocity.x = 10, s.minVelocity.x = 30;
                        }),
                        1, 1, 1.0f},
        OutOfLimitsCase{"minimum below a negative maximum", With([](Settings& s) {
                          // The same narrowing after mirroring: 10 and 30 give 10, and the sign
                          // returns as -1.0.
                          s.minLife = s.maxLife = 1, s.maxSize = 1;
                          s.maxVelocity.x = -10, s.minVelocity.x = -30;
                        }),
                        1, 1, -1.0f},
        OutOfLimitsCase{"a range a billionth of its bound",
                        With([](Settings& s) { s.minLife = s.maxLife = INT_MAX, s.maxSize = 1; }),
                        INT_MAX, 1, 0.0f},
        OutOfLimitsCase{"smallest int as both bounds", With([](Settings& s) {
                          s.minLife = s.maxLife = 1, s.maxSize = 1;
                          // Negating INT_MIN overflows an int, so this bound cannot be mirrored
                          // like the others. The expected result is no motion.
                          s.maxVelocity.x = s.minVelocity.x = INT_MIN;
                        }),
                        1, 1, 0.0f}));

}  // namespace
