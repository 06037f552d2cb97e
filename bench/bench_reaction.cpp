// The reaction analysis of one image of the shipped station table, worst case: every station
// reacts moderately, no area reacts by share (the share test is off, as by default), so the
// cluster search runs over all of them. Whole pass (lists, masks, episode) and the stages alone.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "geo/tables.h"
#include "monitor/kyoshin_analyze.h"

namespace {
void AllReacting(TKMList& list) {
  for (TKyoshinRec& r : list.Items) {
    r.Scale = 30;
    r.Average = 10;
  }
}
}  // namespace

static void BM_ReactionPassWorstCase(benchmark::State& state) {
  TMonitorQueues queues;
  SetKMList2(queues.KMListPool, 1);
  TKyoshinAnalyze analyze(queues, nullptr, nullptr, PreparePrefData());
  for (auto _ : state) {
    auto list = queues.KMListPool.Pop();
    AllReacting(*list);
    queues.AnalyzeQueue.Push(std::move(list));
    analyze.RunPass();
    while (queues.PrefMaskQueue.Pop()) {
    }
    while (queues.InfoPrefQueue.Pop()) {
    }
  }
  state.counters["stations"] = double(queues.KMListPool.Pop()->Items.size());
}
BENCHMARK(BM_ReactionPassWorstCase)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

static void BM_ReactionStagesWorstCase(benchmark::State& state) {
  THandOverList<TKMList> pool;
  SetKMList2(pool, 0);
  auto list = pool.Pop();
  AllReacting(*list);
  const TMonitorSettings s;
  const auto base = PrepareAnalyzePrefList(PreparePrefData());
  TBlockSearch search;
  for (auto _ : state) {
    auto prefs = base;
    AnalyzeSpot(*list, s);
    const bool byShare = AnalyzePref(*list, prefs, s);
    const bool byCluster = search.Detect(*list, prefs, s);
    benchmark::DoNotOptimize(byShare || byCluster ? FinalCheck(prefs) : false);
  }
}
BENCHMARK(BM_ReactionStagesWorstCase)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
