/*
 * Draws the colour legend for different image kinds and reads it back pixel by pixel. SetFormat
 * picks one of six groups, draws bar, ticks, title and mark, and publishes the picture in
 * LegendBitmap; Redraw repeats that for the same kind. The colours depend on the global
 * MapTextColor and the settings, so both must be set before the drawing call. The layout is fixed
 * in frame pixels and only gets finer with the frame scale.
 */
#include <gtest/gtest.h>

#include "geo/color_scale.h"
#include "map/kyoshin_scale.h"
#include "common/published_image.h"
#include "monitor/monitor_settings.h"
#include "support/hidpi_check.h"

namespace {
class KyoshinScaleTest : public testing::Test {
 protected:
  // The text colour is global, and tests here switch it to black.
  void TearDown() override { MapTextColor = MapTextWhite; }

  static QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y); }
  // Drawn pixels in a rectangle; of the mostly opaque ones, how many are light (brightness > 200)
  // or dark (< 60).
  struct Count {
    int drawn = 0, opaque = 0, light = 0, dark = 0;
  };
  static Count CountIn(const QImage& image, QRect rect) {
    Count c;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) > 0) ++c.drawn;
        // Skips the soft edges of drawn shapes, whose grey says little about the colour of the
        // shape itself.
        if (qAlpha(p) < 128) continue;
        ++c.opaque;
        const int v = qGray(p);
        if (v > 200) ++c.light;
        if (v < 60) ++c.dark;
      }
    return c;
  }
};
}  // namespace

TEST_F(KyoshinScaleTest, LegendGroupsOfTheImageKinds) {
  struct Case {
    TKyoshinIndex kind;
    int group;
    const char* title;
    const char* lastTick;
  };
  // The title alone does not identify a group: groups 2 and 4 share "PGV[cm/s]" and the last tick
  // "100", so the number is compared as well. The abrsp kinds and shifted_acmap_s fall together
  // into group 5.
  const Case cases[] = {
      {acmap_s, 0, "PGA[gal]", "1000"},      {acmap_b, 0, "PGA[gal]", "1000"},
      {jma_s, 1, "JMA Int.", "7"},           {jma_b, 1, "JMA Int.", "7"},
      {vcmap_s, 2, "PGV[cm/s]", "100"},      {dcmap_b, 3, "PGD[cm]", "10"},
      {rsp0125_s, 4, "PGV[cm/s]", "100"},    {rsp0500_b, 4, "PGV[cm/s]", "100"},
      {rsp1000_b, 4, "PGV[cm/s]", "100"},    {abrspmx_s, 5, "sva", "0x0"},
      {abrsp3s_s, 5, "sva", "0x0"},          {shifted_acmap_s, 5, "sva", "0x0"},
  };
  TKyoshinScale legend;
  for (const Case& c : cases) {
    legend.SetFormat(c.kind);
    EXPECT_EQ(legend.KyoshinIndex(), c.group) << int(c.kind);
    EXPECT_EQ(TKyoshinScale::GroupTitle(legend.KyoshinIndex()), c.title) << int(c.kind);
    EXPECT_EQ(TKyoshinScale::GroupTicks(legend.KyoshinIndex()).size(), 6);
    EXPECT_EQ(TKyoshinScale::GroupTicks(legend.KyoshinIndex()).last(), c.lastTick) << int(c.kind);
  }
  EXPECT_EQ(TKyoshinScale::GroupTicks(0).first(), "0.01");
  EXPECT_EQ(TKyoshinScale::GroupTicks(3).first(), "0.0001");
}

TEST_F(KyoshinScaleTest, BarFrameAndTicks) {
  MapTextColor = MapTextWhite;
  TKyoshinScale legend;
  legend.SetFormat(acmap_s);
  const QImage& image = legend.Bitmap();
  ASSERT_EQ(image.size(), QSize(132, 40));
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  const TColorScale scale;
  const QRgb line = 0xFFC0C0C0;  // dark map: the ScaleWhite colour
  // Level n is column 16 + n, so the bar spans columns 16 to 115. A tick replaces the colour of
  // its level: n = 19 gives (19 + 1) % 20 == 0, at column 35.
  for (int n = 0; n < 100; ++n) {
    // The ticks at levels 19, 39, 59, 79 and 99 cross the bar.
    const QRgb expected = (n + 1) % 20 == 0 ? line : scale.IndexToColor(n);
    for (int y = 16; y <= 21; ++y) ASSERT_EQ(At(image, 16 + n, y), expected) << n << "," << y;
  }
  for (int x = 16; x <= 115; ++x) {
    EXPECT_EQ(At(image, x, 15), line) << x;
    EXPECT_EQ(At(image, x, 22), line) << x;
  }
  // The ticks stand 20 columns apart and reach down to row 26, four rows below the frame's lower
  // line at row 22.
  for (int x : {15, 35, 55, 75, 95, 115})
    for (int y = 15; y <= 26; ++y) EXPECT_EQ(At(image, x, y), line) << x << "," << y;
  EXPECT_EQ(At(image, 15, 14), 0u) << "transparent around the drawing";
  EXPECT_EQ(At(image, 36, 26), 0u);
  EXPECT_EQ(At(image, 131, 39), 0u);
  // Title and labels are drawn in the line colour in their rectangles.
  EXPECT_GT(CountIn(image, QRect(15, 3, 45, 11)).drawn, 10);
  // A label's rectangle is 24 wide and centred on its tick: for k = 1 it starts at 23, and 23 + 12
  // = 35. Neighbouring rectangles overlap by four columns.
  for (int k = 0; k < 6; ++k) EXPECT_GT(CountIn(image, QRect(3 + 20 * k, 28, 24, 10)).drawn, 3) << k;
}

TEST_F(KyoshinScaleTest, LightMapGivesDarkLinesAndTheBlackMark) {
  MapTextColor = MapTextBlack;
  TKyoshinScale legend;
  legend.SetFormat(jma_s);
  const QImage& image = legend.Bitmap();
  EXPECT_EQ(At(image, 15, 20), 0xFF303030u);
  // The mark's rectangle covers rows 0 to 14 and ends just above the frame line at row 15. The
  // line colour therefore does not enter the count.
  const Count mark = CountIn(image, QRect(75, 0, 40, 15));
  EXPECT_GT(mark.opaque, 20);
  EXPECT_EQ(mark.light, 0);
  EXPECT_GT(mark.dark, 10);
}

TEST_F(KyoshinScaleTest, DarkMapGivesTheWhiteMark) {
  MapTextColor = MapTextWhite;
  TKyoshinScale legend;
  legend.SetFormat(jma_s);
  const Count mark = CountIn(legend.Bitmap(), QRect(75, 0, 40, 15));
  EXPECT_GT(mark.opaque, 20);
  EXPECT_EQ(mark.dark, 0);
  EXPECT_GT(mark.light, 10);
}

TEST_F(KyoshinScaleTest, EveryLegendIsPublishedAndKeptByItsReaders) {
  TKyoshinScale legend;
  legend.SetFormat(acmap_s);
  const auto first = LegendBitmap.Get();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, legend.Bitmap());
  // A deep copy, as the comparison below would prove nothing if both sides shared the same pixels.
  const QImage before = first->copy();
  legend.SetFormat(dcmap_s);
  const auto second = LegendBitmap.Get();
  // Compares the pointers: a new legend must be a new image object, so that a reader holding the
  // old one is not disturbed. The contents are compared at the end.
  EXPECT_NE(first, second);
  EXPECT_EQ(*second, legend.Bitmap());
  EXPECT_EQ(*first, before) << "a published legend never changes";
  EXPECT_NE(*first, *second);
}

TEST_F(KyoshinScaleTest, LineColoursComeFromTheSettingsAndFollowTheMap) {
  auto settings = std::make_shared<TMonitorSettings>();
  settings->ScaleBlack = 0xFF0000C0;
  settings->ScaleWhite = 0xFF00C000;
  // The source is read when a legend is drawn, so it is installed before SetFormat.
  SetMonitorSettingsSource([settings] { return settings; });
  MapTextColor = MapTextWhite;
  TKyoshinScale legend;
  legend.SetFormat(vcmap_b);
  EXPECT_EQ(At(*LegendBitmap.Get(), 15, 20), 0xFF00C000u) << "ScaleWhite on a dark map";
  // The map is redrawn in light colours: the legend is drawn again for the same kind.
  MapTextColor = MapTextBlack;
  legend.Redraw();
  const auto redrawn = LegendBitmap.Get();
  EXPECT_EQ(At(*redrawn, 15, 20), 0xFF0000C0u) << "ScaleBlack on a light map";
  EXPECT_EQ(legend.KyoshinIndex(), 2);
  EXPECT_LT(CountIn(*redrawn, QRect(75, 0, 40, 15)).light, 3) << "the black mark";
  // TearDown restores just the text colour, so the test has to remove its settings source itself.
  SetMonitorSettingsSource(nullptr);
}

// At a frame scale of 2 the legend keeps its layout in frame pixels: each bar cell and line fills
// its 2 x 2 block, and the labels, title and mark are drawn at the finer resolution.
TEST_F(KyoshinScaleTest, TheLegendIsDrawnAtTheFrameScale) {
  MapTextColor = MapTextWhite;
  TKyoshinScale legend;
  legend.SetFormat(acmap_s);
  const QImage one = legend.Bitmap();
  QImage two;
  {
    // The scale applies only within this block, so the redraw and the copy of its result both
    // belong inside.
    TScopedFrameScale scale(2);
    legend.Redraw();
    two = legend.Bitmap();
    EXPECT_EQ(*LegendBitmap.Get(), two);
  }
  ASSERT_EQ(two.size(), QSize(264, 80));
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(FrameSizeOf(two), QSize(132, 40));
  // Visits the four pixels of a block through d: d % 2 is the column and d / 2 the row, so d = 3
  // is the lower right one. Only the bar and its frame lines are compared like this, since text is
  // not made of whole blocks.
  for (int y = 15; y <= 22; ++y)
    for (int x = 16; x <= 115; ++x)
      for (int d = 0; d < 4; ++d) ASSERT_EQ(two.pixel(2 * x + d % 2, 2 * y + d / 2), one.pixel(x, y)) << x << "," << y;
  EXPECT_LT(MeanDifferenceToHalved(one, two), 8.0) << "the same layout";
  EXPECT_GT(SplitBlocks(two, QRect(15, 3, 45, 11)), 20) << "title";
  EXPECT_GT(SplitBlocks(two, QRect(3, 28, 124, 10)), 40) << "tick labels";
}
