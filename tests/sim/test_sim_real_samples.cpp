// The simulated images beside the real ones of the public data sets (SORIVA_DATA_DIR, skipped
// without it): two quiet-time jma_s images of the monitor site and the readings derived from them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "geo/sojihyo.h"
#include "sim/sim_gif.h"
#include "sim/sim_scenario.h"
#include "support/test_paths.h"

namespace {

struct TImageStats {
  qint64 Bytes = 0;
  int Black = 0;       // opaque black pixels (the title)
  int Dots = 0;        // opaque coloured pixels
  std::set<uint32_t> Colours;
};

TImageStats Stats(const QByteArray& gif) {
  TImageStats s;
  s.Bytes = gif.size();
  QImage image = QImage::fromData(gif, "gif").convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(image.size(), QSize(SimImageWidth, SimImageHeight));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (!qAlpha(p)) continue;
      if ((p & 0xFFFFFF) == 0) {
        ++s.Black;
      } else {
        ++s.Dots;
        s.Colours.insert(p & 0xFFFFFF);
      }
    }
  return s;
}

int ChannelGap(uint32_t a, uint32_t b) {
  int gap = 0;
  for (int shift : {16, 8, 0}) gap = std::max(gap, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return gap;
}

}  // namespace

TEST(SimRealSamples, SimulatedQuietImagesAreLikeTheRealOnes) {
  if (DataDir().isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR not set";
  const QString dir = DataDir() + "/monitor-samples/";
  std::vector<TImageStats> real;
  for (const char* name : {"20220318230533.jma_s.gif", "20220322155007.jma_s.gif"}) {
    QFile f(dir + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    real.push_back(Stats(f.readAll()));
  }
  // Stations without a reading in the real images, with the station layout of their time.
  std::map<QString, std::pair<int, int>> greyOfImage;  // image -> (grey, stations)
  for (const QString& line : ReadText(dir + "readings-derived.csv").split('\n', Qt::SkipEmptyParts).mid(1)) {
    const QStringList f = line.split(',');
    if (f.size() < 11 || f[3].isEmpty()) continue;
    auto& [grey, stations] = greyOfImage[f[0]];
    grey += f[6] == QLatin1String("255");
    ++stations;
  }
  ASSERT_EQ(greyOfImage.size(), 2u);

  const auto table = LoadSojihyo();
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/quiet.scn"));
  ASSERT_TRUE(table && scenario);
  const TDateTime t = TDateTime::Encode(2024, 5, 1, 12, 0, 30);
  const TSimLevels levels(*scenario, LoadSimStations(), *table, t);
  const auto values = levels.Levels(jma_s, t);
  const TImageStats sim = Stats(TSimGifRenderer(levels.Stations()).Render(values, t));
  const double simAbsent = double(std::count(values.begin(), values.end(), 255)) / double(values.size());

  std::printf("simulated: %lld bytes, %d title pixels, %d dot pixels, %zu colours, %.1f %% absent\n",
              (long long)sim.Bytes, sim.Black, sim.Dots, sim.Colours.size(), 100 * simAbsent);
  double lowest = 1, highest = 0;
  for (size_t i = 0; i < real.size(); ++i) {
    const auto& [grey, stations] = std::next(greyOfImage.begin(), long(i))->second;
    lowest = std::min(lowest, double(grey) / stations);
    highest = std::max(highest, double(grey) / stations);
    std::printf("real:      %lld bytes, %d title pixels, %d dot pixels, %zu colours, %.1f %% grey\n",
                (long long)real[i].Bytes, real[i].Black, real[i].Dots, real[i].Colours.size(), 100.0 * grey / stations);
    // Within a third of the real images in size and title; the ramp holds their colours.
    EXPECT_GT(sim.Bytes, real[i].Bytes * 2 / 3);
    EXPECT_LT(sim.Bytes, real[i].Bytes * 4 / 3);
    EXPECT_GT(sim.Black, real[i].Black * 2 / 3);
    EXPECT_LT(sim.Black, real[i].Black * 4 / 3);
    // Dot pixels per station shown (the real images have 1161 stations, the table 1559): 3 x 3
    // squares, less what neighbours overlap.
    const double simPerStation = double(sim.Dots) / (double(values.size()) * (1 - simAbsent));
    const double realPerStation = double(real[i].Dots) / (stations - grey);
    EXPECT_NEAR(simPerStation, realPerStation, realPerStation * 0.15);
    for (uint32_t colour : real[i].Colours) {
      int best = 255;
      for (int level = 0; level < 100; ++level) best = std::min(best, ChannelGap(colour, SimSiteColor(level)));
      EXPECT_LE(best, 1) << std::hex << colour;
    }
  }
  EXPECT_GE(simAbsent, lowest - 0.03);
  EXPECT_LE(simAbsent, highest + 0.03);
}
