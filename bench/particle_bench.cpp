// The particle system's own cost, with OpenGL calls going to a do-nothing double:
// the allocation of InitParticle and one frame step of a full emitter, each
// reported per particle so that a cost that grows with the count shows.
#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>

#include "gl_recorder.h"
#include "myCorvane.h"

using namespace myCorvane;

namespace {

// Swallows the allocation line while a benchmark runs.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

int Configure(int count, Particles& e) {
  NullBuffer sink;
  std::streambuf* previous = std::cout.rdbuf(&sink);
  const int result = InitParticle(100, 80, count, 0.0f, 10, {320, 0, 0}, {255, 255}, {255, 0},
                                  {0, 0}, 255, {0, 15}, {0, 10}, 0, e);
  std::cout.rdbuf(previous);
  return result;
}

void PerParticle(benchmark::State& state, int count) {
  state.counters["ns_per_particle"] =
      benchmark::Counter(double(count) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
  state.counters["particles"] = count;
}

void BM_InitParticle(benchmark::State& state) {
  const int count = int(state.range(0));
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

void BM_GenerateParticle(benchmark::State& state) {
  const int count = int(state.range(0));
  Particles e;
  Configure(count, e);
  for (Particle* p = e.head; p != nullptr; p = p->next) p->active = true;  // full
  unsigned int texture = 1;
  for (auto _ : state) {
    GenerateParticle(texture, e);
    benchmark::ClobberMemory();
  }
  PerParticle(state, count);
}
BENCHMARK(BM_GenerateParticle)
    ->Arg(125)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  SetGlRecording(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
