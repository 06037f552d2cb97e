// Scrubbing the time slider against the simulator: the past-image fetcher asks soriva-sim's site
// for seconds in quick succession; a stalled earlier answer does not hold up the newest second,
// and only the newest second reaches the display, with the levels the simulator drew.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "geo/tables.h"
#include "monitor/kyoshin_once.h"
#include "sim/sim_http_server.h"
#include "sim/sim_site.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

TEST(SimScrubbing, TheNewestSecondAskedIsShownAndNoStaleFrame) {
  TLogCapture log;
  // The scenario started ten minutes ago: its earthquake (45 s after the start) is in the past.
  const TDateTime start = (Clock().NowJst() - 600s).TruncSecond();
  const auto levels = LoadSimLevels(QStringLiteral("miyagi"), start);
  ASSERT_TRUE(levels);
  TSimSite site(levels, 1500);
  TSimHttpServer server(site);
  ASSERT_TRUE(server.Listen(0));
  const auto fault = ParseSimFault(QStringLiteral("stall,count=1,target=image,ms=20000"));
  ASSERT_TRUE(fault);
  site.Faults().Add(*fault);

  auto settings = std::make_shared<TMonitorSettings>();
  settings->BaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
  settings->KyoshinTimeOut = 10000;
  SetMonitorSettingsSource([settings] { return settings; });
  TMonitorQueues queues;
  ASSERT_GT(SetKMList2(queues.KMListPool, 2), 1000);
  const int lists = queues.KMListPool.Count();
  {
    TKyoshinOnce once(queues);
    once.Start();
    const TDateTime first = start + 60s, shown = start + 90s;
    once.SetKyoshinTime(first);
    ASSERT_TRUE(Eventually([&] { return site.Log().Count() >= 1; }));
    const auto asked = std::chrono::steady_clock::now();
    for (int s = 61; s <= 90; ++s) once.SetKyoshinTime(start + std::chrono::seconds(s));
    ASSERT_TRUE(Eventually([&] { return once.Delivered() >= 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    EXPECT_EQ(once.Delivered(), 1);
    EXPECT_EQ(once.LastDelivered(), shown);
    auto list = queues.DisplayQueue.Pop();
    ASSERT_TRUE(list);
    EXPECT_FALSE(queues.DisplayQueue.Pop());
    // The simulator's levels of that second: each read station shows its level or one below.
    const auto drawn = site.Levels().Levels(acmap_s, shown);
    int read = 0, matching = 0, shaking = 0;
    for (const TKyoshinRec& rec : list->Items) {
      EXPECT_EQ(rec.DateTime, shown);
      const int level = drawn[size_t(rec.Index)];
      if (rec.Scale == NoScale || level == 255) continue;
      ++read;
      if (rec.Scale == level || rec.Scale + 1 == level) ++matching;
      if (rec.Scale >= 40) ++shaking;
    }
    EXPECT_GT(read, 1000);
    EXPECT_GT(matching, read * 95 / 100);
    EXPECT_GT(shaking, 20) << "the earthquake's shaking is in the picture";
    queues.Recycle(std::move(list));
  }
  EXPECT_EQ(queues.KMListPool.Count(), lists);
  SetMonitorSettingsSource(nullptr);
  server.Stop();
}
