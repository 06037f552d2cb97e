// Reading a whole station list of pixel colours into levels.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "geo/color_scale.h"
#include "geo/tables.h"

namespace {
// As many colours as the shipped station table gives stations.
int StationCount() {
  static const int count = [] {
    THandOverList<TKMList> pool;
    const int n = SetKMList2(pool, 0);
    return n > 0 ? n : 1000;
  }();
  return count;
}

// kind 0: arbitrary non-grey colours (the worst case); 1: colours of the scale; 2: a quiet
// image, three quarters grey (no reading) and the rest low levels.
std::vector<TAlphaColor> StationColours(int kind) {
  const TColorScale scale;
  std::mt19937 random(7);
  std::vector<TAlphaColor> colours;
  for (int i = 0, n = StationCount(); i < n; ++i) {
    TAlphaColor c = 0xFF000000u | (random() & 0xFFFFFF);
    if (kind == 1) c = scale.IndexToColor(int(random() % 100));
    if (kind == 2) c = i % 4 ? 0xFF808080u : scale.IndexToColor(int(random() % 30));
    if (kind == 0 && TColorScale::IsGray(c)) c ^= 1;
    colours.push_back(c);
  }
  return colours;
}

const char* KindName(int kind) { return kind == 0 ? "arbitrary" : kind == 1 ? "scale" : "quiet"; }

void BM_ColorToNearestIndex_StationList(benchmark::State& state) {
  const TColorScale scale;
  const auto colours = StationColours(int(state.range(0)));
  for (auto _ : state) {
    int sum = 0;
    for (TAlphaColor c : colours) sum += scale.ColorToNearestIndex(c);
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(std::string(KindName(int(state.range(0)))) + ", " + std::to_string(colours.size()) + " stations");
}
BENCHMARK(BM_ColorToNearestIndex_StationList)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// For comparison: the walk over all 100 levels with the Euclidean distance.
void BM_LinearWalk_StationList(benchmark::State& state) {
  const TColorScale scale;
  const auto colours = StationColours(int(state.range(0)));
  int r[100], g[100], b[100];
  for (int n = 0; n < 100; ++n) {
    const TAlphaColor c = scale.IndexToColor(n);
    r[n] = int((c >> 16) & 0xFF), g[n] = int((c >> 8) & 0xFF), b[n] = int(c & 0xFF);
  }
  for (auto _ : state) {
    int sum = 0;
    for (TAlphaColor c : colours) {
      if (TColorScale::IsGray(c)) {
        sum += 255;
        continue;
      }
      const int cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
      float best = FLT_MAX;
      int level = 255;
      for (int n = 0; n < 100; ++n) {
        const int dr = r[n] - cr, dg = g[n] - cg, db = b[n] - cb;
        const float d = float(std::sqrt(double(dr * dr + dg * dg + db * db)));
        if (d < best) best = d, level = n;
      }
      sum += level;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(KindName(int(state.range(0))));
}
BENCHMARK(BM_LinearWalk_StationList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ColorScaleCreate(benchmark::State& state) {
  for (auto _ : state) {
    TColorScale scale;
    benchmark::DoNotOptimize(scale.IndexToColor(1));
  }
}
BENCHMARK(BM_ColorScaleCreate);
}  // namespace

BENCHMARK_MAIN();
