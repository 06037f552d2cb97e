#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstdio>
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

// Each station that shows is a 3 x 3 dot of its level's colour on the site's ramp, centred on its
// place; its read pixel (the centre moved by the table's offset) keeps its own colour except where
// two stations cover each other's read pixel. Nothing else is opaque but the black title.
TEST(SimGif, StationsShowTheirLevelsColourOnATransparentImage) {
  const auto table = LoadSojihyo();
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"));
  ASSERT_TRUE(table && scenario);
  const TSimLevels levels(*scenario, LoadSimStations(), *table, Start);
  const auto& stations = levels.Stations();
  ASSERT_GT(stations.size(), 1000u);
  // 40 s after the origin: strong shaking near the coast, rest elsewhere.
  const TDateTime t = Start + std::chrono::seconds(45 + 40);
  const auto values = levels.Levels(jma_s, t);
  const std::set<uint8_t> distinct(values.begin(), values.end());
  ASSERT_GT(distinct.size(), 30u);

  const TSimGifRenderer renderer(stations);
  const QByteArray gif = renderer.Render(values, t);
  ASSERT_TRUE(gif.startsWith("GIF89a"));
  const QImage image = Decode(gif);
  ASSERT_EQ(image.size(), QSize(SimImageWidth, SimImageHeight));

  const std::set<int> shadowed(renderer.Shadowed().begin(), renderer.Shadowed().end());
  EXPECT_LE(shadowed.size(), 8u);
  std::set<std::pair<int, int>> dots;
  int offsets = 0, absent = 0;
  for (size_t i = 0; i < stations.size(); ++i) {
    if (values[i] == 255) {
      ++absent;
      continue;
    }
    const QPoint c = stations[i].Centre;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) dots.insert({c.x() + dx, c.y() + dy});
    if (shadowed.count(int(i))) continue;
    const TAlphaColor own = 0xFF000000u | SimSiteColor(values[i]);
    ASSERT_EQ(image.pixel(stations[i].ScanPoint), own) << stations[i].Name.toStdString();
    // Where the offset matters, the centre shows a later neighbour's dot instead.
    if (stations[i].ScanPoint != c && image.pixel(c) != own) ++offsets;
  }
  std::printf("%d stations without a dot, %zu shadowed, %d whose centre shows a neighbour\n", absent, shadowed.size(),
              offsets);
  EXPECT_GT(absent, 150);
  EXPECT_GT(offsets, 10) << "a reader that ignores the offsets would read neighbours";
  int opaque = 0, black = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (!qAlpha(pixel)) continue;
      if ((pixel & 0xFFFFFF) == 0) {
        ++black;
        ASSERT_TRUE(x >= 6 && x <= 218 && y >= 8 && y <= 34) << x << "," << y;
        continue;
      }
      ++opaque;
      ASSERT_TRUE(dots.count({x, y})) << x << "," << y;
    }
  EXPECT_GT(opaque, int(stations.size() - size_t(absent)) * 5);
  EXPECT_GT(black, 600);
  EXPECT_LT(black, 2000);
}

// The site's own ramp holds every colour of the real images to within one step per channel, and
// the program's nearest-colour reading of the ramp lands on the level or one below it, as it does
// on the real site (two lowest entries both level 0).
TEST(SimGif, TheRampIsTheRealSitesAndReadsOneLevelLow) {
  const uint32_t real[] = {0x0000CD, 0x0007D1, 0x000ED6, 0x0015DA, 0x001CDF, 0x0024E3, 0x002BE7, 0x0032EC,
                           0x0039F0, 0x0040F5, 0x0048FA, 0x0055EE, 0x0063E3, 0x0070D8, 0x007ECD, 0x008CC2,
                           0x0099B7, 0x00A7AC, 0x00B4A1, 0x00C296, 0x00D08B, 0x06D482, 0x0CD879, 0x12DC71,
                           0x19E068, 0x1FE460, 0x25E958, 0x32F147, 0x3FFA36, 0x4BFA31, 0x71FB25};
  auto channelGap = [](uint32_t a, uint32_t b) {
    int gap = 0;
    for (int shift : {16, 8, 0}) gap = std::max(gap, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    return gap;
  };
  for (uint32_t colour : real) {
    int best = 255;
    for (int level = 0; level < 100; ++level) best = std::min(best, channelGap(colour, SimSiteColor(level)));
    EXPECT_LE(best, 1) << std::hex << colour;
  }
  const TColorScale scale;
  EXPECT_EQ(SimSiteColor(0), 0x0000CDu);
  EXPECT_EQ(scale.ColorToNearestIndex(0xFF000000u | SimSiteColor(1)), 0);
  for (int level = 0; level < 100; ++level) {
    const int read = scale.ColorToNearestIndex(0xFF000000u | SimSiteColor(level));
    EXPECT_TRUE(read == level || read == level - 1) << level << " reads " << read;
    EXPECT_NE(SimSiteColor(level), scale.IndexToColor(level) & 0xFFFFFF) << "the program's own colour at " << level;
  }
}

// The program takes an image only above 2000 bytes (live) and between 1025 and 10239 bytes
// (past images): every image of the earthquake scenario must fit both.
TEST(SimGif, ImagesOfTheWholeEarthquakeHaveAUsableSize) {
  const auto table = LoadSojihyo();
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"));
  ASSERT_TRUE(table && scenario);
  const TSimLevels levels(*scenario, LoadSimStations(), *table, Start);
  const TSimGifRenderer renderer(levels.Stations());
  int smallest = 1 << 30, largest = 0;
  for (TKyoshinIndex kind : {acmap_s, jma_s, acmap_b, vcmap_s, rsp0500_s, abrspmx_s}) {
    for (int sec = 40; sec < 200; sec += 4) {
      const TDateTime t = Start + std::chrono::seconds(sec);
      const int size = int(renderer.Render(levels.Levels(kind, t), t).size());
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
