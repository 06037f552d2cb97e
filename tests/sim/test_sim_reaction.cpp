// The reaction analysis over the simulator's images, in-process and on the fake clock: each second
// the simulator's image is drawn, decoded and read as the poller reads it (running averages that
// switch every five minutes and freeze during an episode), then analysed.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "geo/tables.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"
#include "monitor/monitor_state.h"
#include "sim/sim_gif.h"
#include "sim/sim_levels.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {
const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);
constexpr int AverageSwitchSec = 300;  // the poller's averaging span

struct TRun {
  int Episodes = 0;
  int FirstReactingSec = -1;  // first image with a reacting station
  int EpisodeBeginSec = -1;   // image that began the first episode
  int MaxReactingStations = 0;
  QStringList FirstAreas;     // areas reacting in the image that began the first episode
  QStringList Summaries;
};

TRun RunScenario(const QString& scenario, int seconds) {
  TRun run;
  const auto levels = LoadSimLevels(scenario, Start);
  EXPECT_TRUE(levels);
  if (!levels) return run;
  TScopedFakeClock clock(Start + 1500ms);
  TLogCapture log;
  TMonitorQueues queues;
  SetKMList2(queues.KMListPool, 2);
  auto settings = MonitorSettings();
  TKyoshinAnalyze analyze(queues, nullptr, nullptr, PreparePrefData());
  const TSimGifRenderer renderer(levels->Stations());
  const TColorScale scale;
  TAverageCells averages;
  for (int sec = 0; sec < seconds; ++sec) {
    const TDateTime t = Start + std::chrono::seconds(sec);
    auto list = queues.KMListPool.Pop();
    if (averages.Size() != int(list->Items.size())) averages.Resize(int(list->Items.size()));
    if (sec > 0 && sec % AverageSwitchSec == 0) averages.Switch();
    QImage image;
    EXPECT_TRUE(DecodeMonitorGif(renderer.Render(levels->Levels(acmap_s, t), t), image));
    TReadParams params;
    params.FreezeAverages = !EventStateEmpty();
    EXPECT_EQ(ReadStations(image, *list, t, acmap_s, scale, averages, params), TReadResult::Ok);
    // Which stations react, by the analysis' own rule.
    TKMList copy = *list;
    if (AnalyzeSpot(copy, *settings)) {
      int n = 0;
      for (const auto& r : copy.Items) n += r.Reacted;
      run.MaxReactingStations = std::max(run.MaxReactingStations, n);
      if (run.FirstReactingSec < 0) run.FirstReactingSec = sec;
    }
    queues.AnalyzeQueue.Push(std::move(list));
    const int before = analyze.Episodes();
    analyze.RunPass();
    if (analyze.Episodes() > before && run.EpisodeBeginSec < 0) {
      run.EpisodeBeginSec = sec;
      for (const TKyoshinPrefRec& p : analyze.PrefList())
        if (p.Reacted != prNone) run.FirstAreas << p.Name;
    }
    clock->Advance(1s);
  }
  // Quiet seconds after the last image: an episode still running ends.
  clock->Advance(21s);
  analyze.RunPass();
  run.Episodes = analyze.Episodes();
  for (const TLogRec& r : log.Take())
    if (r.LogType == ltKMAnalyze) run.Summaries << r.Message1;
  EventState = 0;
  return run;
}
}  // namespace

TEST(SimReaction, TenNoisyQuietMinutesGiveNoEpisode) {
  const TRun run = RunScenario(QStringLiteral("quiet-noise"), 600);
  EXPECT_EQ(run.Episodes, 0) << run.Summaries.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.Summaries.isEmpty());
  // The noise is there: single stations do react now and then.
  EXPECT_GE(run.FirstReactingSec, 0);
  EXPECT_GE(run.MaxReactingStations, 1);
}

TEST(SimReaction, MiyagiGivesOneEpisodeNamingTheShakenAreas) {
  const TRun run = RunScenario(QStringLiteral("miyagi"), 599);
  EXPECT_EQ(run.Episodes, 1) << run.Summaries.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(run.Summaries.size(), 1);
  ASSERT_GE(run.FirstReactingSec, 0);
  // The episode begins with the first image judged reacting, and that image already names the
  // epicentral area. Counted from the first image in which any single station reacts, the cluster
  // rule (ten connected stations) waits for the P wave to reach them: 5 s here.
  EXPECT_EQ(run.Summaries[0].left(8), (Start + std::chrono::seconds(run.EpisodeBeginSec)).ToString(QStringLiteral("hh:mm:ss")));
  EXPECT_TRUE(run.FirstAreas.contains(QStringLiteral("宮城県"))) << run.FirstAreas.join(QLatin1Char(',')).toStdString();
  EXPECT_LE(run.EpisodeBeginSec - run.FirstReactingSec, 5);
  const QString areas = run.Summaries[0].section(QLatin1Char('-'), 1);
  const QStringList named = areas.split(QLatin1Char(','));
  ASSERT_FALSE(named.isEmpty());
  EXPECT_TRUE(named[0].startsWith(QStringLiteral("宮城県:"))) << areas.toStdString();
  const QStringList nearby = {"宮城県", "岩手県", "福島県", "山形県", "秋田県", "青森県", "茨城県", "栃木県", "新潟県", "群馬県"};
  for (const QString& a : named) EXPECT_TRUE(nearby.contains(a.section(QLatin1Char(':'), 0, 0))) << a.toStdString();
}
