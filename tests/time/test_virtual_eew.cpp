// The replayed warning: depth and magnitude texts, wave radii at a time, the span, the panel drawn
// once, and its own layer.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "monitor/monitor_state.h"
#include "time/virtual_eew.h"
#include "support/hidpi_check.h"

using namespace std::chrono_literals;

namespace {
// The times in these tests are offsets from this origin. With the span of 240 passed by Make,
// 11:04:00 is the last second a warning accepts.
const TDateTime Origin = TDateTime::Encode(2026, 12, 15, 11, 0, 0);
const TCircleView View{QRect(300, 50, 600, 700), 1.0f};

TEqHistRec Rec(const QString& depth, const QString& magnitude = QStringLiteral("5.0")) {
  TEqHistRec rec;
  rec.EqHistSite = asHinet;
  rec.OccurDateTime = Origin;
  rec.EpiCenterName = QStringLiteral("宮城県沖");
  rec.EpiCenterPos = QPointF(142.4, 38.3);
  rec.Depth = depth;
  rec.Magnitude = magnitude;
  return rec;
}

class VirtualEEWTest : public testing::Test {
 protected:
  void SetUp() override { EventState = 0; }
  void TearDown() override {
    EventState = 0;
    panel.Set(nullptr);
    layer.Set(nullptr);
  }
  // The warning publishes into the fixture's two images, so a test can still read them after
  // destroying it and see what the destructor left behind.
  std::unique_ptr<TVirtualEEW> Make(const TEqHistRec& rec) {
    return std::make_unique<TVirtualEEW>(rec, nullptr, 240, panel, layer);
  }
  TPublishedImage panel, layer;
};
}  // namespace

TEST(VirtualEEWTexts, DepthAndMagnitude) {
  struct Case {
    const char* text;
    int km;
  } depths[] = {{"10km", 10}, {"50.0km", 50}, {" 21.9 KM", 21}, {"10", 10}, {"ごく浅い", 0}, {"", 0}, {"200km", 200}};
  // " 21.9 KM" gives 21: blanks and letter case are ignored and the fraction is cut, not rounded.
  // Text without digits gives 0, the same as a source at the surface.
  for (const Case& c : depths) EXPECT_EQ(TVirtualEEW::DepthOf(QString::fromUtf8(c.text)), c.km) << c.text;
  EXPECT_FLOAT_EQ(TVirtualEEW::MagnitudeOf(QStringLiteral(" 7.3 ")), 7.3f);
  EXPECT_FLOAT_EQ(TVirtualEEW::MagnitudeOf(QStringLiteral("不明")), 0.0f);
}

TEST_F(VirtualEEWTest, RadiiTwentySecondsAfterOrigin) {
  auto eew = Make(Rec(QStringLiteral("10km")));
  EXPECT_TRUE(EventStateHas(esReplayEEW));
  eew->SetTime(Origin + 20s, View);
  EXPECT_NEAR(eew->PWaveDistance(), 118.7, 1.0);
  EXPECT_NEAR(eew->SWaveDistance(), 67.6, 1.0);
  EXPECT_TRUE(layer.Get());
  EXPECT_TRUE(panel.Get());
  EXPECT_EQ(panel.Get()->size(), TVirtualEEW::PanelSize);
  // Destruction is the cleanup: it has to lower the event flag and empty both images, or a
  // finished replay would stay on the screen.
  eew.reset();
  EXPECT_FALSE(EventStateHas(esReplayEEW));
  EXPECT_FALSE(layer.Get());
  EXPECT_FALSE(panel.Get());
}

// A Hi-net depth with a decimal replays at its depth, not at the surface.
TEST_F(VirtualEEWTest, DecimalDepthReplaysAtItsDepth) {
  auto eew = Make(Rec(QStringLiteral("50.0km")));
  EXPECT_EQ(eew->Depth(), 50);
  // Both warnings publish into the same images, so only their radii are compared. After equal time
  // the deeper source has the smaller circle, because part of the wave's path is spent on the way
  // up.
  auto shallow = std::make_unique<TVirtualEEW>(Rec(QStringLiteral("0km")), nullptr, 240, panel, layer);
  eew->SetTime(Origin + 20s, View);
  shallow->SetTime(Origin + 20s, View);
  EXPECT_LT(eew->SWaveDistance(), shallow->SWaveDistance());
}

TEST_F(VirtualEEWTest, OutsideTheSpanNothingChanges) {
  auto eew = Make(Rec(QStringLiteral("10km")));
  eew->SetTime(Origin + 20s, View);
  const auto drawn = layer.Read();
  // One second before the origin and one past the 240 second span, the nearest times that must be
  // refused.
  for (TDateTime t : {Origin - 1s, Origin + 241s}) {
    eew->SetTime(t, View);
    EXPECT_EQ(eew->CurrentTime(), Origin + 20s);
    EXPECT_EQ(layer.Read(), drawn);
  }
}

TEST_F(VirtualEEWTest, DeeperThan150KmNeverDraws) {
  auto eew = Make(Rec(QStringLiteral("200km")));
  // Steps through the whole span, both ends included, so a drawing that started late would be
  // counted too.
  for (int s = 0; s <= 240; s += 10) eew->SetTime(Origin + std::chrono::seconds(s), View);
  EXPECT_EQ(eew->Drawings(), 0);
  EXPECT_FALSE(layer.Get());
}

TEST_F(VirtualEEWTest, ThePanelTopIsDrawnOnce) {
  auto eew = Make(Rec(QStringLiteral("10km")));
  // Seconds 20 to 29 give ten drawings, while the top part of the panel is reused after the first.
  for (int s = 20; s < 30; ++s) eew->SetTime(Origin + std::chrono::seconds(s), View);
  EXPECT_EQ(eew->Drawings(), 10);
  EXPECT_EQ(eew->TopDrawings(), 1);
}

// The replayed panel is drawn at the frame scale; a change of scale draws it again in full.
TEST_F(VirtualEEWTest, ThePanelIsDrawnAtTheFrameScale) {
  auto eew = Make(Rec(QStringLiteral("10km"), QStringLiteral("6.8")));
  eew->SetTime(Origin + 20s, View);
  // Kept as a copy, because the next SetTime publishes a new panel.
  const QImage one = *panel.Get();
  {
    TScopedFrameScale scale(2);
    // The time is the same as before, so the changed scale alone has to cause the redraw,
    // including the top.
    eew->SetTime(Origin + 20s, View);
  }
  const QImage two = *panel.Get();
  ASSERT_EQ(two.size(), QSize(320, 312));
  EXPECT_EQ(FrameSizeOf(two), TVirtualEEW::PanelSize);
  EXPECT_EQ(eew->TopDrawings(), 2);
  EXPECT_LT(MeanDifferenceToHalved(one, two), 12.0) << "the same layout";
  // The rectangles are in unscaled panel units: the title spans the full width of 160, although
  // the image is 320 pixels wide.
  EXPECT_GT(SplitBlocks(two, QRect(0, 0, 160, 20)), 40) << "title";
  EXPECT_GT(SplitBlocks(two, QRect(82, 24, 74, 32)), 40) << "magnitude";
  EXPECT_GT(SplitBlocks(two, QRect(4, 76, 152, 48)), 40) << "epicentre lines";
}
