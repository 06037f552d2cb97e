#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <set>

#include "geo/color_scale.h"
#include "geo/sojihyo.h"
#include "sim/sim_gif.h"
#include "sim/sim_scenario.h"

namespace {

QImage Decode(const QByteArray& gif) {
  QBuffer buffer;
  buffer.setData(gif);
  QImageReader reader(&buffer, "gif");
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

}  // namespace

TEST(SimGif, StationsShowTheirLevelsColourOnATransparentImage) {
  const auto table = LoadSojihyo();
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"));
  ASSERT_TRUE(table && scenario);
  const TSimLevels levels(*scenario, LoadSimStations(), *table, Start);
  const auto& stations = levels.Stations();
  ASSERT_GT(stations.size(), 1000u);
  // 40 s after the origin: strong shaking near the coast, rest elsewhere.
  const auto values = levels.Levels(jma_s, Start + std::chrono::seconds(45 + 40));
  const std::set<uint8_t> distinct(values.begin(), values.end());
  ASSERT_GT(distinct.size(), 30u);

  const QByteArray gif = TSimGifRenderer().Render(stations, values);
  ASSERT_TRUE(gif.startsWith("GIF89a"));
  const QImage image = Decode(gif);
  ASSERT_EQ(image.size(), QSize(SimImageWidth, SimImageHeight));

  const TColorScale scale;
  std::set<std::pair<int, int>> dots;
  for (size_t i = 0; i < stations.size(); ++i) {
    const QPoint p = stations[i].ScanPoint;
    const TAlphaColor pixel = image.pixel(p);
    ASSERT_EQ(pixel, scale.IndexToColor(values[i])) << stations[i].Name.toStdString();
    ASSERT_EQ(scale.ColorToNearestIndex(pixel), values[i]);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) dots.insert({p.x() + dx, p.y() + dy});
  }
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool inDot = dots.count({x, y}) > 0;
      const int alpha = qAlpha(image.pixel(x, y));
      if (!inDot) {
        ASSERT_EQ(alpha, 0) << x << "," << y;
      }
      if (alpha) {
        ++opaque;
        // Every drawn pixel is a colour of the scale.
        ASSERT_NE(scale.ColorToNearestIndex(image.pixel(x, y)), 255);
        ASSERT_EQ(scale.IndexToColor(scale.ColorToNearestIndex(image.pixel(x, y))), image.pixel(x, y));
      }
    }
  EXPECT_GT(opaque, int(stations.size()) * 5);
}

// The program takes an image only above 2000 bytes (live) and between 1025 and 10239 bytes
// (past images): every image of the earthquake scenario must fit both.
TEST(SimGif, ImagesOfTheWholeEarthquakeHaveAUsableSize) {
  const auto table = LoadSojihyo();
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"));
  ASSERT_TRUE(table && scenario);
  const TSimLevels levels(*scenario, LoadSimStations(), *table, Start);
  const TSimGifRenderer renderer;
  int smallest = 1 << 30, largest = 0;
  for (TKyoshinIndex kind : {acmap_s, jma_s, acmap_b, vcmap_s, rsp0500_s, abrspmx_s}) {
    for (int sec = 40; sec < 200; sec += 4) {
      const int size = int(renderer.Render(levels.Stations(), levels.Levels(kind, Start + std::chrono::seconds(sec))).size());
      smallest = std::min(smallest, size);
      largest = std::max(largest, size);
    }
  }
  EXPECT_GT(smallest, 2000);
  EXPECT_LT(largest, 10240);
}

TEST(SimGif, EmptyAnswerIsOneTransparentPixel) {
  const QByteArray gif = EmptyGif();
  const QImage image = Decode(gif);
  ASSERT_EQ(image.size(), QSize(1, 1));
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  EXPECT_LE(gif.size(), 2000);
}

TEST(SimGif, EncoderRejectsAWrongPixelCount) {
  std::array<uint32_t, 256> palette{};
  EXPECT_TRUE(EncodeIndexedGif(4, 4, std::vector<uint8_t>(15), palette, 0).isEmpty());
  EXPECT_FALSE(EncodeIndexedGif(4, 4, std::vector<uint8_t>(16), palette, 0).isEmpty());
}
