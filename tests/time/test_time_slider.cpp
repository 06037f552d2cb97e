// The time slider without its widget: strip geometry, the trace chart, markers and callouts, the
// time shift with stepping and playing, the replayed warning following the slider, and memory over
// more than 150 minutes of trace. Time comes from the fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "common/clock.h"
#include "common/globals.h"
#include "monitor/monitor_state.h"
#include "time/time_slider.h"

using namespace std::chrono_literals;
namespace ss = SliderStrip;

namespace {
TDateTime At(int h, int m, int s, int day = 15) { return TDateTime::Encode(2026, 12, day, h, m, s); }

TraceRec Trace(TDateTime t, uint8_t level) {
  TraceRec r;
  r.DateTime = t;
  r.Scale.fill(level);
  r.NRScale.fill(level);
  return r;
}

std::shared_ptr<const TEqHistRec> HistRec(TEqHistSite site, TDateTime occur, QString depth = QStringLiteral("10km"),
                                          QString magnitude = QStringLiteral("5.0")) {
  auto rec = std::make_shared<TEqHistRec>();
  rec->EqHistSite = site;
  rec->OccurDateTime = occur;
  rec->EpiCenterName = QStringLiteral("宮城県沖");
  rec->EpiCenterPos = QPointF(142.4, 38.3);
  rec->Depth = depth;
  rec->Magnitude = magnitude;
  return rec;
}

std::unique_ptr<TSliderHistRec> Marker(TSliderHistKind kind, TDateTime t, std::shared_ptr<const TEqHistRec> rec = {}) {
  auto m = std::make_unique<TSliderHistRec>();
  m->AKind = kind;
  m->DateTime = t;
  m->Text = QStringLiteral("宮城,岩手");
  m->ARec = rec;
  return m;
}

// What the slider did to the outside.
struct TSeen {
  std::vector<TDateTime> Fetched;
  std::vector<bool> ShiftChanges;
  std::vector<bool> ShiftOnAtHook;
  std::vector<int> Timer;
  bool Buttons = false;
  QString Speed;
};

class TimeSliderTest : public testing::Test {
 protected:
  void SetUp() override {
    EventState = 0;
    TimeShiftOn = false;
    slider = Make();
  }
  void TearDown() override {
    slider.reset();
    EventState = 0;
    TimeShiftOn = false;
    ReplayPanelBitmap.Set(nullptr);
    ReplayLayerBitmap.Set(nullptr);
  }
  std::unique_ptr<TTimeSlider> Make() {
    TSliderHooks h;
    h.FetchPast = [this](TDateTime t) { seen.Fetched.push_back(t); };
    h.TimeShiftChanged = [this](bool on) {
      seen.ShiftChanges.push_back(on);
      seen.ShiftOnAtHook.push_back(TimeShiftOn.load());
    };
    h.PlayTimer = [this](int ms) { seen.Timer.push_back(ms); };
    h.SliderBtnOnOff = [this](bool on) { seen.Buttons = on; };
    h.SetShiftedTime = [this](TDateTime, const QString& speed) { seen.Speed = speed; };
    h.View = [] { return TCircleView{QRect(300, 50, 600, 700), 1.0f}; };
    return std::make_unique<TTimeSlider>(std::move(h), [this] { return settings; });
  }
  TScopedFakeClock clock{At(12, 0, 10)};
  TSliderSettings settings;
  TSeen seen;
  std::unique_ptr<TTimeSlider> slider;
};
}  // namespace

TEST(SliderGeometry, TimeToColumn) {
  const TDateTime base = At(12, 0, 10);
  struct Case {
    TDateTime t;
    int column;
  } cases[] = {{At(12, 0, 10), 299}, {At(12, 0, 0), 299},  {At(11, 59, 59), 298}, {At(11, 59, 30), 298},
               {At(11, 59, 29), 297}, {At(11, 0, 0), 179}, {At(9, 30, 30), 0},    {At(9, 30, 0), -1},
               {At(12, 0, 30), -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ss::ColumnOf(c.t, base), c.column) << c.t.ToString(QStringLiteral("hh:mm:ss")).toStdString();
    if (c.column >= 0) EXPECT_EQ(ss::ColumnOf(ss::TimeAtColumn(c.column, base), base), c.column);
  }
  EXPECT_EQ(ss::TimeAtColumn(299, base), At(12, 0, 0));
  EXPECT_EQ(ss::TimeAtColumn(0, base), At(9, 30, 30));
}

// A tile holds columns 0..119 of its hour: the first second of the next hour and the last one of
// the hour before fall outside it (neither writes into the tile).
TEST(SliderGeometry, TileColumnsStayInsideTheHour) {
  TSliderBitmap tile;
  const TColorScale scale;
  tile.Clear(At(12, 0, 0), scale, 0xFF0000C0);
  struct Case {
    TDateTime t;
    int column;
  } cases[] = {{At(12, 0, 0), 0},   {At(12, 0, 29), 0},   {At(12, 0, 30), 1}, {At(12, 30, 0), 60},
               {At(12, 59, 59), 119}, {At(13, 0, 0), -1}, {At(11, 59, 59), -1}};
  for (const Case& c : cases) EXPECT_EQ(tile.ColumnOf(c.t), c.column) << c.t.ToString(QStringLiteral("hh:mm:ss")).toStdString();

  TSliderBitmap::TValues values;
  values.fill(50);
  const QImage before = tile.Bitmap();
  tile.SetData(values, At(13, 0, 0), scale, 0xFF0000C0);
  tile.SetData(values, At(11, 59, 59), scale, 0xFF0000C0);
  EXPECT_EQ(tile.Bitmap(), before);
  tile.SetData(values, At(12, 59, 59), scale, 0xFF0000C0);
  EXPECT_EQ(tile.Bitmap().pixel(119, 0), scale.IndexToColor(50));
  EXPECT_EQ(tile.Bitmap().pixel(118, 0), scale.IndexToColor(0));
}

// The hour scale in Japan time: five marks every half hour back from the newest, labels on the
// full hours, across midnight.
TEST_F(TimeSliderTest, HourScaleAcrossMidnight) {
  clock->SetNow(At(0, 10, 5, 16));
  slider->UpdateArray(Trace(At(0, 10, 0, 16), 0));
  const auto marks = slider->ScaleMarks();
  struct Expect {
    int column;
    const char* label;
  } expected[] = {{279, "00:00"}, {219, ""}, {159, "23:00"}, {99, ""}, {39, "22:00"}};
  ASSERT_EQ(marks.size(), std::size(expected));
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(marks[i].Column, expected[i].column);
    EXPECT_EQ(marks[i].OnHour ? marks[i].Time.ToString(QStringLiteral("hh:mm")) : QString(),
              QString::fromLatin1(expected[i].label));
    // The tick mark: black in rows 13-15 of the scale band.
    EXPECT_EQ(slider->Strip().pixel(marks[i].Column, 14), 0xFF000000u);
  }
}

TEST_F(TimeSliderTest, ASecondRecordInTheBucketAveragesAndANewBucketAdvances) {
  slider->UpdateArray(Trace(At(12, 0, 0), 20));
  slider->UpdateArray(Trace(At(12, 0, 20), 40));
  EXPECT_EQ(slider->BaseTime(), At(12, 0, 0));
  EXPECT_EQ(slider->Accumulator().CalcScale(0), 30);
  const TColorScale scale;
  EXPECT_EQ(slider->Strip().pixel(299, ss::ScaleHeight), scale.IndexToColor(30));

  slider->UpdateArray(Trace(At(12, 0, 30), 10));
  EXPECT_EQ(slider->BaseTime(), At(12, 0, 30));
  EXPECT_EQ(slider->Accumulator().CalcScale(0), 10);
  // The closed bucket moved one column left; the new one is in column 299.
  EXPECT_EQ(slider->Strip().pixel(298, ss::ScaleHeight), scale.IndexToColor(30));
  EXPECT_EQ(slider->Strip().pixel(299, ss::ScaleHeight), scale.IndexToColor(10));
}

// A row above Trace64Min for more than MaxSpotError seconds is an instrument fault: it is drawn
// with its neighbours' average.
TEST(TraceAccumulator, ALongHighRowTakesItsNeighbours) {
  TTraceAccumulator acc;
  std::array<uint8_t, 100> levels{};
  levels[20] = levels[21] = 60;  // row 10
  levels[18] = levels[19] = 10;  // row 9
  levels[22] = levels[23] = 20;  // row 11
  for (int bucket = 0; bucket < 7; ++bucket) {
    acc.Add(levels);
    EXPECT_EQ(acc.RowValues(8, 180)[10], 60) << bucket;
    acc.CloseBucket(8);
  }
  acc.Add(levels);
  EXPECT_EQ(acc.ConCount(10), 7);
  EXPECT_EQ(acc.RowValues(8, 180)[10], 15);
  // Values below Trace64Min draw as nothing.
  EXPECT_EQ(acc.RowValues(12, 600)[9], 0);
  EXPECT_EQ(acc.RowValues(8, 600)[9], 10);
}

TEST_F(TimeSliderTest, MarkersArePlacedByKindAndTime) {
  slider->UpdateArray(Trace(At(12, 0, 0), 0));
  auto hinet = HistRec(asHinet, At(11, 0, 10));
  slider->AddToHistList(Marker(shOthers, At(11, 0, 10), hinet));
  slider->AddToHistList(Marker(shKyoshin, At(11, 30, 0)));
  ASSERT_EQ(slider->HistoryList().size(), 2u);
  EXPECT_EQ(slider->MarkerApex(*slider->HistoryList()[1]), QPoint(179, 8));
  EXPECT_EQ(slider->MarkerApex(*slider->HistoryList()[0]), QPoint(239, 16));
  // The triangles are drawn in their colours.
  EXPECT_EQ(slider->Strip().pixel(180, 5), settings.Hinet);
  EXPECT_EQ(slider->Strip().pixel(240, 13), settings.Kyoshin);
}

TEST_F(TimeSliderTest, AClickSelectsTheMarkerWithinTolerance) {
  slider->UpdateArray(Trace(At(12, 0, 0), 0));
  slider->AddToHistList(Marker(shKyoshin, At(11, 0, 10)));
  const int column = slider->ColumnOf(At(11, 0, 10));
  EXPECT_NE(slider->MarkerAtColumn(column - 2), nullptr);
  EXPECT_EQ(slider->MarkerAtColumn(column - 11), nullptr);
}

// Several sources report one earthquake at the same time: the click offers the one with a replay.
TEST_F(TimeSliderTest, OfEquallyNearMarkersTheReplayableOneIsChosen) {
  slider->UpdateArray(Trace(At(12, 0, 0), 0));
  const auto hinet = HistRec(asHinet, At(11, 0, 10)), aqua = HistRec(asAquaReal, At(11, 0, 10));
  slider->AddToHistList(Marker(shOthers, At(11, 0, 10), hinet));
  slider->AddToHistList(Marker(shOthers, At(11, 0, 10), aqua));
  const TSliderHistRec* m = slider->MarkerAtColumn(slider->ColumnOf(At(11, 0, 10)));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ARec.lock(), hinet);
}

TEST_F(TimeSliderTest, CalloutsByKind) {
  // The markers hold their records weakly: the history list keeps them.
  const auto records = {HistRec(asHinet, At(11, 0, 10)), HistRec(asKisho, At(11, 0, 10)), HistRec(asAquaReal, At(11, 0, 10))};
  auto hinet = Marker(shOthers, At(11, 0, 10), records.begin()[0]);
  auto jma = Marker(shOthers, At(11, 0, 10), records.begin()[1]);
  auto aqua = Marker(shOthers, At(11, 0, 10), records.begin()[2]);
  auto kyoshin = Marker(shKyoshin, At(11, 0, 10));
  const auto h = slider->CalloutFor(*hinet);
  EXPECT_EQ(h.Lines, QStringList({"Hi-net地震情報", "11:00:10 宮城県沖", "深さ: 10km  M5.0"}));
  EXPECT_TRUE(h.Replay);
  EXPECT_EQ(h.Width, 160);
  EXPECT_TRUE(slider->CalloutFor(*jma).Replay);
  const auto a = slider->CalloutFor(*aqua);
  EXPECT_EQ(a.Lines.value(0), QStringLiteral("AQUA地震情報"));
  EXPECT_FALSE(a.Replay);
  EXPECT_EQ(a.Width, 130);
  EXPECT_EQ(slider->CalloutFor(*kyoshin).Lines, QStringList({"微小地震検知", "11:00:10", "宮城 岩手"}));
}

TEST_F(TimeSliderTest, MarkerTimeOnlyInsideTheSpan) {
  const TDateTime now = CorrectedNow();
  EXPECT_FALSE(slider->SetMarkerTime(now - 30s));
  EXPECT_FALSE(slider->SetMarkerTime(now - 9360s));  // 2.6 hours
  EXPECT_EQ(slider->PlayState(), psLive);
  EXPECT_FALSE(TimeShiftOn.load());
  EXPECT_TRUE(seen.Fetched.empty());

  EXPECT_TRUE(slider->SetMarkerTime(now - 600s));
  EXPECT_EQ(slider->PlayState(), psPaused);
  EXPECT_TRUE(TimeShiftOn.load());
  EXPECT_TRUE(seen.Buttons);
  EXPECT_EQ(seen.Fetched, std::vector<TDateTime>{now - 600s});
}

TEST_F(TimeSliderTest, PlayButtonCyclesTheFourSpeeds) {
  ASSERT_TRUE(slider->SetMarkerTime(CorrectedNow() - 600s));
  const int expected[] = {1000, 500, 200, 100, 1000};
  const char* texts[] = {"x1", "x2", "x5", "x10", "x1"};
  for (int press = 0; press < 5; ++press) {
    slider->SliderButtonClick(4);
    EXPECT_EQ(slider->PlayState(), psForward);
    EXPECT_EQ(seen.Timer.back(), expected[press]) << press;
    EXPECT_EQ(seen.Speed, QString::fromLatin1(texts[press]));
  }
  slider->SliderButtonClick(0);
  EXPECT_EQ(slider->PlayState(), psBackward);
  EXPECT_EQ(seen.Timer.back(), 1000);
  slider->SliderButtonClick(2);
  EXPECT_EQ(slider->PlayState(), psPaused);
  EXPECT_EQ(seen.Timer.back(), 0);
}

TEST_F(TimeSliderTest, SteppingOnlyWhilePausedAndNothingWhileLive) {
  slider->SliderButtonClick(3);
  slider->SliderButtonClick(4);
  EXPECT_EQ(slider->PlayState(), psLive);
  EXPECT_TRUE(seen.Timer.empty());
  const TDateTime t = CorrectedNow() - 600s;
  ASSERT_TRUE(slider->SetMarkerTime(t));
  slider->SliderButtonClick(3);
  EXPECT_EQ(slider->MarkerTime(), t + 1s);
  slider->SliderButtonClick(1);
  slider->SliderButtonClick(1);
  EXPECT_EQ(slider->MarkerTime(), t - 1s);
  slider->SliderButtonClick(4);
  slider->SliderButtonClick(3);
  EXPECT_EQ(slider->MarkerTime(), t - 1s);
}

TEST_F(TimeSliderTest, PlayingForwardStopsSixtySecondsBeforeNow) {
  const TDateTime now = CorrectedNow();
  ASSERT_TRUE(slider->SetMarkerTime(now - 65s));
  slider->SliderButtonClick(4);
  int steps = 0;
  while (slider->PlayState() == psForward && steps < 100) {
    slider->PlayStep();
    ++steps;
  }
  EXPECT_EQ(slider->PlayState(), psPaused);
  EXPECT_EQ(slider->MarkerTime(), now - 61s);
  EXPECT_EQ(seen.Timer.back(), 0);
}

// Back to live: the time-shift flag is down before the pollers are routed again, so the live
// display resumes; the past-image fetcher is told that nothing is wanted any more.
TEST_F(TimeSliderTest, BackToLiveLowersTheFlagBeforeRerouting) {
  ASSERT_TRUE(slider->SetMarkerTime(CorrectedNow() - 600s));
  slider->SliderButtonClick(5);
  EXPECT_EQ(slider->PlayState(), psLive);
  EXPECT_FALSE(TimeShiftOn.load());
  EXPECT_EQ(seen.ShiftChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(seen.ShiftOnAtHook, (std::vector<bool>{true, false}));
  EXPECT_TRUE(seen.Fetched.back().IsZero());
  EXPECT_FALSE(seen.Buttons);
}

TEST_F(TimeSliderTest, DraggingTheChartScrubsTheColumns) {
  slider->UpdateArray(Trace(At(12, 0, 0), 0));
  slider->ChartDragged(200);
  slider->ChartDragged(200);
  slider->ChartDragged(150);
  EXPECT_EQ(seen.Fetched, (std::vector<TDateTime>{slider->TimeAtColumn(200), slider->TimeAtColumn(150)}));
  EXPECT_EQ(slider->Strip().pixel(150, ss::ScaleHeight + 10), settings.TimeLineColor);
}

TEST_F(TimeSliderTest, TheReplayFollowsTheSliderAndEndsWithIt) {
  EEWLayerBitmap.Set(nullptr);
  const TDateTime origin = CorrectedNow() - 600s;
  auto rec = HistRec(asHinet, origin);
  auto marker = Marker(shOthers, origin, rec);
  slider->Replay(*marker);
  ASSERT_NE(slider->VirtualEEW(), nullptr);
  EXPECT_TRUE(EventStateHas(esReplayEEW));
  int drawn = 0;
  for (int s = 1; s <= 30; ++s) {
    slider->SliderButtonClick(3);
    // Each second with both fronts on the surface is drawn for that second.
    if (slider->VirtualEEW()->Drawings() > drawn) {
      drawn = slider->VirtualEEW()->Drawings();
      EXPECT_EQ(slider->VirtualEEW()->CurrentTime(), slider->MarkerTime());
    }
  }
  EXPECT_GT(drawn, 20);
  EXPECT_EQ(slider->VirtualEEW()->CurrentTime(), origin + 30s);
  EXPECT_GT(slider->VirtualEEW()->SWaveDistance(), 0);
  // The replay draws on its own layer; a live warning's layer is not touched.
  EXPECT_TRUE(ReplayLayerBitmap.Get());
  EXPECT_TRUE(ReplayPanelBitmap.Get());
  EXPECT_FALSE(EEWLayerBitmap.Get());
  slider->SliderButtonClick(5);
  EXPECT_EQ(slider->VirtualEEW(), nullptr);
  EXPECT_FALSE(EventStateHas(esReplayEEW));
  EXPECT_FALSE(ReplayLayerBitmap.Get());
  EXPECT_FALSE(ReplayPanelBitmap.Get());
}

// Pressing replay on another earthquake's marker replays that earthquake.
TEST_F(TimeSliderTest, ReplayOfAnotherMarkerReplacesTheReplay) {
  const TDateTime first = CorrectedNow() - 1200s, second = CorrectedNow() - 600s;
  const auto recA = HistRec(asHinet, first), recB = HistRec(asKisho, second);
  auto a = Marker(shOthers, first, recA);
  auto b = Marker(shOthers, second, recB);
  slider->Replay(*a);
  ASSERT_NE(slider->VirtualEEW(), nullptr);
  EXPECT_EQ(slider->VirtualEEW()->OccurTime(), first);
  slider->Replay(*b);
  ASSERT_NE(slider->VirtualEEW(), nullptr);
  EXPECT_EQ(slider->VirtualEEW()->OccurTime(), second);
  EXPECT_EQ(slider->MarkerTime(), second);
}

// More than 150 minutes of trace, one record a second, and a marker a minute: the slider keeps
// its four tiles and the markers of the last 150 minutes, and the lists are drained.
TEST_F(TimeSliderTest, MemoryStaysFlatOverThreeHours) {
  for (int sec = 0; sec < 3 * 3600; ++sec) {
    clock->Advance(1000ms);
    const TDateTime now = CorrectedNow();
    TraceQueue().Push(std::make_unique<TraceRec>(Trace(now - 1s, uint8_t(sec % 60))));
    if (sec % 60 == 0) SliderHistQueue().Push(Marker(shKyoshin, now - 2s));
    slider->Drain();
  }
  EXPECT_EQ(TraceQueue().Count(), 0);
  EXPECT_EQ(SliderHistQueue().Count(), 0);
  EXPECT_LE(slider->HistoryList().size(), 151u);
  EXPECT_GE(slider->HistoryList().size(), 149u);
  // Old markers go at the next column at the latest.
  const TDateTime oldest = CorrectedNow() - ss::Span - ss::ColumnSpan;
  for (const auto& m : slider->HistoryList()) EXPECT_GE(m->DateTime, oldest);
  // The tiles hold the newest four hours, newest first.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(slider->Tile(i).DateTime(), ss::HourOf(slider->BaseTime()) - std::chrono::hours(i));
}
