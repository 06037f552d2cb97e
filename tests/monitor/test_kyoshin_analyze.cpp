/*
 * Checks how station levels turn into a shaking reaction, then into an episode with a start and an
 * end. The first tests call the detection passes directly: single stations, the share within an
 * area, clusters of close stations, the final check between areas and the summary text, with
 * results passed on in the station and area lists. The episode tests push images into a queue, let
 * TKyoshinAnalyze work through them and read the output queues, recorded actions, log and hook
 * output. They share global state (event flags, settings source, trace and slider queues), which
 * the fixture sets up and clears, and time moves by a fake clock.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "common/clock.h"
#include "common/globals.h"
#include "common/slider_records.h"
#include "geo/shindo.h"
#include "geo/tables.h"
#include "hooks/hook_runner.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/monitor_state.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {
// Fills just the fields that detection tests vary. The level is narrowed to uint8_t, so NoScale
// has to be passed as it is and not as a negative number.
TKyoshinRec Station(int index, int pref, QPoint scan, int scale, float average = 0) {
  TKyoshinRec r;
  r.Index = index;
  r.Name = QStringLiteral("S%1").arg(index);
  r.PrefIndex = pref;
  r.ScanPoint = scan;
  r.Scale = uint8_t(scale);
  r.Average = average;
  return r;
}

// Gives a fresh list on each call, because the passes write counts and reactions into the areas
// and an earlier case would otherwise leak into the next.
std::vector<TKyoshinPrefRec> Areas() { return PrepareAnalyzePrefList(PreparePrefData()); }

// Turns both the area share and the cluster search on explicitly, so the tests don't depend on the
// defaults of these two switches.
TMonitorSettings Settings() {
  TMonitorSettings s;
  s.IsPrefReacted = true;
  s.IsBlockReacted = true;
  return s;
}

// Places the reacting stations of list and runs the cluster search alone.
bool Clusters(TBlockSearch& search, TKMList& list, std::vector<TKyoshinPrefRec>& areas, const TMonitorSettings& s) {
  // Every station is forced to react, so the spot thresholds play no part and the outcome depends
  // on positions, areas and cluster limits alone.
  for (TKyoshinRec& r : list.Items) r.Reacted = true;
  return search.Detect(list, areas, s);
}
}  // namespace

TEST(AnalyzeSpot, ReactsByIncrementOrAbsoluteLevel) {
  struct Case {
    int reactedBy, scale;
    float average;
    bool reacts;
  };
  // With an average of 3.4 the limit is 11.4, so 12 reacts and 11 does not. Rounding the average
  // to 3 would give a limit of 11 and make the second row fail. An average of -8 gives a limit of
  // 0, which level 0 reaches.
  const Case cases[] = {
      {0, 12, 3.4f, true},    // 12 >= 3.4 + 8, the average not rounded
      {0, 11, 3.4f, false},
      {0, 0, -8.f, true},     // no lower bound
      {1, 18, 30.f, true},    // absolute: the average plays no part
      {1, 17, 0.f, false},
      {0, 99, 0.f, true},
  };
  for (const Case& c : cases) {
    // The increment of 8 and the absolute level of 18 come from the default settings; changing
    // those defaults means changing the table as well.
    TMonitorSettings s;
    s.SpotReactedBy = c.reactedBy;
    TKMList list;
    list.Items.push_back(Station(0, 6, {10, 10}, c.scale, c.average));
    EXPECT_EQ(AnalyzeSpot(list, s), c.reacts) << c.reactedBy << " " << c.scale << " " << c.average;
    EXPECT_EQ(list.Items[0].Reacted, c.reacts);
  }
}

TEST(AnalyzeSpot, AStationWithoutAReadingNeverReacts) {
  for (int reactedBy : {0, 1}) {
    TMonitorSettings s;
    s.SpotReactedBy = reactedBy;
    TKMList list;
    list.Items.push_back(Station(0, 6, {10, 10}, NoScale, 0));
    // AnalyzeSpot has to write false as well as true: lists are used again, and a flag that was
    // merely set and never cleared would carry an old reaction over.
    list.Items[0].Reacted = true;  // left by an earlier use of the list
    EXPECT_FALSE(AnalyzeSpot(list, s));
    EXPECT_FALSE(list.Items[0].Reacted);
  }
}

TEST(AnalyzePref, AnAreaReactsWhenItsShareIsStrictlyAboveItsSensitivity) {
  struct Case {
    int withReading, reacting, grey;
    float sensitivity;
    TPrefReacted expected;
  };
  // 6 of 10 is 0.6 and above 0.5, while 5 of 10 equals it and does not count. A share can't exceed
  // 1.0, which is why that sensitivity turns an area off. With no readings at all the area stays
  // quiet.
  const Case cases[] = {
      {10, 6, 0, 0.5f, prPref},
      {10, 5, 0, 0.5f, prNone},
      {10, 5, 4, 0.5f, prNone},  // grey stations count for nothing
      {10, 10, 0, 1.0f, prNone},  // 1.0 switches the area off
      {1, 1, 0, 0.5f, prPref},
      {0, 0, 3, 0.5f, prNone},
  };
  for (const Case& c : cases) {
    TMonitorSettings s = Settings();
    s.PrefSensitivity[6] = c.sensitivity;
    TKMList list;
    for (int i = 0; i < c.withReading; ++i) {
      list.Items.push_back(Station(i, 6, {i * 20, 0}, i < c.reacting ? 40 : 5));
      list.Items.back().Reacted = i < c.reacting;
    }
    for (int i = 0; i < c.grey; ++i) list.Items.push_back(Station(100 + i, 6, {0, 100}, NoScale));
    auto areas = Areas();
    EXPECT_EQ(AnalyzePref(list, areas, s), c.expected == prPref) << c.withReading << "/" << c.reacting;
    EXPECT_EQ(areas[6].Reacted, c.expected);
    // This is the check that catches grey stations being counted: 5 of 14 would stay below 0.5
    // just as 5 of 10 does, so the reaction alone would not show it.
    EXPECT_EQ(areas[6].SpotNo, c.withReading);
    // The highest level is 40 wherever a station reacts, and 0 in the row with grey stations only,
    // so NoScale must not enter the maximum.
    EXPECT_EQ(areas[6].MaxScale, c.reacting ? 40 : c.withReading ? 5 : 0);
  }
}

TEST(AnalyzePref, OffCountsButReportsNothing) {
  TMonitorSettings s;
  s.IsPrefReacted = false;
  TKMList list;
  // One reacting station of one would be a full share, so the false result comes from the switch
  // and not from too few stations.
  list.Items.push_back(Station(0, 6, {0, 0}, 40));
  list.Items[0].Reacted = true;
  auto areas = Areas();
  EXPECT_FALSE(AnalyzePref(list, areas, s));
  EXPECT_EQ(areas[6].ReactedSpotNo, 1);
}

TEST(BlockSearch, TenStationsOverTwoAreasMakeBothAreasReact) {
  struct Case {
    int stations, minInPref;
    std::set<int> expected;
  };
  // The cluster is judged first and the areas after it. With 10 stations split 7 and 3, a minimum
  // of 3 lets both areas react and a minimum of 4 drops area 9, though its stations still help the
  // cluster reach 10. With 9 stations area 6 stays quiet too, despite its 7.
  const Case cases[] = {
      {10, 3, {6, 9}},  // 7 in 宮城県, 3 in 福島県
      {10, 4, {6}},
      {9, 3, {}},      // one short of MinSpotsInBlock
  };
  for (const Case& c : cases) {
    TMonitorSettings s = Settings();
    s.MinSpotsInBlock = 10;
    s.MinSpotsInReactedPref = c.minInPref;
    TKMList list;
    // A 5 x 2 patch, one pixel apart: every pair within 5 pixels.
    for (int i = 0; i < c.stations; ++i) list.Items.push_back(Station(i, i < 7 ? 6 : 9, {100 + i % 5, 200 + i / 5}, 30));
    // The farthest pair in the patch is 4 across and 1 down, a squared distance of 17, so the
    // stations form one cluster whatever order they are joined in.
    auto areas = Areas();
    TBlockSearch search;
    EXPECT_EQ(Clusters(search, list, areas, s), !c.expected.empty());
    std::set<int> reacting;
    for (const auto& a : areas)
      if (a.Reacted != prNone) {
        // Reactions found by clusters are marked prSpot, which keeps them apart from prPref, the
        // mark for a reaction by share.
        EXPECT_EQ(a.Reacted, prSpot);
        reacting.insert(a.Index);
      }
    EXPECT_EQ(reacting, c.expected) << c.stations << " " << c.minInPref;
  }
}

TEST(BlockSearch, ClustersThatMeetLateInTheScanAreOne) {
  // Four arms that start apart (four clusters while the scan is in their rows) and meet only at
  // the bottom bar, where three merges happen one after another.
  TKMList list;
  // The arms stand at x 50, 70, 90 and 110, 20 pixels apart and so out of each other's reach, with
  // stations at y 10, 15, 20 and 25.
  int n = 0;
  for (int arm = 0; arm < 4; ++arm)
    for (int k = 0; k < 4; ++k) list.Items.push_back(Station(n++, 6, {50 + arm * 20, 10 + k * 5}, 30));
  // The bar adds 13 stations, 5 pixels apart and 5 below the arms' ends, so n becomes 16 + 13 =
  // 29.
  for (int x = 50; x <= 110; x += 5) list.Items.push_back(Station(n++, 6, {x, 30}, 30));
  TMonitorSettings s = Settings();
  // Requiring all 29 stations makes detection fail if even one merge is missed.
  s.MinSpotsInBlock = n;
  auto areas = Areas();
  TBlockSearch search;
  EXPECT_TRUE(Clusters(search, list, areas, s));
  EXPECT_EQ(search.ClusterSizes(), std::vector<int>{n});
  EXPECT_EQ(areas[6].TempCount, n);
  // The same chain scanned from the bottom bar first (mirrored) gives the same.
  for (TKyoshinRec& r : list.Items) r.ScanPoint.setY(60 - r.ScanPoint.y());
  // Mirroring keeps the bar at y 30 and moves the arms to 35 to 50, so the bar is now scanned
  // before them. The same search object is used again, so Detect must drop the clusters of its
  // previous run; the areas are new.
  auto mirrored = Areas();
  EXPECT_TRUE(Clusters(search, list, mirrored, s));
  EXPECT_EQ(search.ClusterSizes(), std::vector<int>{n});
}

TEST(BlockSearch, DistanceLimitEdgesAndSharedPixels) {
  struct Case {
    QPoint a, b;
    int clusters;
  };
  // The squared distance may be 29 but not 34, which allows 5 pixels in a straight line (25) and
  // refuses 6 (36). Column 351 and row 399 are the last accepted, so the grid is 352 by 400.
  // Stations outside it are skipped without an error and form no cluster, and two stations on one
  // pixel must not replace each other.
  const Case cases[] = {
      {{10, 10}, {15, 12}, 1},    // 25 + 4 = 29
      {{10, 10}, {15, 13}, 2},    // 34
      {{10, 10}, {10, 15}, 1},
      {{10, 10}, {10, 16}, 2},
      {{0, 0}, {0, 0}, 1},        // one pixel read for two stations
      {{351, 399}, {347, 396}, 1},  // the grid's last corner
      {{352, 10}, {-1, 10}, 0},   // outside the grid: not placed
      {{10, 400}, {10, -3}, 0},
  };
  for (const Case& c : cases) {
    TKMList list;
    list.Items.push_back(Station(0, 6, c.a, 30));
    list.Items.push_back(Station(1, 6, c.b, 30));
    TMonitorSettings s = Settings();
    auto areas = Areas();
    TBlockSearch search;
    // The return value is ignored, since two stations are there to test the joining and not the
    // minimum size.
    Clusters(search, list, areas, s);
    EXPECT_EQ(int(search.ClusterSizes().size()), c.clusters) << c.a.x() << "," << c.a.y() << " " << c.b.x() << "," << c.b.y();
  }
}

TEST(BlockSearch, StationsOfAnAreaReactingByShareAreLeftOut) {
  TKMList list;
  // The ten stations stand side by side, one pixel apart, and would be a single cluster of ten if
  // the area's state were not looked at.
  for (int i = 0; i < 10; ++i) list.Items.push_back(Station(i, i < 5 ? 6 : 9, {100 + i, 100}, 30));
  TMonitorSettings s = Settings();
  auto areas = Areas();
  areas[6].Reacted = prPref;
  TBlockSearch search;
  // Five stations are left, too few under the default minimum. The result is false although area 6
  // is already reacting, because Detect reports what its own search found.
  EXPECT_FALSE(Clusters(search, list, areas, s));
  EXPECT_EQ(search.ClusterSizes(), std::vector<int>{5});
}

TEST(FinalCheck, CoastalAreasCountOnlyWithTheirNeighbour) {
  struct Case {
    std::set<int> reacting, kept;
  };
  // An area that needs company is dropped when it reacts alone and kept with one of its partners.
  // paOkinawa is dropped even beside area 48, which itself stays, and area 6 needs no partner.
  const Case cases[] = {
      {{paChiba}, {}},
      {{paChiba, paSagamiBay}, {paChiba, paSagamiBay}},
      {{paIbaraki}, {}},
      {{paIbaraki, paTochigi}, {paIbaraki, paTochigi}},
      {{paIbaraki, paFukushima}, {paIbaraki, paFukushima}},
      {{paSaitama}, {}},
      {{paSaitama, paGunma}, {paSaitama, paGunma}},
      {{paSaitama, paSagamiBay}, {paSaitama, paSagamiBay}},
      {{paTokyo}, {}},
      {{paTokyo, paSagamiBay}, {paTokyo, paSagamiBay}},
      {{paKanagawa}, {}},
      {{paKanagawa, paShizuoka}, {paKanagawa, paShizuoka}},
      {{paOkinawa}, {}},
      {{paOkinawa, 48}, {48}},
      {{6}, {6}},
  };
  for (const Case& c : cases) {
    auto areas = Areas();
    for (int i : c.reacting) {
      areas[size_t(i)].Reacted = prSpot;
      areas[size_t(i)].MaxScale = 30;
    }
    // The return value tells whether a reaction is left after the dropping, not whether there was
    // one before.
    EXPECT_EQ(FinalCheck(areas), !c.kept.empty());
    std::set<int> kept;
    for (const auto& a : areas)
      if (a.Reacted != prNone) kept.insert(a.Index);
    EXPECT_EQ(kept, c.kept) << *c.reacting.begin();
    // Areas that survive also have their kind and level copied into the episode fields, which the
    // summary is made from later.
    for (int i : c.kept) {
      EXPECT_EQ(areas[size_t(i)].ReactedLong, prSpot);
      EXPECT_EQ(areas[size_t(i)].MaxScaleLong, 30);
    }
  }
}

TEST(FinalCheck, EpisodeValuesKeepTheFirstKindAndTheHighestLevel) {
  auto areas = Areas();
  areas[6].Reacted = prPref;
  areas[6].MaxScale = 40;
  FinalCheck(areas);
  // The second pass brings a different kind and a lower level. Neither may replace the episode's
  // values, although the current ones have changed.
  areas[6].Reacted = prSpot;
  areas[6].MaxScale = 35;
  FinalCheck(areas);
  EXPECT_EQ(areas[6].ReactedLong, prPref);
  EXPECT_EQ(areas[6].MaxScaleLong, 40);
}

TEST(MakeSummary, HighestFirstAtMostEightStoppingAtZero) {
  auto areas = Areas();
  // Areas 0 to 9 get levels 30 to 39, so the top eight are areas 9 down to 2. Area 8 uses up one
  // of these places but is not printed, which leaves seven names; area 1 does not move up to fill
  // the gap.
  for (int i = 0; i < 10; ++i) {
    areas[size_t(i)].MaxScaleLong = uint8_t(30 + i);
    areas[size_t(i)].ReactedLong = i == 8 ? prNone : prSpot;  // highest but one without a reaction
  }
  const TDateTime start = TDateTime::Encode(2026, 3, 1, 10, 0, 1);
  QString list;
  const QString line = MakeSummary(start, start + 4s, areas, &list);
  EXPECT_EQ(line, QStringLiteral("10:00:01>>10:00:05-") + list);
  const QStringList names = list.split(QLatin1Char(','));
  ASSERT_EQ(names.size(), 7);  // the top eight less the one without a reaction
  EXPECT_EQ(names[0], areas[9].Name + QStringLiteral(":") + GalText(39));
  EXPECT_TRUE(names[1].startsWith(areas[7].Name + QLatin1Char(':')));
  // With no area to list, the line still ends with the dash after the times.
  EXPECT_EQ(MakeSummary(start, start, Areas()), QStringLiteral("10:00:01>>10:00:01-"));
}

// ---------------------------------------------------------------------------------------------
// Episodes.

namespace {
// Writes each call down as text, so a test can compare order and arguments in one go. Booleans
// appear as 1 or 0, and the map point of ShowReaction is left out.
class TRecordedActions : public TReactionActions {
 public:
  void Wakeup() override { Calls << QStringLiteral("Wakeup"); }
  void StayOnTop(bool on) override { Calls << QStringLiteral("StayOnTop %1").arg(on); }
  void ShowReaction(QPointF, bool moveMap, bool restore) override {
    Calls << QStringLiteral("ShowReaction %1 %2").arg(moveMap).arg(restore);
  }
  void MoveToPreset(int index) override { Calls << QStringLiteral("MoveToPreset %1").arg(index); }
  void EndReaction(bool moveBack, bool restore) override {
    Calls << QStringLiteral("EndReaction %1 %2").arg(moveBack).arg(restore);
  }
  QStringList Calls;
};

// Runs the analyser on queues, a sound queue and actions that the test can read. The analyser is
// not made in SetUp, so a test can first change settings, capture the log or install hooks, and
// must then call Create itself.
class AnalyzeEpisode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are global to the process. A warning or reaction left by another test would change
    // which actions the episode calls.
    EventState = 0;
    // The file just has to exist for the sound to be queued; its one byte is never meant to be
    // played.
    QFile sound(FDir.filePath(QStringLiteral("Beep3.mp3")));
    ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    sound.write("x");
    auto s = std::make_shared<TMonitorSettings>();
    s->AudioFile = sound.fileName();
    s->StayOnTop = true;
    FSettings = s;
    Use(s);
    // Both lists drop what is pushed until they are reopened, so without this the trace and marker
    // checks would find nothing.
    TraceQueue().Reopen();
    SliderHistQueue().Reopen();
  }
  void TearDown() override {
    // Freeing the analyser may end a running episode, which still writes to the queues, so it
    // comes before the settings source is removed and the lists are closed.
    FAnalyze.reset();
    SetMonitorSettingsSource(nullptr);
    TraceQueue().Close();
    SliderHistQueue().Close();
    // Closing comes first so that nothing new arrives while the lists are emptied. The
    // SliderRecords test counts on finding them closed and empty.
    while (TraceQueue().Pop()) {
    }
    while (SliderHistQueue().Pop()) {
    }
    EventState = 0;
  }
  // The lambda holds its own reference to the settings. Calling this again in mid-test gives a
  // running analyser new settings without creating it anew.
  void Use(std::shared_ptr<const TMonitorSettings> s) {
    SetMonitorSettingsSource([s] { return s; });
  }
  void Create() {
    FAnalyze = std::make_unique<TKyoshinAnalyze>(FQueues, &FSound, FActions, PreparePrefData());
  }
  // One image of twelve stations of 宮城県 close together, reacting or quiet, analysed at once.
  void Image(TDateTime t, bool reacting) {
    Push(t, reacting);
    FAnalyze->RunPass();
  }
  void Push(TDateTime t, bool reacting) {
    auto list = std::make_unique<TKMList>();
    for (int i = 0; i < 12; ++i) {
      // Reacting levels run from 40 to 51, so 51 is the maximum that the tests look for. Quiet
      // stations read 5 with an average of 5, below the limit of 13.
      TKyoshinRec r = Station(i, 6, {200 + i, 100}, reacting ? 40 + i : 5, 5);
      r.DateTime = t;
      // Station 3 alone gets trace slot 7, with level 43 or 5. The others carry 255 and must leave
      // slots such as 0 untouched.
      r.Trace64Index = i == 3 ? 7 : 255;
      list->Items.push_back(r);
    }
    FQueues.AnalyzeQueue.Push(std::move(list));
  }
  // Empties the queue while reading it, so a later call returns just what has been added since.
  std::vector<TPrefMaskType> Masks(THandOverList<TPrefRecForMask>& q) {
    std::vector<TPrefMaskType> types;
    while (auto r = q.Pop()) types.push_back(r->MaskType);
    return types;
  }

  QTemporaryDir FDir;
  // The clock starts 4 seconds after the usual image time of 10:00:01. This separates the two:
  // episodes end by the clock, while logs and markers show image times.
  TScopedFakeClock FClock{TDateTime::Encode(2026, 3, 1, 10, 0, 5)};
  std::shared_ptr<const TMonitorSettings> FSettings;
  TMonitorQueues FQueues;
  TSoundQueue FSound;
  std::shared_ptr<TRecordedActions> FActions = std::make_shared<TRecordedActions>();
  std::unique_ptr<TKyoshinAnalyze> FAnalyze;
};
}  // namespace

TEST_F(AnalyzeEpisode, OneReactingImageEndsTwentySecondsLaterWithItsTimeTwiceInTheLog) {
  TLogCapture log;
  Create();
  const TDateTime t0 = TDateTime::Encode(2026, 3, 1, 10, 0, 1);
  Image(t0, true);
  EXPECT_TRUE(EventStateHas(esMonitorReaction));
  EXPECT_EQ(FActions->Calls, (QStringList{"Wakeup", "StayOnTop 1", "ShowReaction 0 1"}));
  EXPECT_EQ(FSound.Count(), 1);
  EXPECT_EQ(Masks(FQueues.PrefMaskQueue), std::vector<TPrefMaskType>{pmtNormal});
  auto label = FQueues.InfoPrefQueue.Pop();
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->PrefRecSub[6].Enabled);
  EXPECT_EQ(label->PrefRecSub[6].MaxScale, 51);
  EXPECT_EQ(label->PrefRecSub[6].Name, QStringLiteral("宮城"));  // the label table's name
  EXPECT_FALSE(label->PrefRecSub[5].Enabled);

  // Quiet images must neither prolong the episode nor end it early. After 20 steps of one second
  // the clock stands exactly on the limit, and the extra millisecond below passes it.
  for (int i = 1; i <= 20; ++i) {
    FClock->Advance(1s);
    Image(t0 + std::chrono::seconds(i), false);
  }
  // Exactly 20 s after the last reacting image: not yet (the end is strictly after).
  EXPECT_TRUE(FAnalyze->InEpisode());
  FClock->Advance(1ms);
  FAnalyze->RunPass();
  EXPECT_FALSE(FAnalyze->InEpisode());
  EXPECT_FALSE(EventStateHas(esMonitorReaction));
  // The first three calls belong to the start, so the comparison begins after them.
  EXPECT_EQ(FActions->Calls.mid(3), (QStringList{"StayOnTop 0", "EndReaction 0 1"}));
  EXPECT_EQ(Masks(FQueues.PrefMaskQueue), std::vector<TPrefMaskType>{pmtEnd});
  EXPECT_EQ(Masks(FQueues.InfoPrefQueue), std::vector<TPrefMaskType>{pmtEnd});
  QStringList summaries;
  for (const TLogRec& r : log.Take())
    if (r.LogType == ltKMAnalyze) summaries << r.Message1 + QLatin1Char('|') + r.Message2;
  // Both times are 10:00:01 because the second one is that of the last reacting image, not the
  // moment the episode ended. The trailing bar shows that the second message is empty.
  EXPECT_EQ(summaries, QStringList{QStringLiteral("10:00:01>>10:00:01-宮城県:") + GalText(51) + QLatin1Char('|')});
  auto marker = SliderHistQueue().Pop();
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->AKind, shKyoshin);
  EXPECT_EQ(marker->DateTime, t0);
  EXPECT_EQ(marker->Text, QStringLiteral("宮城県:") + GalText(51));
  EXPECT_EQ(FAnalyze->Episodes(), 1);
}

TEST_F(AnalyzeEpisode, EveryImageLeavesOneTraceRecordWhileTheSliderIsEnabled) {
  Create();
  const TDateTime t0 = TDateTime::Encode(2026, 3, 1, 10, 0, 1);
  Image(t0, false);
  Image(t0 + 1s, true);
  auto first = TraceQueue().Pop();
  auto second = TraceQueue().Pop();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(TraceQueue().Pop());
  EXPECT_EQ(first->DateTime, t0);
  // Slot 7 follows station 3: 5 in the quiet image, then 40 + 3 = 43. A trace is left whether or
  // not the image reacts.
  EXPECT_EQ(first->Scale[7], 5);
  EXPECT_EQ(second->Scale[7], 43);
  EXPECT_EQ(first->Scale[0], 0);

  // The settings are shared as const, so a changed copy is installed instead of editing them in
  // place.
  auto s = std::make_shared<TMonitorSettings>(*FSettings);
  s->SliderEnabled = false;
  Use(s);
  Image(t0 + 2s, false);
  EXPECT_FALSE(TraceQueue().Pop());
}

TEST(SliderRecords, ListsDropEverythingUntilTheSliderOpensThem) {
  TraceQueue().Push(std::make_unique<TraceRec>());
  SliderHistQueue().Push(std::make_unique<TSliderHistRec>());
  EXPECT_EQ(TraceQueue().Count(), 0);
  EXPECT_EQ(SliderHistQueue().Count(), 0);
  TraceQueue().Reopen();
  TraceQueue().Push(std::make_unique<TraceRec>());
  EXPECT_EQ(TraceQueue().Count(), 1);
  // The list is closed and emptied again, which is the state this test itself needs at its start.
  TraceQueue().Close();
  while (TraceQueue().Pop()) {
  }
}

TEST_F(AnalyzeEpisode, ImagesDuringTheEpisodeKeepItGoing) {
  Create();
  const TDateTime t0 = TDateTime::Encode(2026, 3, 1, 10, 0, 1);
  Image(t0, true);
  FClock->Advance(15s);
  Image(t0 + 15s, true);
  // The clock is now 30 s past the first image but 15 s past the second, so the episode goes on.
  // Another 6 s makes 21 and ends it, and the count of one shows that the second image did not
  // start a new episode.
  FClock->Advance(15s);
  FAnalyze->RunPass();
  EXPECT_TRUE(FAnalyze->InEpisode()) << "20 s count from the last reacting image";
  FClock->Advance(6s);
  FAnalyze->RunPass();
  EXPECT_FALSE(FAnalyze->InEpisode());
  EXPECT_EQ(FAnalyze->Episodes(), 1);
}

TEST_F(AnalyzeEpisode, EndsWhenImagesStopAfterAReactingOne) {
  Create();
  Image(TDateTime::Encode(2026, 3, 1, 10, 0, 1), true);
  // One millisecond past the limit, with an empty queue: the end must be checked on every pass and
  // not just when an image arrives.
  FClock->Advance(20001ms);
  FAnalyze->RunPass();  // no list waiting
  EXPECT_FALSE(FAnalyze->InEpisode());
  EXPECT_FALSE(EventStateHas(esMonitorReaction));
}

TEST_F(AnalyzeEpisode, FreeingMidEpisodeEndsIt) {
  TLogCapture log;
  Create();
  Image(TDateTime::Encode(2026, 3, 1, 10, 0, 1), true);
  // Clears the entries from the start, so that what is found after the reset was written by the
  // destructor. The clock has not moved, so the time limit can't be the cause.
  Masks(FQueues.PrefMaskQueue);
  Masks(FQueues.InfoPrefQueue);
  FAnalyze.reset();
  EXPECT_FALSE(EventStateHas(esMonitorReaction));
  EXPECT_EQ(Masks(FQueues.PrefMaskQueue), std::vector<TPrefMaskType>{pmtEnd});
  EXPECT_EQ(Masks(FQueues.InfoPrefQueue), std::vector<TPrefMaskType>{pmtEnd});
  EXPECT_TRUE(FActions->Calls.contains(QStringLiteral("StayOnTop 0")));
  int summaries = 0;
  for (const TLogRec& r : log.Take()) summaries += r.LogType == ltKMAnalyze;
  EXPECT_EQ(summaries, 1);
}

TEST_F(AnalyzeEpisode, DuringAWarningTheMapAndWindowStayButTheSoundPlays) {
  Create();
  // The warning has to be set before the image, since the start of the episode decides whether to
  // move the map. TearDown clears the flag.
  EventStateInclude(esEEW);
  Image(TDateTime::Encode(2026, 3, 1, 10, 0, 1), true);
  EXPECT_EQ(FActions->Calls, (QStringList{"Wakeup", "StayOnTop 1"}));
  EXPECT_EQ(FSound.Count(), 1);
  FClock->Advance(21s);
  FAnalyze->RunPass();
  // The warning still holds the window on top; the map and window are the warning's.
  EXPECT_EQ(FActions->Calls.mid(2), QStringList{"EndReaction 0 1"});
}

TEST_F(AnalyzeEpisode, AMissingSoundFileIsLogged) {
  auto s = std::make_shared<TMonitorSettings>(*FSettings);
  // The path lies in the fresh temporary directory, where no such file has been made.
  s->AudioFile = FDir.filePath(QStringLiteral("none.mp3"));
  Use(s);
  TLogCapture log;
  Create();
  Image(TDateTime::Encode(2026, 3, 1, 10, 0, 1), true);
  EXPECT_EQ(FSound.Count(), 0);
  EXPECT_TRUE(log.Errors().contains(QStringLiteral("TKyoshinAnalyze.PlayNotifySound:Audio File not Found")));
}

TEST_F(AnalyzeEpisode, TheThreadEndsTheEpisodeByTheFakeClock) {
  Create();
  FAnalyze->Start();
  Push(TDateTime::Encode(2026, 3, 1, 10, 0, 1), true);
  ASSERT_TRUE(Eventually([&] { return EventStateHas(esMonitorReaction); }));
  // The thread waits for the end of the episode on the clock, not in steps.
  ASSERT_TRUE(Eventually([&] { return FClock->Waiters() > 0; }));
  // The first step lands on the limit, which does not end the episode yet; the 2 ms after it do.
  // Advancing before the thread is waiting would leave the result to timing.
  FClock->Advance(20s);
  FClock->Advance(2ms);
  ASSERT_TRUE(Eventually([&] { return !EventStateHas(esMonitorReaction); }));
  // Nothing takes entries out in this test, so the two are the veil from the start and the mark
  // from the end.
  ASSERT_TRUE(Eventually([&] { return FQueues.PrefMaskQueue.Count() == 2; }));
}

// The hooks hear of the episode's start and of its end with the summary line.
TEST_F(AnalyzeEpisode, HooksFireAtTheStartAndAtTheEndWithTheSummary) {
  TLogCapture log;
  const QString file = FDir.filePath(QStringLiteral("hooks"));
  THookAction record;
  record.Name = QStringLiteral("record");
  record.Path = QStringLiteral("/bin/sh");
  // The shell appends one line per event, with the three variables divided by bars, so an empty
  // summary stays visible as an empty last field.
  record.Arguments = QStringList{
      "-c", QStringLiteral("echo \"$SORIVA_EVENT|$SORIVA_TIME|$SORIVA_SUMMARY\" >> '%1'").arg(file)};
  record.SetWants(hkShakingStart, true);
  record.SetWants(hkShakingEnd, true);
  THookRunner runner({record});
  // The runner is a local object and the global pointer merely refers to it, so it is set back to
  // null before the test returns.
  SetHookRunner(&runner);
  Create();
  const TDateTime t0 = TDateTime::Encode(2026, 3, 1, 10, 0, 1);
  Image(t0, true);
  for (int i = 1; i <= 20; ++i) {
    FClock->Advance(1s);
    Image(t0 + std::chrono::seconds(i), false);
  }
  FClock->Advance(1ms);
  FAnalyze->RunPass();
  SetHookRunner(nullptr);
  // The commands run on their own time, so the file is read after both have finished.
  ASSERT_TRUE(Eventually([&] { return runner.Finished() == 2; }));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Both events carry the image time of the episode's start with its +09:00 offset. The start has
  // no summary, since the highest levels are known at the end.
  EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts),
            (QStringList{"shaking.start|2026-03-01T10:00:01+09:00|",
                         "shaking.end|2026-03-01T10:00:01+09:00|10:00:01>>10:00:01-宮城県:" + GalText(51)}));
  EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('\n').toStdString();
}
