// The frame step: release timing, the one-frame advance of a particle (motion,
// drag, colour, fade, re-spawn) and the GL calls that draw a particle, recorded
// by the GL double linked into this binary.
#include <GL/gl.h>

#include <cmath>

#include "alloc_counter.h"
#include "gl_recorder.h"
#include "emitter_settings.h"

using myCorvane::DeleteParticle;
using myCorvane::DrawParticle;
using myCorvane::GenerateParticle;
using myCorvane::UpdateParticle;

namespace {

// Clears the recorder after the base set-up, so the GL calls a test sees are its own. The texture
// name is a variable because GenerateParticle and DrawParticle take it by reference.
class FrameTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    ClearGlCalls();
  }
  unsigned int texture = 5;
};

int ActiveCount(const Particles& e) {
  int count = 0;
  for (Particle* p : ListOf(e)) count += p->active ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------
// Release timing
// ---------------------------------------------------------------------------

struct ReleaseCase {
  int maxLife, particleCount;  // minLife 1, so the interval is maxLife / count
  int interval;
};

// Instances vary only the longest life and the particle count. The release interval follows from
// these two, and the test predicts the state after each call from the interval alone.
class ReleaseTest : public FrameTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseTest, ReleasesOneParticleEveryIntervalUntilFull) {
  const ReleaseCase c = GetParam();
  Particles e;
  Settings s;
  s.maxLife = c.maxLife;
  s.particleCount = c.particleCount;
  ConfigureQuietly(s, e);
  ASSERT_EQ(e.emitInterval, float(c.interval));
  const std::vector<Particle*> list = ListOf(e);

  // Runs two intervals past the last release. For {12, 4, 3} that is 18 calls: the fourth particle
  // leaves in call 12, and calls 13 to 18 must neither release another nor move the counter.
  const int calls = c.interval * (c.particleCount + 2);
  for (int call = 1; call <= calls; ++call) {
    // Has to be read before the call: a particle released by GenerateParticle is not drawn in that
    // same call, so the translations recorded there match the old count.
    const int releasedBefore = ActiveCount(e);
    ClearGlCalls();
    ASSERT_EQ(GenerateParticle(texture, e), 0);

    // Whole-number division gives the releases so far. With interval 3, call 7 has released 7 / 3
    // = 2 particles, and the cap holds the result at the particle count.
    const int released = std::min(call / c.interval, c.particleCount);
    ASSERT_EQ(ActiveCount(e), released) << "after call " << call;
    // While particles remain, the counter restarts at each release: interval 3 and call 7 leave it
    // at 1. From the last release on it rests at 0.
    const int counter = released < c.particleCount ? call % c.interval : 0;
    ASSERT_EQ(e.emitCounter, counter) << "after call " << call;
    // Only the particles released in earlier calls are drawn.
    ASSERT_EQ(GlCallsNamed("glTranslatef").size(), size_t(releasedBefore)) << "call " << call;
    if (released > releasedBefore) {
      // Particles are released in list order, so the newest one is at index released - 1. It must
      // still be at the origin (11, 22), because its first motion belongs to the next call.
      const Particle& fresh = *list[released - 1];
      EXPECT_EQ(e.current, &fresh);
      EXPECT_EQ(fresh.x, 11.0f) << "a particle released in call " << call << " was moved";
      EXPECT_EQ(fresh.y, 22.0f) << "a particle released in call " << call << " was moved";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseTest,
                         testing::Values(ReleaseCase{100, 4, 25},  // interval 25: counts up
                                         ReleaseCase{4, 4, 1},     // one per frame
                                         ReleaseCase{12, 4, 3},    // calls 3, 6, 9, 12
                                         ReleaseCase{2, 1, 2}));   // a single particle

TEST_F(FrameTest, DeletedListIsLeftAlone) {
  Particles e;
  ConfigureQuietly(Settings{}, e);
  DeleteParticle(e);
  Particle elsewhere{};
  // Marker values: a pointer outside the list and a counter of 7 would show a write made before
  // the empty list was noticed. The return value 1 reports that there was nothing to do.
  e.current = &elsewhere;
  e.emitCounter = 7;
  EXPECT_EQ(GenerateParticle(texture, e), 1);
  EXPECT_EQ(e.current, &elsewhere);
  EXPECT_EQ(e.emitCounter, 7);
  EXPECT_TRUE(GlCalls().empty());
}

// ---------------------------------------------------------------------------
// One particle through its life
// ---------------------------------------------------------------------------

// An emitter of one particle with a life of exactly `life` frames, released.
Particle& LiveParticle(Particles& e, Settings s, int life) {
  s.particleCount = 1;
  // Equal bounds leave one possible life, because the spawn redraws until the lower bound is
  // reached. The settings come by value, so the caller's copy keeps its own count and lives.
  s.minLife = s.maxLife = life;
  ConfigureQuietly(s, e);
  // Releases the particle by hand instead of waiting out an emit interval, and makes it current
  // because UpdateParticle and DrawParticle work on e.current. The returned reference points into
  // the emitter's list and is valid only while that list exists.
  e.head->active = true;
  e.current = e.head;
  return *e.head;
}

struct ColorCase {
  int life;
  myCorvane::particleColor range;
};

class ColorTest : public FrameTest, public testing::WithParamInterface<ColorCase> {};

TEST_P(ColorTest, ReachesTheEndColourInExactlyLifeSteps) {
  const ColorCase c = GetParam();
  Particles e;
  Settings s;
  s.red = c.range;
  // Green runs the red range backwards, so each case checks a rising and a falling channel at
  // once.
  s.green = {c.range.end, c.range.start};
  s.blue = {90, 90};
  Particle& p = LiveParticle(e, s, c.life);

  // Stops one step short of the end. For 255 to 0 in 97 steps about 2.6 is still left, well over
  // the half unit tested below. With a life of 1 the loop does not run and the whole distance of
  // 10 remains.
  for (int update = 1; update < c.life; ++update) UpdateParticle(e);
  EXPECT_GT(std::fabs(p.colorR - c.range.end), 0.5f) << "arrived before update " << c.life;
  UpdateParticle(e);
  EXPECT_NEAR(p.colorR, c.range.end, 0.001) << "life " << c.life;
  EXPECT_NEAR(p.colorG, c.range.start, 0.001) << "life " << c.life;
  EXPECT_EQ(p.colorB, 90.0f) << "a channel whose start is its end never changes";
  // Copied by value, since p refers to the live particle and the next update could change it.
  const float red = p.colorR;
  UpdateParticle(e);
  EXPECT_EQ(p.colorR, red) << "the colour holds once the life is spent";
}

INSTANTIATE_TEST_SUITE_P(Table, ColorTest,
                         testing::Values(ColorCase{80, {255, 0}}, ColorCase{97, {255, 0}},
                                         ColorCase{100, {255, 0}}, ColorCase{100, {37, 200}},
                                         ColorCase{83, {0, 255}}, ColorCase{1, {10, 20}}));

TEST_F(FrameTest, ColorStepKeepsItsQuotientInDoublePrecision) {
  // Over 100 steps of -2.55 the double quotient carries the channel a hair
  // below 0; summing the quotient rounded to float would not.
  Particles e;
  Settings s;
  s.red = {255, 0};
  Particle& p = LiveParticle(e, s, 100);
  for (int update = 0; update < 100; ++update) UpdateParticle(e);
  EXPECT_LT(p.colorR, 0.0f);
  EXPECT_GT(p.colorR, -0.001f);
}

// The update that spends the life already fades by 5, and the particle re-spawns once alpha is 0
// or less. Life 90 and alpha 255 need 51 steps, in updates 90 to 140. Alpha 5, 0 or -7 needs one
// step, so update 90 re-spawns.
struct FadeCase {
  int life, birthAlpha;
  int respawnUpdate;
};

class FadeTest : public FrameTest, public testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, FadesByFiveAndRespawnsAtTheOriginInTheSameFrame) {
  const FadeCase c = GetParam();
  Particles e;
  Settings s;
  s.alpha = c.birthAlpha;
  // With a lower bound of 5 a new particle moves at least 0.5 per frame in x, so finding x at
  // exactly 11 means that it has just been re-spawned.
  s.minVelocity = {5, 5};
  Particle& p = LiveParticle(e, s, c.life);

  for (int update = 1; update < c.respawnUpdate; ++update) {
    GenerateParticle(texture, e);
    ASSERT_NE(p.x, 11.0f) << "re-spawned early, in update " << update;
    // Checks that fading starts in the update that spends the life, not in the one after. Cases
    // that re-spawn in that very update never get here, and neither does life 0, since updates
    // count from 1.
    if (update == c.life) {
      EXPECT_EQ(p.alpha, c.birthAlpha - 5);
    }
  }
  // Leaves only the re-spawning frame in the recorder. One translation to the origin then shows
  // that the particle is drawn in that frame, after its re-spawn and before it moves again.
  ClearGlCalls();
  GenerateParticle(texture, e);
  EXPECT_EQ(p.x, 11.0f) << "not re-spawned in update " << c.respawnUpdate;
  EXPECT_EQ(p.y, 22.0f);
  EXPECT_EQ(p.life, c.life);
  EXPECT_EQ(p.alpha, c.birthAlpha);
  EXPECT_TRUE(p.active);
  const std::vector<GlCall> drawn = GlCallsNamed("glTranslatef");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (GlCall{"glTranslatef", {11, 22, 0}}));
  // The particle keeps a negative birth alpha as it is, but the drawn byte is clamped: -7 is
  // stored and 0 is sent to GL.
  EXPECT_EQ(GlCallsNamed("glColor4ub")[0],
            (GlCall{"glColor4ub", {255, 0, 40, double(std::max(0, c.birthAlpha))}}));
}

INSTANTIATE_TEST_SUITE_P(Table, FadeTest,
                         testing::Values(FadeCase{90, 255, 140},  // update L + 50
                                         FadeCase{90, 254, 140},  // 51 fade steps as well, to -1
                                         FadeCase{90, 5, 90},
                                         FadeCase{90, 0, 90},  // first fading update
                                         FadeCase{90, -7, 90}, FadeCase{1, 255, 51},
                                         FadeCase{0, 255, 51}));  // born fading

TEST_F(FrameTest, LifeCountsOnBelowZeroWhileFading) {
  Particles e;
  Particle& p = LiveParticle(e, Settings{}, 30);
  // Updates 30 to 79 fade, which makes 50 steps: 255 - 250 = 5. Life drops by one in each of the
  // 79 updates, from 30 to -49. One more update would bring alpha to 0 and re-spawn the particle.
  for (int update = 0; update < 79; ++update) UpdateParticle(e);
  EXPECT_EQ(p.life, -49);
  EXPECT_EQ(p.alpha, 5);
}

struct DragCase {
  float drag, vx;
  std::vector<float> expected;  // vx after each update
};

TEST_F(FrameTest, DragTakesVxTowardsZeroWithBothTestsInTurn) {
  // A positive vx loses the drag, then a negative vx gains it, and the second test sees the result
  // of the first. So 0.125 goes to -0.125 and back to 0.125 in one update and never settles, while
  // multiples of the drag end at 0. The values are exact in binary, which allows comparison by
  // equality.
  const DragCase cases[] = {
      {0.25f, 1.0f, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f}},
      {0.25f, 0.125f, {0.125f, 0.125f, 0.125f}},
      {0.25f, -0.125f, {0.125f, 0.125f, 0.125f}},
      {0.25f, -1.0f, {-0.75f, -0.5f, -0.25f, 0.0f, 0.0f}},
      {0.0f, -1.5f, {-1.5f, -1.5f}},
  };
  for (const DragCase& c : cases) {
    Particles e;
    Particle& p = LiveParticle(e, Settings{}, 100);
    e.drag = c.drag;
    p.vx = c.vx;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // The position before the update gives the distance moved. In the first case it moves by 1.0
      // while vx drops to 0.75, so motion has to come before drag.
      const float x = p.x;
      UpdateParticle(e);
      EXPECT_EQ(p.vx, c.expected[i])
          << "drag " << c.drag << ", vx " << c.vx << ", update " << i + 1;
      EXPECT_EQ(p.x - x, i == 0 ? c.vx : c.expected[i - 1]) << "moved by the old velocity";
    }
  }
}

TEST_F(FrameTest, GravityShiftsThePositionNotTheVelocity) {
  Particles e;
  Settings s;
  s.gravity = -0.5f;
  // A zero maximum gives no velocity, so all motion here comes from gravity. Each update subtracts
  // -0.5 from y, a steady 0.5 per frame: y is 24 after four updates. Gravity added to the velocity
  // would make the steps grow.
  s.maxVelocity = {0, 0};
  Particle& p = LiveParticle(e, s, 100);
  for (int update = 1; update <= 100; ++update) {
    UpdateParticle(e);
    ASSERT_EQ(p.y, 22.0f + 0.5f * update) << "update " << update;
  }
  EXPECT_EQ(p.vy, 0.0f);
  EXPECT_EQ(p.z, 0.0f);
}

TEST_F(FrameTest, FramesOfAFullEmitterTouchNoHeap) {
  Particles e;
  Settings s;
  s.particleCount = 125;
  s.minLife = 80;
  ConfigureQuietly(s, e);
  // The recorder stores names and argument vectors, which use the heap themselves, so it is off
  // while counting. It is switched on again afterwards because later tests read the recorded
  // calls.
  SetGlRecording(false);
  StartCountingHeap();
  // Lives of 80 to 100 frames plus about 50 of fading fit several times into 600 frames, so the
  // count covers releases, fading and re-spawns.
  for (int frame = 0; frame < 600; ++frame) GenerateParticle(texture, e);
  const HeapCounts counts = StopCountingHeap();
  SetGlRecording(true);
  EXPECT_EQ(ActiveCount(e), 125);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

TEST_F(FrameTest, DrawParticleMakesTheQuadCallsInOrder) {
  Particles e;
  Particle p{};
  p.x = 10.5f;
  p.y = 20.25f;
  p.z = 0.0f;
  p.width = p.height = 5;
  p.colorR = 254.9f;
  p.colorG = 0.5f;
  p.colorB = 128.0f;
  p.alpha = 200;
  e.current = &p;
  unsigned int name = 7;

  EXPECT_EQ(DrawParticle(name, e), 0);
  // The bind sits between push and pop, so the caller's texture comes back. The translation is
  // undone by loading the identity, which means that no model-view transform of the caller
  // survives a draw. Size 5 gives corners at 2, and colours lose their fraction: 254.9 becomes
  // 254.
  const std::vector<GlCall> expected = {
      {"glPushAttrib", {GL_TEXTURE_BIT}},
      {"glBindTexture", {GL_TEXTURE_2D, 7}},
      {"glTranslatef", {10.5, 20.25, 0}},
      {"glColor4ub", {254, 0, 128, 200}},
      {"glBegin", {GL_TRIANGLE_STRIP}},
      {"glTexCoord2f", {0, 0}},
      {"glVertex2f", {-2, -2}},
      {"glTexCoord2f", {0, 1}},
      {"glVertex2f", {-2, 2}},
      {"glTexCoord2f", {1, 0}},
      {"glVertex2f", {2, -2}},
      {"glTexCoord2f", {1, 1}},
      {"glVertex2f", {2, 2}},
      {"glEnd", {}},
      {"glLoadIdentity", {}},
      {"glPopAttrib", {}},
  };
  EXPECT_EQ(GlCalls(), expected);

  // The name is read through the reference at every call; the particle is untouched.
  ClearGlCalls();
  name = 9;
  DrawParticle(name, e);
  EXPECT_EQ(GlCallsNamed("glBindTexture")[0], (GlCall{"glBindTexture", {GL_TEXTURE_2D, 9}}));
  EXPECT_EQ(p.colorR, 254.9f);
}

TEST_F(FrameTest, DrawParticleHalvesSizesToWholePixels) {
  // Whole-number halving: 9 gives 4, and 1 gives 0, where all four corners fall on one point. The
  // fourth vertex is the corner with both offsets positive.
  for (auto [width, half] : {std::pair{1, 0.0}, {2, 1.0}, {10, 5.0}, {9, 4.0}}) {
    Particles e;
    Particle p{};
    p.width = p.height = width;
    e.current = &p;
    ClearGlCalls();
    DrawParticle(texture, e);
    EXPECT_EQ(GlCallsNamed("glVertex2f")[3], (GlCall{"glVertex2f", {half, half}})) << width;
  }
}

TEST_F(FrameTest, DrawParticleClampsChannelsIntoBytes) {
  struct ChannelCase {
    float channel;
    int alpha;
    double byte, alphaByte;
  };
  // Fractions are cut, not rounded: 254.9 gives 254. Values have to be brought into range before
  // the conversion, because converting an out-of-range float to an integer type is undefined in
  // C++. NaN needs a case of its own, as it fails every ordered comparison.
  const ChannelCase cases[] = {
      {254.9f, 255, 254, 255},    {128.7f, 128, 128, 128}, {-0.0001f, 0, 0, 0},
      {255.0001f, 300, 255, 255}, {1e9f, -3, 255, 0},      {NAN, -255, 0, 0},
  };
  for (const ChannelCase& c : cases) {
    Particles e;
    Particle p{};
    p.colorR = p.colorG = p.colorB = c.channel;
    p.alpha = c.alpha;
    e.current = &p;
    ClearGlCalls();
    DrawParticle(texture, e);
    EXPECT_EQ(GlCallsNamed("glColor4ub")[0],
              (GlCall{"glColor4ub", {c.byte, c.byte, c.byte, c.alphaByte}}))
        << "channel " << c.channel << ", alpha " << c.alpha;
  }
}

}  // namespace
