// Cost of the hand-over lists and of reading the corrected clock.
#include <benchmark/benchmark.h>

#include "common/globals.h"
#include "common/handover.h"
#include "common/records.h"

// One record circulates: what Pop returns is pushed again in the next pass, so its creation stays
// outside the timed loop and the list holds at most one.
static void BM_HandOverPushPop(benchmark::State& state) {
  THandOverList<TKMList> list;
  auto item = std::make_unique<TKMList>();
  for (auto _ : state) {
    list.Push(std::move(item));
    item = list.Pop();
    benchmark::DoNotOptimize(item.get());
  }
}
BENCHMARK(BM_HandOverPushPop);

static void BM_CorrectedNow(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CorrectedNow());
}
BENCHMARK(BM_CorrectedNow);

BENCHMARK_MAIN();
