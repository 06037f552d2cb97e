// The animated GIF of a warning: 60 frames from 61 PNG captures of the 300 x 350 composed frame
// (a real monitor image with the wave-front circles growing frame by frame), palette, encoding,
// the pass through the block analyser and the save. Goal: at most 1.5 s on the 2-core machine.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "capture/animated_gif.h"
#include "capture/gif_analyze.h"
#include "bench_samples.h"

namespace {

QImage MonitorFrame() {
  return QImage(MonitorSamplePath()).convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(300, 350);
}

// Captures 0..60 as the compositor would show a warning: the circles grow by 6 px a frame.
QString MakeCaptures(const QDir& base) {
  const QString folder = base.filePath(QStringLiteral("20110311144650"));
  QDir().mkpath(folder);
  const QImage monitor = MonitorFrame();
  for (int i = 0; i <= 60; ++i) {
    QImage frame(300, 350, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(20, 30, 60));
    QPainter p(&frame);
    p.drawImage(0, 0, monitor);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::blue, 2));
    p.setBrush(QColor(0, 0, 255, 32));
    p.drawEllipse(QPoint(230, 140), 10 + i * 6, 10 + i * 6);
    p.setPen(QPen(Qt::red, 2));
    p.setBrush(QColor(255, 0, 0, 32));
    p.drawEllipse(QPoint(230, 140), 5 + i * 3, 5 + i * 3);
    p.fillRect(QRect(4, 4, 170, 60), QColor(0, 0, 255, 208));
    p.end();
    frame.save(QDir(folder).filePath(QStringLiteral("20110311144650-%1.png").arg(i, 3, 10, QLatin1Char('0'))));
  }
  return folder;
}

}  // namespace

static void BM_AnimatedGif60Frames(benchmark::State& state) {
  QTemporaryDir tmp;
  const QString folder = MakeCaptures(QDir(tmp.path()));
  TAnimatedGifSettings settings;
  settings.Comment = QStringList{QStringLiteral("Soriva Anime")};
  settings.DeleteFolderAfter = false;
  settings.AnimatedGifFolder = tmp.path();
  int saved = 0;
  for (auto _ : state) {
    TAnimatedGif job(folder, QStringLiteral("a.gif"), settings);
    saved += job.MainJob([] { return false; });
  }
  TGifAnalyze gif;
  gif.LoadData(QDir(tmp.path()).filePath(QStringLiteral("a.gif")));
  state.counters["ok"] = saved == int(state.iterations()) ? 1 : 0;
  state.counters["blocks"] = gif.BlockCount();
  state.counters["KiB"] = double(QFileInfo(QDir(tmp.path()).filePath(QStringLiteral("a.gif"))).size()) / 1024;
}
BENCHMARK(BM_AnimatedGif60Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
