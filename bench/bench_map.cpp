// Rendering the base map from the shipped template.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "map/kyoshin_scale.h"
#include "map/map_layer.h"

namespace {
TDrawMapRec Gradients() {
  TDrawMapRec rec = DefaultDrawMapRec();
  rec.IsSeaMono = rec.IsJapanMono = rec.IsForeignMono = false;
  return rec;
}

// A redraw after a settings change: render, contrast colour, inset, publish.
void BM_DrawMap(benchmark::State& state) {
  const TDrawMapRec rec = state.range(0) ? Gradients() : DefaultDrawMapRec();
  TMapLayer layer([&] { return rec; });
  for (auto _ : state) layer.DrawMap();
  state.SetLabel(state.range(0) ? "gradients" : "default colours");
}
BENCHMARK(BM_DrawMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first draw at start-up, which also decodes the template.
void BM_CreateMapLayer(benchmark::State& state) {
  for (auto _ : state) {
    TMapLayer layer;
    benchmark::DoNotOptimize(layer.JapanBitmap().get());
  }
}
BENCHMARK(BM_CreateMapLayer)->Unit(benchmark::kMillisecond);

// The preview of the settings page.
void BM_TestMap(benchmark::State& state) {
  TMapLayer layer;
  const TDrawMapRec rec = Gradients();
  QImage preview;
  for (auto _ : state) layer.TestMap(rec, preview);
}
BENCHMARK(BM_TestMap)->Unit(benchmark::kMillisecond);

void BM_LegendSetFormat(benchmark::State& state) {
  TKyoshinScale legend;
  for (auto _ : state) legend.SetFormat(acmap_s);
}
BENCHMARK(BM_LegendSetFormat)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
