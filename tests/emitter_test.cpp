// The emitter record and its particle list: configuration, the release interval,
// deleting and rebuilding the list, and the line that an allocation writes.
#include <climits>

#include "emitter_settings.h"

using myCorvane::DeleteParticle;
using myCorvane::ReInitParticle;

namespace {

// Compared with the whole captured output, so an additional line or a missing newline fails the
// tests too.
const std::string kAllocationLine = "Memory allocation finished.\n";

// These zeros are what a later ReInitParticle on an unconfigured emitter works from: a count of 0
// gives it nothing to spawn.
TEST_F(ParticleTest, NewEmitterIsAllZeroWithoutParticles) {
  Particles e;
  EXPECT_EQ(e.maxLife, 0);
  EXPECT_EQ(e.particleCount, 0);
  EXPECT_EQ(e.gravity, 0.0f);
  EXPECT_EQ(e.redRange.start, 0);
  EXPECT_EQ(e.maxVelocity.x, 0);
  EXPECT_EQ(e.emitOrigin.z, 0);
  EXPECT_EQ(e.emitInterval, 0.0f);
  EXPECT_EQ(e.emitCounter, 0);
  EXPECT_EQ(e.head, nullptr);
  EXPECT_EQ(e.current, nullptr);
  EXPECT_EQ(e.newest, nullptr);
}

// The expected value is a float like the record's field. 3221225470 has no exact float, so the
// literal and the stored interval both round to 3221225472 and still compare equal.
struct IntervalCase {
  int maxLife, minLife, particleCount;
  float expected;
};

// ParticleTest is already a test fixture, so only the parameter interface is added: TestWithParam
// would bring in a second testing::Test base.
class EmitIntervalTest : public ParticleTest, public testing::WithParamInterface<IntervalCase> {};

TEST_P(EmitIntervalTest, IsTheWholeQuotientAndAtLeastOne) {
  const IntervalCase c = GetParam();
  Particles e;
  Settings s;
  s.maxLife = c.maxLife;
  s.minLife = c.minLife;
  s.particleCount = c.particleCount;
  ConfigureQuietly(s, e);
  EXPECT_EQ(e.emitInterval, c.expected)
      << "maxLife " << c.maxLife << ", minLife " << c.minLife << ", count " << c.particleCount;
}

// The expected values follow maxLife + minLife / 2, divided by the count, with each division
// truncated towards zero and a result below 1 raised to 1. The first row gives 100 + 40 = 140, and
// 140 / 125 = 1. The two INT rows need arithmetic wider than int: 2147483647 + 1073741823 =
// 3221225470, and INT_MIN / -1 is one more than INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, EmitIntervalTest,
    testing::Values(IntervalCase{100, 80, 125, 1.0f},  // every emitter of the demo
                    IntervalCase{100, 80, 50, 2.0f},   // 140 / 50 truncated, not 2.8
                    IntervalCase{10, -5, 2, 4.0f},     // -5 / 2 is -2, not -3
                    IntervalCase{10, 2, 3, 3.0f}, IntervalCase{10, 2, 400, 1.0f},  // quotient 0
                    IntervalCase{10, 2, -3, 1.0f},  // negative quotient
                    IntervalCase{10, 2, 0, 1.0f},   // no quotient at all: no division
                    IntervalCase{INT_MAX, INT_MAX, 1, 3221225470.0f},  // no overflow
                    IntervalCase{INT_MIN, 0, -1, 2147483648.0f}));

TEST_F(ParticleTest, DragIsStoredInPixelsPerFrame) {
  // The first pair fixes the element type, which lets the others be plain braces. The comparison
  // is exact, so the conversion must yield the very float that the literal denotes.
  for (auto [thousandths, expected] : {std::pair{10, 0.01f}, {0, 0.0f}, {-10, -0.01f}}) {
    Particles e;
    Settings s;
    s.drag = thousandths;
    ConfigureQuietly(s, e);
    EXPECT_EQ(e.drag, expected) << "drag argument " << thousandths;
  }
}

TEST_F(ParticleTest, InitParticleStoresSettingsAndBuildsAnInactiveList) {
  Particles e;
  Settings s;
  s.particleCount = 5;
  s.gravity = -0.5f;
  s.maxSize = 7;
  s.alpha = 200;
  testing::internal::CaptureStdout();
  // 0 means that the call went through the allocation; on an emitter that already has a list the
  // result is 1.
  EXPECT_EQ(Configure(s, e), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kAllocationLine);

  EXPECT_EQ(e.maxLife, 100);
  EXPECT_EQ(e.minLife, 1);
  EXPECT_EQ(e.particleCount, 5);
  EXPECT_EQ(e.gravity, -0.5f);
  EXPECT_EQ(e.maxSize, 7);
  EXPECT_EQ(e.emitOrigin.x, 11);
  EXPECT_EQ(e.emitOrigin.y, 22);
  EXPECT_EQ(e.blueRange.start, 40);
  EXPECT_EQ(e.blueRange.end, 200);
  EXPECT_EQ(e.alpha, 200);
  EXPECT_EQ(e.maxVelocity.x, 20);
  EXPECT_EQ(e.minVelocity.y, 1);
  EXPECT_EQ(e.emitCounter, 0);

  const std::vector<Particle*> list = ListOf(e);
  ASSERT_EQ(list.size(), 5u);
  // A first configuration leaves the cursor on the last particle, unlike a rebuild through
  // ReInitParticle, which leaves it null after a deletion.
  EXPECT_EQ(e.current, list.back());
  EXPECT_EQ(e.newest, list.back());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_FALSE(list[i]->active) << "particle " << i;
    // Particles get their position and alpha from the settings when the list is built, while they
    // are still inactive.
    EXPECT_EQ(list[i]->x, 11.0f) << "particle " << i;
    EXPECT_EQ(list[i]->alpha, 200) << "particle " << i;
  }
  // Spawned in list order: the n-th particle took the n-th seed.
  EXPECT_EQ(::seed, 5);
}

TEST_F(ParticleTest, InitParticleOnAListReplacesSettingsOnly) {
  Particles e;
  Settings s;
  ConfigureQuietly(s, e);
  const std::vector<Particle*> before = ListOf(e);
  // New particles are inactive, so this flag would be lost if the list were rebuilt or its head
  // spawned again. The copy below is taken after it is set.
  e.head->active = true;
  const Particle firstBefore = *e.head;
  Particle* const cursor = e.current;

  Settings changed = s;
  changed.maxLife = 40;
  changed.minLife = 0;
  changed.particleCount = 10;  // takes effect at the next allocation only
  changed.alpha = 9;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Configure(changed, e), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(ListOf(e), before);
  EXPECT_EQ(e.current, cursor);
  // Existing particles keep the values they were spawned with; the new lifetimes and alpha reach
  // the emitter record alone.
  EXPECT_EQ(e.head->life, firstBefore.life);
  EXPECT_EQ(e.head->alpha, firstBefore.alpha);
  EXPECT_TRUE(e.head->active);
  EXPECT_EQ(e.maxLife, 40);
  EXPECT_EQ(e.alpha, 9);
  EXPECT_EQ(e.particleCount, 10);
  EXPECT_EQ(e.emitInterval, 4.0f);  // 40 / 10

  // Only with the list gone does ReInitParticle allocate, and it then uses the stored count of 10.
  DeleteParticle(e);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReInitParticle(e), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ListOf(e).size(), 10u);
}

TEST_F(ParticleTest, CountsBelowOneAllocateNothingButStillReport) {
  for (int count : {0, -3}) {
    Particles e;
    Settings s;
    s.particleCount = count;
    testing::internal::CaptureStdout();
    // The result is 0 even though no particle exists, so it can't be read as proof that there is a
    // list.
    EXPECT_EQ(Configure(s, e), 0) << "count " << count;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kAllocationLine) << "count " << count;
    EXPECT_EQ(e.head, nullptr);
    EXPECT_EQ(e.current, nullptr);
    EXPECT_EQ(e.newest, nullptr);
    // With the default lifetimes, a count of -3 gives 100 / -3 = -33, which is raised to 1; a
    // count of 0 reaches 1 without dividing.
    EXPECT_EQ(e.emitInterval, 1.0f);
  }
}

TEST_F(ParticleTest, ReInitParticleOnAListChangesNothing) {
  Particles e;
  ConfigureQuietly(Settings{}, e);
  e.head->active = true;
  // Configuration left the cursor at the end of the list, so moving it to the head makes a reset
  // visible.
  e.current = e.head;
  const std::vector<Particle*> before = ListOf(e);

  testing::internal::CaptureStdout();
  EXPECT_EQ(ReInitParticle(e), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ListOf(e), before);
  EXPECT_EQ(e.current, e.head);
  EXPECT_TRUE(e.head->active);
  EXPECT_FALSE(e.head->next->active);
}

TEST_F(ParticleTest, DeleteParticleEmptiesAndCanBeRepeated) {
  Particles e;
  ConfigureQuietly(Settings{}, e);
  e.emitCounter = 3;
  testing::internal::CaptureStdout();
  // The first round frees the list; the other two run on an emitter that is already empty and must
  // give the same result.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DeleteParticle(e), 0);
    EXPECT_EQ(e.head, nullptr);
    EXPECT_EQ(e.current, nullptr);
    EXPECT_EQ(e.newest, nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Deletion clears the three list pointers but keeps the settings and the release counter, which
  // a rebuild relies on.
  EXPECT_EQ(e.maxLife, 100);
  EXPECT_EQ(e.emitCounter, 3);
  // The destructor then has nothing left to free (a double free would be caught
  // by the sanitized run of this test).
}

TEST_F(ParticleTest, DeleteThenReInitBuildsAFreshInactiveList) {
  Particles e;
  Settings s;
  s.particleCount = 3;
  ConfigureQuietly(s, e);
  // With every old particle active, the inactive flags checked later must come from the rebuild.
  for (Particle* p : ListOf(e)) p->active = true;
  e.emitCounter = 2;
  DeleteParticle(e);

  testing::internal::CaptureStdout();
  EXPECT_EQ(ReInitParticle(e), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kAllocationLine);
  const std::vector<Particle*> list = ListOf(e);
  ASSERT_EQ(list.size(), 3u);
  for (Particle* p : list) EXPECT_FALSE(p->active);
  // DeleteParticle cleared the cursor and ReInitParticle doesn't set it, so code that runs after a
  // rebuild must cope with null here.
  EXPECT_EQ(e.current, nullptr);
  EXPECT_EQ(e.newest, list.back());
  EXPECT_EQ(e.emitCounter, 2);
  EXPECT_EQ(list.front()->y, 22.0f);  // spawned from the stored settings
  // Three seeds for the first list and three for the second: deleting the list doesn't wind the
  // seed back.
  EXPECT_EQ(::seed, 6);
}

TEST_F(ParticleTest, ReInitParticleOnAnUnconfiguredEmitterOnlyReports) {
  Particles e;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReInitParticle(e), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kAllocationLine);
  EXPECT_EQ(e.head, nullptr);
  // No particle was spawned, so no seed was taken.
  EXPECT_EQ(::seed, 0);
}

}  // namespace
