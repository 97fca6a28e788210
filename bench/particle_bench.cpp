// The particle system's own cost, with OpenGL calls going to a do-nothing double:
// the allocation of InitParticle and the frame step of a full emitter in its
// steady state, each reported per particle so that a cost that grows with the
// count shows.
#include <benchmark/benchmark.h>

#include "gl_recorder.h"
#include "myCorvane.h"
#include "quiet_stdout.h"

using namespace myCorvane;

namespace {

// Frames from a particle's birth to its re-spawn at the longest life: the life
// itself, then the fade of 5 alpha steps a frame from full opacity.
constexpr int kMaxLife = 100;
constexpr int kLongestCycle = kMaxLife + 255 / 5 + 1;

// The demo's fire with `count` particles. Callers mute standard output around
// it: the allocation line would land in the benchmark's table.
int Configure(int count, Particles& e) {
  return InitParticle(kMaxLife, 80, count, 0.0f, 10, {320, 0, 0}, {255, 255}, {255, 0}, {0, 0}, 255,
                      {0, 15}, {0, 10}, 0, e);
}

// Reports the time per particle, and per frame when an iteration runs `frames`.
void PerParticle(benchmark::State& state, int count, int frames = 1) {
  state.counters["ns_per_particle"] = benchmark::Counter(
      double(count) * frames * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["particles"] = count;
}

// An emitter of `count` particles in its steady state, every particle released
// and each at least once faded out and born again, so that a timed frame holds
// re-spawns in their usual share. Kept while the framework runs the benchmark
// again to size its iterations: the warm-up of a million particles takes seconds.
Particles& SteadyEmitter(int count) {
  static Particles emitter;
  static int warmed = 0;
  if (warmed != count) {
    DeleteParticle(emitter);
    QuietStdout quiet;
    Configure(count, emitter);
    for (Particle* p = emitter.head; p != nullptr; p = p->next) p->active = true;
    unsigned int texture = 1;
    for (int frame = 0; frame < kLongestCycle; ++frame) GenerateParticle(texture, emitter);
    warmed = count;
  }
  return emitter;
}

// An iteration is a whole cycle of frames, so that every particle re-spawns
// about once in it wherever in its life the timing begins. Registered, and so
// run, before InitParticle: the churn of a million allocations there leaves a
// heap on which a later list lies scattered, and a million particles would then
// take twice as long a frame. The demo allocates its particles on a fresh heap.
void BM_GenerateParticle(benchmark::State& state) {
  const int count = int(state.range(0));
  Particles& e = SteadyEmitter(count);
  unsigned int texture = 1;
  for (auto _ : state) {
    for (int frame = 0; frame < kLongestCycle; ++frame) {
      GenerateParticle(texture, e);
      benchmark::ClobberMemory();
    }
  }
  PerParticle(state, count, kLongestCycle);
}
BENCHMARK(BM_GenerateParticle)
    ->Arg(125)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

void BM_InitParticle(benchmark::State& state) {
  const int count = int(state.range(0));
  QuietStdout quiet;  // outside the timed loop; the framework reports afterwards
  for (auto _ : state) {
    Particles e;
    Configure(count, e);
    benchmark::DoNotOptimize(e.newest);
    state.PauseTiming();
    DeleteParticle(e);
    state.ResumeTiming();
  }
  PerParticle(state, count);
}
BENCHMARK(BM_InitParticle)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetGlRecording(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
