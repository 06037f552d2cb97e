/*
 * Checks TEqEach, the object that follows one earthquake, together with the glyph and title colour
 * functions its panel uses. Reports go in through AddReport, which also estimates the intensity at
 * home and fills the voice queue if there is one. CheckState then turns the reports and the time
 * passed into a state, DrawCircle paints the wave fronts on a map layer, and UpdatePanel2 paints
 * the information panel. The fixture sets the home point, the table and a fake clock before each
 * test, since the results depend on all three. Images are judged by counting pixels or probing
 * chosen points, not by comparison with stored pictures.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <vector>

#include "common/clock.h"
#include "common/globals.h"
#include "eew/eq_each.h"
#include "eew_test_support.h"
#include "geo/shindo.h"
#include "support/hidpi_check.h"

using namespace std::chrono_literals;

namespace {
class EqEachTest : public testing::Test {
 protected:
  void SetUp() override {
    SetUserLocation({TestHome, 1.0f});
    table = LoadSojihyo();
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // table.
    ASSERT_FALSE(table->empty());
  }
  // The object gets a copy of the settings as they are at this call; a later change to the member
  // reaches it only through calls that take settings. Without a voice queue a test looks at states
  // or drawing only.
  std::unique_ptr<TEqEach> Make(TVoiceQueue* voice = nullptr) {
    return std::make_unique<TEqEach>(*table, std::make_shared<const TEEWSettings>(settings), voice);
  }
  TScopedFakeClock clock;
  TEEWSettings settings;
  std::unique_ptr<TSojihyo> table;
};

// Pixels of the layer that are not transparent.
int Painted(const QImage& layer) {
  int n = 0;
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) n += qAlpha(layer.pixel(x, y)) > 0;
  return n;
}

// Eastern Japan at zoom 1 (the layer is the map halved) and the Kanto region at zoom 2.
const TCircleView WholeJapan{QRect(360, 100, 600, 700), 1.0f};
const TCircleView Kanto{QRect(480, 380, 300, 350), 2.0f};

// The size fits both views: 600 by 700 map pixels halved, and 300 by 350 taken as they are. The
// fill is needed because a new QImage holds undefined pixels, which Painted would count.
QImage EmptyLayer() {
  QImage layer(300, 350, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}
}  // namespace

// Report sequences and the clock against the states they give.
TEST_F(EqEachTest, ReportSequencesGiveStates) {
  struct TStep {
    std::chrono::seconds advance;  // before the step
    // A null act is a step in which only time passes.
    std::function<void(TEqEach&)> act;
    TEqState expected;  // after CheckState
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
  };
  const TTestQuake far = FarSmall();
  const TTestQuake near;  // intensity at home above 0, S wave due about 20 s after origin
  // std::function needs a callable that can be copied, which a lambda holding a PEEWRec is not.
  // The record is therefore kept in a shared_ptr, and each call hands AddReport a fresh copy to
  // own.
  auto add = [this](PEEWRec rec) { return [this, r = std::shared_ptr<TEEWRec>(rec.release())](TEqEach& eq) mutable {
    eq.AddReport(PEEWRec(new TEEWRec(*r)), settings);
  }; };
  // The steps stand on both sides of each limit. A report that is not final is still active at 59
  // s and inactive at 60 s. In the restart case 50 s + 50 s is only 50 s after the second report,
  // and the 10 s that follow reach 60. A final first report changes between 29 s and 30 s.
  const TCase cases[] = {
      {"no report yet", {{0s, nullptr, esNone}}},
      {"a report not final holds for AfterEachReport, then turns inactive",
       {{0s, add(Report(far, 1)), esActive}, {59s, nullptr, esActive}, {1s, nullptr, esInactive}}},
      {"each newer report restarts AfterEachReport",
       {{0s, add(Report(far, 1)), esActive}, {50s, add(Report(far, 2)), esActive}, {50s, nullptr, esActive},
        {10s, nullptr, esInactive}}},
      {"a first report that is final stays none until AfterLastReport, then final",
       {{0s, add(Report(far, 1, true)), esNone}, {29s, nullptr, esNone}, {1s, nullptr, esFinal}}},
      {"a final report after an active one keeps it active until AfterLastReport",
       {{0s, add(Report(far, 1)), esActive}, {5s, add(Report(far, 2, true)), esActive}, {30s, nullptr, esFinal}}},
      {"the S wave still to come at home holds it active past AfterEachReport",
       {{0s, add(Report(near, 1)), esActive}, {45s, nullptr, esActive}, {60s, nullptr, esInactive}}},
      {"AfterLastUpdate frees it",
       {{0s, add(Report(far, 1)), esActive}, {480s, nullptr, esWaitForDelete}}},
      {"an earthquake older than 600 s goes whatever its reports say",
       {{0s, add(Report(far, 1)), esActive}, {300s, add(Report(far, 2)), esActive},
        {295s, add(Report(far, 3)), esActive}, {6s, nullptr, esWaitForDelete}}},
      {"a cancellation stored as a newer report ends like a final one, the S wave no longer holds it",
       {{0s, add(Report(near, 1)), esActive}, {5s, add(Report(near, 2, false, true)), esActive},
        {30s, nullptr, esFinal}, {30s, nullptr, esFinal}}},
      {"a cancellation that repeats the number is not made active again",
       {{0s, add(Report(near, 1)), esActive}, {1s, [](TEqEach& eq) { eq.DoCancel(); }, esFinal},
        {1s, nullptr, esFinal}, {40s, nullptr, esFinal}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto eq = Make();
    int n = 0;
    for (const TStep& step : c.steps) {
      // The order matters: time passes, then the report arrives, and CheckState judges both
      // together. A report added before the advance would already have aged by the step.
      clock->Advance(step.advance);
      if (step.act) step.act(*eq);
      eq->CheckState(settings);
      EXPECT_EQ(int(eq->EqState()), int(step.expected)) << "step " << n;
      ++n;
    }
  }
}

TEST_F(EqEachTest, TheNearEarthquakeIsFeltAtHomeAndTheFarOneIsNot) {
  // The state table above rests on these two.
  auto near = Make();
  near->AddReport(Report(TTestQuake{}, 1), settings);
  EXPECT_GT(near->Shindo(), 0);
  // A loose window, as the exact arrival comes from the table. What counts is that the S wave is
  // still ahead when the report arrives.
  EXPECT_GT(near->SWaveReached(), clock->NowJst() + 10s);
  EXPECT_LT(near->SWaveReached(), clock->NowJst() + 40s);
  auto far = Make();
  far->AddReport(Report(FarSmall(), 1), settings);
  // An earthquake not felt at home may have an estimate below zero, so the check is not for
  // equality.
  EXPECT_LE(far->Shindo(), 0);
}

TEST_F(EqEachTest, DepthTexts) {
  // Spaces and the case of the unit do not matter and the unit may be missing. A text without a
  // number gives 0, the same as an empty one.
  const std::pair<const char*, int> cases[] = {{"10km", 10}, {" 10 KM ", 10}, {"10Km", 10}, {"10", 10},
                                               {"不明", 0},   {"", 0},         {"40km", 40}};
  for (const auto& [text, km] : cases) EXPECT_EQ(DepthKm(QString::fromUtf8(text)), km) << text;
}

// Which glyphs show a value: 0-9 large digits, 10-19 small ones, 20/21 -/+, 22/23 弱/強.
TEST(EqEachGlyphs, ValuesBecomeGlyphs) {
  struct TCase {
    TImageFontKind kind;
    float value;
    std::vector<int> glyphs;
  };
  // Magnitude 7.2 is the large 7 and, for the small 2, 10 + 2 = 12. Values past the end are held
  // at the highest that can be shown: magnitude 12.0 becomes 9.9, thus {9, 19}, and intensity 9.0
  // becomes 7.9. As a class, 4.49 is still 4, 4.5 is already 5 with a minus (20) and 5.0 is 5 with
  // a plus (21); 4 and 7 carry no sign.
  const TCase cases[] = {
      {ifMagnitude, 7.2f, {7, 12}},  {ifMagnitude, 12.0f, {9, 19}}, {ifMagnitude, 0.0f, {0}},
      {ifMagnitude, -1.0f, {0}},     {ifShindo, 4.44f, {4, 14}},     {ifShindo, 9.0f, {7, 19}},
      {ifShindoSign, 4.49f, {4}},    {ifShindoSign, 2.5f, {3}},      {ifShindoSign, 4.5f, {5, 20}},
      {ifShindoSign, 4.99f, {5, 20}}, {ifShindoSign, 5.0f, {5, 21}},  {ifShindoSign, 5.49f, {5, 21}},
      {ifShindoSign, 5.5f, {6, 20}},  {ifShindoSign, 6.0f, {6, 21}},  {ifShindoSign, 6.5f, {7}},
      {ifShindoStrength, 4.5f, {5, 22}}, {ifShindoStrength, 5.2f, {5, 23}}, {ifShindoStrength, 5.7f, {6, 22}},
      {ifShindoStrength, 6.2f, {6, 23}}, {ifShindoStrength, 8.0f, {7}},
      {ifLPE, 3.4f, {3, 14}},         {ifLPE, 6.0f, {4, 19}},          {ifLPEInteger, 4.6f, {4}},
      {ifLPEInteger, 2.4f, {2}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GlyphsFor(c.kind, c.value), c.glyphs) << int(c.kind) << " " << c.value;
    // The classes agree with the intensity texts.
    if (c.kind == ifShindoStrength && c.value >= 4.5f && c.value < 6.5f) {
      // Only classes 5 and 6 have a second glyph. Outside the range tested above the list may hold
      // one entry, and g[1] would be read past its end.
      const std::vector<int>& g = c.glyphs;
      EXPECT_EQ(ShindoToText(c.value), QString::number(g[0]) + (g[1] == 22 ? QStringLiteral("弱") : QStringLiteral("強")));
    }
  }
}

TEST(EqEachGlyphs, GlyphsAreBlendedIntoTheColourOfTheClassAndKeepTheAlpha) {
  TEEWSettings s;
  // This format does not premultiply, so the colour and the alpha of a pixel can be checked
  // independently of each other.
  QImage panel(160, 156, QImage::Format_ARGB32);
  panel.fill(QColor::fromRgba(0x80000000));
  SetImageFont(panel, QRect(4, 24, 74, 32), ifShindoStrength, 5.2f, s);  // "5強" in the colour of 5
  const QColor five = QColor::fromRgba(s.ShindoColors[5]);
  int inked = 0;
  for (int y = 24; y < 56; ++y)
    for (int x = 4; x < 78; ++x) {
      const QRgb p = panel.pixel(x, y);
      EXPECT_EQ(qAlpha(p), 0x80);
      // Only pixels close to the full class colour count; those blended partly with the black
      // ground fall short in red or green.
      if (qRed(p) > five.red() - 8 && qGreen(p) > five.green() - 8 && qGreen(p) < five.green() + 8) ++inked;
    }
  EXPECT_GT(inked, 40) << "the glyphs are drawn in the class colour";
  // The box ends at x = 77, so x = 100 lies to the right of it.
  EXPECT_EQ(panel.pixel(100, 40), QColor::fromRgba(0x80000000).rgba()) << "nothing beside the box";
}

TEST_F(EqEachTest, AnnouncementsFollowTheLevelsOnceTheEarthquakeIsAnnounced) {
  struct TCase {
    const char* name;
    std::function<void(TEEWRec&)> edit;
    float shindoThreshold;  // Notification.Value2
    int expectedLevel;      // -1: nothing announced
  };
  const TCase cases[] = {
      {"home estimate equal to the threshold", nullptr, -1, nlEstShindo},
      {"a warning", [](TEEWRec& r) { r.IsAlert = true; }, 4.0f, nlAlertInOtherArea},
      {"a cancellation of an earthquake never announced", [](TEEWRec& r) { r.IsCancel = true; }, 4.0f, -1},
      {"the maximum intensity", [](TEEWRec& r) { r.MaxShindo = QStringLiteral("5弱"); }, 9.0f, -1},
      {"the lowest class is silent by default", [](TEEWRec& r) { r.MaxShindo = "1"; r.Magunitude = 3; }, 9.0f, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVoiceQueue voice;
    auto eq = Make(&voice);
    PEEWRec rec = Report(TTestQuake{}, 1);
    if (c.edit) c.edit(*rec);
    TEEWSettings s = settings;
    // Levels count from 1 and the arrays from 0, hence the subtraction here and for the volume
    // below.
    s.Values[nlEstShindo - 1] = c.shindoThreshold;
    if (c.shindoThreshold < 0) {
      // Equality counts: the threshold is the estimate itself.
      auto probe = Make();
      // The estimate is not written down as a number. A second earthquake without a voice queue
      // computes it from the same report, so the threshold is the very same float and the test
      // really meets equality.
      probe->AddReport(Report(TTestQuake{}, 1), s);
      s.Values[nlEstShindo - 1] = probe->Shindo();
    }
    // The report is handed over here, so edits have to come before; rec is empty afterwards.
    eq->AddReport(std::move(rec), s);
    auto info = voice.Pop();
    if (c.expectedLevel < 0) {
      EXPECT_EQ(info, nullptr);
      EXPECT_FALSE(eq->Sound());
      continue;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(int(info->NotifyLevel), c.expectedLevel);
    EXPECT_EQ(info->EqID, TTestQuake{}.Id);
    EXPECT_EQ(info->ReachTime, eq->SWaveReached());
    EXPECT_EQ(info->CalcResult, crOK);
    EXPECT_FLOAT_EQ(info->Volume, s.Volumes[size_t(c.expectedLevel - 1)]);
  }
}

TEST_F(EqEachTest, OnceAnnouncedEveryLaterReportIsAnnouncedIncludingTheCancellation) {
  TVoiceQueue voice;
  auto eq = Make(&voice);
  eq->AddReport(Report(TTestQuake{}, 1, false, false, true), settings);  // a warning: announced
  // A report this weak is silent on its own, as the table above shows for magnitude 3 and class 1.
  // It is announced here only because the warning before it was, and the same holds for the
  // cancellation.
  TTestQuake quiet;
  quiet.Magnitude = 2.0f;
  quiet.MaxShindo = "1";
  eq->AddReport(Report(quiet, 2), settings);
  eq->AddReport(Report(quiet, 3, false, true), settings);
  std::vector<int> levels;
  while (auto info = voice.Pop()) levels.push_back(info->NotifyLevel);
  EXPECT_EQ(levels, (std::vector<int>{nlAlertInOtherArea, nlOthersm, nlCancel}));
}

TEST_F(EqEachTest, FrontsAreDrawnOnlyBetween10And180SecondsAfterOrigin) {
  struct TCase {
    int ageSec;
    bool fronts;
  };
  // Both ends are excluded: nothing at 10 s, fronts at 11 s and at 179 s, nothing again at 180 s.
  const TCase cases[] = {{5, false}, {10, false}, {11, true}, {100, true}, {179, true}, {180, false}, {250, false}};
  for (const TCase& c : cases) {
    TTestQuake q;
    // Ages above 100 s are reached in two parts. For 180 the report is 100 s old at the first
    // drawing and the clock then advances 80 s; for 5 the second part is 0 and both drawings show
    // the same moment.
    q.Age = std::chrono::seconds(std::min(c.ageSec, 100));
    auto eq = Make();
    eq->AddReport(Report(q, 1), settings);
    // Drawn once at most 100 s after origin first, so that radii kept from then would show.
    QImage first = EmptyLayer();
    eq->DrawCircle(first, WholeJapan);
    clock->Advance(std::chrono::seconds(std::max(0, c.ageSec - 100)));
    QImage layer = EmptyLayer();
    eq->DrawCircle(layer, WholeJapan);
    EXPECT_EQ(eq->PWaveDistance() > 0, c.fronts) << c.ageSec << " " << eq->PWaveDistance() << " " << Painted(layer);
    // The epicentre mark stays on the layer without fronts, so the limit is the 256 pixels it may
    // cover at most.
    const int markOnly = 16 * 16;
    EXPECT_EQ(Painted(layer) > markOnly, c.fronts) << c.ageSec << " " << Painted(layer);
  }
}

TEST_F(EqEachTest, APFrontIsDrawnBeforeTheSFrontReachesTheSurface) {
  TTestQuake deep;
  deep.Depth = "100km";
  deep.Age = 24s;  // P is up (about 17 s), S not yet (about 28 s)
  auto eq = Make();
  eq->AddReport(Report(deep, 1), settings);
  QImage layer = EmptyLayer();
  eq->DrawCircle(layer, Kanto);
  EXPECT_GT(eq->PWaveDistance(), 100);
  EXPECT_LE(eq->PWaveDistance(), 200);
  // 0 means that this front has not come up yet. The P front must be drawn all the same, without
  // waiting for the S front.
  EXPECT_EQ(eq->SWaveDistance(), 0);
  EXPECT_GT(Painted(layer), 1000) << "the P front is on the layer";
}

TEST_F(EqEachTest, ACancelledEarthquakeDrawsNeitherFrontsNorEpicentre) {
  TTestQuake q;
  // 30 s lies inside the span in which fronts are drawn, so an empty layer can only come from the
  // cancellation.
  q.Age = 30s;
  // A cancellation comes in two ways: as a newer report that is stored, or through DoCancel when
  // it repeats the number already held. Both must have the same effect.
  for (bool stored : {true, false}) {
    auto eq = Make();
    eq->AddReport(Report(q, 1), settings);
    if (stored)
      eq->AddReport(Report(q, 2, false, true), settings);
    else
      eq->DoCancel();
    QImage layer = EmptyLayer();
    eq->DrawCircle(layer, WholeJapan);
    EXPECT_TRUE(eq->Canceled());
    // Exactly 0, as even the epicentre mark must be gone.
    EXPECT_EQ(Painted(layer), 0) << (stored ? "stored" : "repeated");
  }
}

TEST_F(EqEachTest, ThePanelIsDrawnInFullOnlyForANewerReport) {
  auto eq = Make();
  QImage panel;
  // One point each in the title bar, the time box and the upper part, placed where plain
  // background shows and no text.
  const QPoint title(2, 2), timeBox(6, 130), upper(100, 74);
  // Report 0 is never drawn in full: only the time box.
  eq->AddReport(Report(TTestQuake{}, 0), settings);
  eq->UpdatePanel2(panel);
  ASSERT_EQ(panel.size(), QSize(160, 156));
  // Transparent means that the title bar was not painted, although the panel itself was created.
  EXPECT_EQ(qAlpha(panel.pixel(title)), 0);
  EXPECT_EQ(panel.pixel(timeBox), settings.TimeBackColor);

  eq->AddReport(Report(TTestQuake{}, 1), settings);
  eq->UpdatePanel2(panel);
  EXPECT_EQ(panel.pixel(title), settings.NormalTitleBackColor);
  EXPECT_EQ(panel.pixel(upper), settings.NormalBackColor);

  // The same number again: the upper part stays as it was (marked here), the time box is redrawn.
  panel.setPixel(upper, 0xFF123456);
  panel.setPixel(timeBox, 0xFF123456);
  eq->UpdatePanel2(panel);
  EXPECT_EQ(panel.pixel(upper), 0xFF123456u);
  EXPECT_EQ(panel.pixel(timeBox), settings.TimeBackColor);
  // Forced (another earthquake drew the panel meanwhile): in full.
  eq->UpdatePanel2(panel, true);
  // The marker set above has been painted over, although the report number is still the same.
  EXPECT_EQ(panel.pixel(upper), settings.NormalBackColor);

  // A warning and then its cancellation change the title bar.
  eq->AddReport(Report(TTestQuake{}, 2, false, false, true), settings);
  eq->UpdatePanel2(panel);
  EXPECT_EQ(panel.pixel(title), settings.AlertTitleBackColor);
  eq->AddReport(Report(TTestQuake{}, 3, false, true), settings);
  eq->UpdatePanel2(panel);
  EXPECT_EQ(panel.pixel(title), settings.CancelTitleBackColor);
  // A cancelled panel takes the training background in its upper part; only the title bar has a
  // colour of its own for it.
  EXPECT_EQ(panel.pixel(upper), settings.TrainingBackColor);
}

// At a frame scale of 2 the panel keeps its layout in frame pixels and its text and figures are
// drawn at the finer resolution, not enlarged from the panel drawn at 1.
TEST_F(EqEachTest, ThePanelIsDrawnAtTheFrameScale) {
  auto eq = Make();
  eq->AddReport(Report(TTestQuake{}, 1), settings);
  QImage one;
  eq->UpdatePanel2(one);
  QImage two;
  {
    // The block ends the scale of 2 before the sizes are checked, so the last UpdatePanel2 below
    // runs at 1 again.
    TScopedFrameScale scale(2);
    eq->UpdatePanel2(two);
  }
  ASSERT_EQ(one.size(), QSize(160, 156));
  ASSERT_EQ(two.size(), QSize(320, 312));
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  EXPECT_EQ(two.deviceIndependentSize(), QSizeF(160, 156));
  // pixel counts device pixels, so the frame points 2, 2 and 100, 74 and 6, 130 are read at twice
  // their coordinates.
  EXPECT_EQ(two.pixel(4, 4), settings.NormalTitleBackColor);
  EXPECT_EQ(two.pixel(200, 148), settings.NormalBackColor);
  EXPECT_EQ(two.pixel(12, 260), settings.TimeBackColor);
  EXPECT_LT(MeanDifferenceToHalved(one, two), 12.0) << "the same layout";
  struct TArea {
    const char* name;
    QRect frame;
  } areas[] = {{"title", QRect(0, 0, 160, 20)},
               {"intensity glyphs", QRect(4, 24, 74, 32)},
               {"magnitude glyphs", QRect(82, 24, 74, 32)},
               {"epicentre lines", QRect(4, 76, 152, 48)},
               {"seconds left", QRect(4, 128, 152, 24)}};
  // Each area is checked by itself, so a part that was merely enlarged cannot hide behind the
  // finer ones.
  for (const TArea& a : areas) EXPECT_GT(SplitBlocks(two, a.frame), 40) << a.name;
  // Drawn again at 1: a panel of the old scale is made anew.
  eq->UpdatePanel2(two);
  EXPECT_EQ(two.size(), QSize(160, 156));
  EXPECT_EQ(two.devicePixelRatio(), 1.0);
}

// A glyph blended into a panel at ratio 2 covers the same frame pixels as at ratio 1.
TEST(EqEachGlyphs, GlyphsAreBlendedAtThePanelsScale) {
  TEEWSettings s;
  auto inkBox = [&](double scale) {
    QImage panel = ScaledImage(QSize(160, 156), scale, QImage::Format_ARGB32);
    panel.fill(QColor::fromRgba(0xFF000000));
    SetImageFont(panel, QRect(82, 24, 74, 32), ifMagnitude, 7.4f, s);
    // Uniting a null rectangle with a pixel gives that pixel, so the box grows from the first ink
    // found. It stays null, and the ASSERT below fails, when nothing was drawn.
    QRect box;
    for (int y = 0; y < panel.height(); ++y)
      for (int x = 0; x < panel.width(); ++x)
        if ((panel.pixel(x, y) & 0x00FFFFFF) != 0) box |= QRect(x, y, 1, 1);
    return std::pair(box, panel);
  };
  const auto [one, panelOne] = inkBox(1);
  const auto [two, panelTwo] = inkBox(2);
  ASSERT_FALSE(one.isEmpty());
  EXPECT_TRUE(QRect(82, 24, 74, 32).contains(one)) << "inside the magnitude box";
  EXPECT_NEAR(two.left(), 2 * one.left(), 2);
  EXPECT_NEAR(two.top(), 2 * one.top(), 2);
  // right and bottom name the last pixel inside. Frame pixel 100 covers 200 and 201 at ratio 2,
  // hence the added 1; left and top need none.
  EXPECT_NEAR(two.right(), 2 * one.right() + 1, 2);
  EXPECT_NEAR(two.bottom(), 2 * one.bottom() + 1, 2);
  EXPECT_GT(SplitBlocks(panelTwo, QRect(82, 24, 74, 32)), 40) << "drawn at the finer resolution";
}

// The title's text keeps its colour where it reads on the bar, else turns white (or black).
TEST(EqEachTitle, TheTitleTextReadsOnEveryTitleBar) {
  const TEEWSettings s;
  // Yellow on white is the row that needs black: white text would vanish on a white bar.
  struct TCase {
    const char* name;
    TAlphaColor text, back, expected;
  } cases[] = {
      {"report: blue on orange", s.TitleFontColor, s.NormalTitleBackColor, s.TitleFontColor},
      {"warning: blue on red", s.TitleFontColor, s.AlertTitleBackColor, 0xFFFFFFFF},
      {"cancelled: blue on dark grey", s.TitleFontColor, s.CancelTitleBackColor, 0xFFFFFFFF},
      {"yellow on white", 0xFFFFFF00, 0xFFFFFFFF, 0xFF000000},
      {"black on white", 0xFF000000, 0xFFFFFFFF, 0xFF000000},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TitleTextColor(c.text, c.back), c.expected) << c.name;
    // The least ratio holds for kept and replaced colours alike, so a new default colour that
    // cannot be read on its bar fails here.
    EXPECT_GE(ContrastRatio(TitleTextColor(c.text, c.back), c.back), 3.0) << c.name;
  }
  EXPECT_NEAR(ContrastRatio(0xFF000000, 0xFFFFFFFF), 21.0, 0.01);
  // Pure blue has luminance 0.0722 and pure red 0.2126; with 0.05 added to each, 0.2626 / 0.1222
  // is about 2.15. That is below 3, so blue text is not kept on such a red.
  EXPECT_NEAR(ContrastRatio(0xFF0000FF, 0xFFFF0000), 2.15, 0.01);
}

// The warning's title is drawn in white on its red bar.
TEST_F(EqEachTest, TheWarningsTitleIsWhiteOnRed) {
  auto eq = Make();
  eq->AddReport(Report(TTestQuake{}, 1, false, false, true), settings);
  QImage panel;
  eq->UpdatePanel2(panel);
  int white = 0, blue = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 160; ++x) {
      const QRgb p = panel.pixel(x, y);
      white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
      // Strong blue with little red is the title's usual colour. White blended into the red bar
      // keeps its red high, so soft edges of white letters do not count as blue.
      blue += qBlue(p) > 128 && qRed(p) < 128;
    }
  EXPECT_GT(white, 60);
  EXPECT_EQ(blue, 0);
}
