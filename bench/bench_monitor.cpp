// One monitor image cycle: decode a real monitor image (giflib) and read every station of the shipped
// station table into levels and averages; and one drawing of the monitor layer.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "geo/color_scale.h"
#include "geo/map_coords.h"
#include "geo/tables.h"
#include "monitor/image_scale.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"
#include "bench_samples.h"

namespace {
// A file that cannot be opened gives an empty array, which BM_ImageCycle reports as a skipped
// benchmark.
QByteArray MonitorImage() {
  QFile file(MonitorSamplePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The table loader delivers through a hand-over list, so a temporary one is used and its entry
// popped. The result can be null, and callers test it before use.
std::unique_ptr<TKMList> ShippedStations() {
  THandOverList<TKMList> pool;
  SetKMList2(pool, 0);
  return pool.Pop();
}
}  // namespace

// The image is created anew in each pass, so its allocation counts, while the station list and
// averages carry over from pass to pass as in a running series. The ok counter is 1 only if every
// pass read successfully.
static void BM_ImageCycle(benchmark::State& state) {
  const QByteArray gif = MonitorImage();
  auto list = ShippedStations();
  if (gif.isEmpty() || !list) {
    state.SkipWithError("monitor image or station table missing");
    return;
  }
  const TColorScale scale;
  TAverageCells averages;
  // One cell per station, sized before the first read.
  averages.Resize(int(list->Items.size()));
  TReadParams params;
  int read = 0;
  for (auto _ : state) {
    QImage image;
    DecodeMonitorGif(gif, image);
    const TReadResult r = ReadStations(image, *list, TDateTime::Encode(2022, 3, 22, 15, 50, 7), jma_s, scale, averages, params);
    read += r == TReadResult::Ok;
    benchmark::DoNotOptimize(list->Items.data());
  }
  state.counters["stations"] = double(list->Items.size());
  state.counters["ok"] = read == int(state.iterations()) ? 1 : 0;
}
BENCHMARK(BM_ImageCycle)->Unit(benchmark::kMicrosecond);

// The two halves of the cycle, to see where the time goes.
static void BM_DecodeOnly(benchmark::State& state) {
  const QByteArray gif = MonitorImage();
  for (auto _ : state) {
    QImage image;
    DecodeMonitorGif(gif, image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

// A 6 KB answer whose header declares a 65535 x 65535 screen and frame: rejected before anything
// is allocated for those sizes (it once cost 8 GB and 20 s of CPU).
static void BM_DecodeOversizedHeader(benchmark::State& state) {
  // GIF stores 16-bit numbers low byte first: 300 would become 0x2C, 0x01.
  auto u16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
  // The explicit length 9 is needed because the literal contains zero bytes, at which the plain
  // conversion would stop.
  QByteArray gif = "GIF89a" + u16(65535) + u16(65535) + QByteArray("\x80\0\0\0\0\0\xFF\xFF\xFF", 9);
  gif += ',' + u16(0) + u16(0) + u16(65535) + u16(65535) + '\0' + '\x02';
  // Each sub-block is a length byte, 255, and that many data bytes: 24 * 256 = 6144. With 19 bytes
  // of header before, 11 of frame description and 2 at the end, the answer has 6176 bytes.
  for (int i = 0; i < 24; ++i) gif += '\xFF' + QByteArray(255, '\x04');  // 6 KB of LZW data
  gif += QByteArray("\0;", 2);
  for (auto _ : state) {
    QImage image;
    benchmark::DoNotOptimize(DecodeMonitorGif(gif, image));
  }
  state.counters["bytes"] = double(gif.size());
}
BENCHMARK(BM_DecodeOversizedHeader)->Unit(benchmark::kMicrosecond);

// Qt's general GIF reader, for comparison.
static void BM_DecodeWithQt(benchmark::State& state) {
  const QByteArray gif = MonitorImage();
  for (auto _ : state) {
    QImage image;
    image.loadFromData(gif, "GIF");
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DecodeWithQt)->Unit(benchmark::kMicrosecond);

// Decodes once before the loop, so the passes time the station reading alone.
static void BM_ReadOnly(benchmark::State& state) {
  QImage image;
  DecodeMonitorGif(MonitorImage(), image);
  auto list = ShippedStations();
  if (image.isNull() || !list) {
    state.SkipWithError("monitor image or station table missing");
    return;
  }
  const TColorScale scale;
  TAverageCells averages;
  averages.Resize(int(list->Items.size()));
  for (auto _ : state) {
    ReadStations(image, *list, TDateTime::Encode(2022, 3, 22, 15, 50, 7), jma_s, scale, averages, TReadParams{});
    benchmark::DoNotOptimize(list->Items.data());
  }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMicrosecond);

static void BM_DrawMonitorLayer(benchmark::State& state) {
  auto list = ShippedStations();
  if (!list) {
    state.SkipWithError("station table missing");
    return;
  }
  const TColorScale scale;
  // Spreads levels 0 to 59 over the stations, so station 61 gets level 1. Scale and Color are set
  // from the same level to keep each record consistent.
  for (size_t i = 0; i < list->Items.size(); ++i) {
    list->Items[i].Scale = uint8_t(i % 60);
    list->Items[i].Color = scale.IndexToColor(int(i % 60));
  }
  QImage base(960, 970, QImage::Format_ARGB32_Premultiplied);
  base.fill(0xFF3070FF);
  QImage layer(300, 350, QImage::Format_ARGB32_Premultiplied);
  TLayerParams p;
  // 600 x 700 cut down to 300 x 350 halves both sides, so the proportions are kept.
  p.MapTrimRect = QRect(180, 100, 600, 700);
  // The renderer keeps the map cut to the view until the view changes.
  const QImage baseView = ScaleImageArea(base, p.MapTrimRect, layer.size());
  for (auto _ : state) {
    DrawMonitorLayer(layer, *list, p, &baseView, nullptr, nullptr);
    benchmark::DoNotOptimize(layer.constBits());
  }
}
BENCHMARK(BM_DrawMonitorLayer)->Unit(benchmark::kMicrosecond);

// Times the cut that BM_DrawMonitorLayer prepares outside its loop, with the same sizes; the two
// together give the cost of a drawing after a view change.
static void BM_CutBaseMapToView(benchmark::State& state) {
  QImage base(960, 970, QImage::Format_ARGB32_Premultiplied);
  base.fill(0xFF3070FF);
  for (auto _ : state) {
    QImage view = ScaleImageArea(base, QRect(180, 100, 600, 700), QSize(300, 350));
    benchmark::DoNotOptimize(view.constBits());
  }
}
BENCHMARK(BM_CutBaseMapToView)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Must precede the application object; with the offscreen platform the bench needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

