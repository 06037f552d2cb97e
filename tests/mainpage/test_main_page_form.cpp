#include <gtest/gtest.h>

#include "common/globals.h"
#include "map/main_page_form.h"
#include "mainpage/mainpage_presets.h"
#include "monitor/kyoshin_access.h"
#include "monitor/monitor_state.h"

namespace {
class MainPageTest : public testing::Test {
 protected:
  void SetUp() override {
    settings.Change([](TMonitorSettings& s) {
      s.MapPos = ShippedPresets();
      s.KyoshinListCount = 2;
    });
    settings.Install();
  }
  void TearDown() override {
    SetMonitorSettingsSource(nullptr);
    TimeShiftOn = false;
  }
  QRect Rect() const { return MapView.Get().MapRect; }
  TSettingsHolder settings;
};

struct TFakeAnalysis {
  explicit TFakeAnalysis(int& alive) : Alive(alive) { ++Alive; }
  ~TFakeAnalysis() { --Alive; }
  int& Alive;
};
}  // namespace

TEST_F(MainPageTest, StartsInTheNormalViewAndIgnoresPresetsOutOfRange) {
  TMainPageForm page;
  const TMapViewState start = MapView.Get();
  EXPECT_EQ(start.CurrentMapIndex, 0);
  EXPECT_EQ(start.MapRect.size(), QSize(600, 700));
  EXPECT_TRUE(page.Poller(ktKyoshinA) && page.Poller(ktKyoshinB) && page.Poller(ktKyoshinC));
  EXPECT_EQ(page.Poller(ktKyoshinL), nullptr) << "the long-period site is off";
  EXPECT_EQ(page.PaintBox1->size(), QSize(300, 350));
  EXPECT_GT(page.Queues().KMListPool.Count(), 0);
  page.MapGotoByIndex(14);
  page.MapGotoByIndex(-1);
  page.MoveToInit();
  EXPECT_EQ(MapView.Get().MapRect, start.MapRect);
  EXPECT_TRUE(page.MoveMapList().empty());
}

TEST_F(MainPageTest, PanningMovesOneStepPerTickAndEndsOnTheTarget) {
  TMainPageForm page;
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = false; });
  page.MapGotoByIndex(4);
  const QPointF target6 = settings.Get()->MapPos[6]->Center;
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = true; });
  page.MapGotoByIndex(6);  // 13 km
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 6);
  page.MapMovingTimerTimer();
  EXPECT_EQ(MapView.Get().MapCenter, target6);
  EXPECT_TRUE(page.MoveMapList().empty()) << "one tick";

  page.MapGotoByIndex(3);  // from preset 6 to preset 3, about 160 km
  int ticks = 0;
  while (!page.MoveMapList().empty() && ticks < 10) {
    page.MapMovingTimerTimer();
    ++ticks;
  }
  EXPECT_EQ(ticks, 4);
  EXPECT_EQ(MapView.Get().MapCenter, settings.Get()->MapPos[3]->Center);
  EXPECT_EQ(MapView.Get().MapZoom, settings.Get()->MapPos[3]->Zoom);
  EXPECT_TRUE(MapMoved.load());
}

TEST_F(MainPageTest, PresetWithoutARecordLeavesTheViewAlone) {
  settings.Change([](TMonitorSettings& s) { s.MapPos[5].reset(); });
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = false; });
  TMainPageForm page;
  page.MapGotoByIndex(5);
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 0);
}

TEST_F(MainPageTest, ShowingJmaWithTheDisplayOnEnablesPollerBOnly) {
  TMainPageForm page;
  settings.Change([](TMonitorSettings& s) { s.LastIndex = jma_s; });
  page.SetKyoshinEnabled(true);
  EXPECT_FALSE(page.Poller(ktKyoshinA)->KyoshinEnabled());
  EXPECT_TRUE(page.Poller(ktKyoshinB)->KyoshinEnabled());
  EXPECT_FALSE(page.Poller(ktKyoshinC)->KyoshinEnabled());
  settings.Change([](TMonitorSettings& s) { s.LastIndex = vcmap_s; });
  page.KyoshinIndexChanged();
  EXPECT_TRUE(page.Poller(ktKyoshinC)->KyoshinEnabled());
  EXPECT_EQ(page.Poller(ktKyoshinC)->KMIndex(), vcmap_s);
  EXPECT_FALSE(page.Poller(ktKyoshinB)->KyoshinEnabled());
  page.SetKyoshinEnabled(false);
  EXPECT_FALSE(page.Poller(ktKyoshinC)->KyoshinEnabled());
  EXPECT_FALSE(MonitorDisplayOn.load());
}

TEST_F(MainPageTest, SwitchMonitorTwiceLeavesNoAnalysis) {
  int alive = 0;
  TMainPageServices services;
  services.CreateKyoshinAnalyze = [&](TMonitorQueues&) { return std::make_shared<TFakeAnalysis>(alive); };
  TMainPageForm page(services);
  EXPECT_TRUE(page.SwitchMonitor());
  EXPECT_TRUE(MonitorAnalyzeOn.load());
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(page.SwitchMonitor());
  EXPECT_FALSE(MonitorAnalyzeOn.load());
  EXPECT_EQ(alive, 0);
}

TEST_F(MainPageTest, SwitchWithoutItsPartReportsOff) {
  TMainPageForm page;
  EXPECT_FALSE(page.SwitchEEW());
  EXPECT_FALSE(page.SwitchShindo());
  EXPECT_FALSE(ShindoOn.load());
}

TEST_F(MainPageTest, RepeatedCreationAndDestructionEndsEveryThread) {
  settings.Change([](TMonitorSettings& s) { s.LPEnabled = true; });
  for (int i = 0; i < 5; ++i) {
    TMainPageForm page;
    ASSERT_NE(page.Poller(ktKyoshinL), nullptr);
    page.SetKyoshinEnabled(i % 2 == 0);
  }
}

TEST_F(MainPageTest, FirstShowTurnsOnTheAutoStartSwitchesInOrder) {
  settings.Change([](TMonitorSettings& s) {
    s.EEWAutoStart = false;
    s.MonitorMonitorAutoStart = true;
    s.ShindoAutoStart = true;
  });
  TMainPageForm page;
  QStringList order;
  QObject::connect(&page, &TMainPageForm::KMMainSwitchOn, [&] { order << "monitor"; });
  QObject::connect(&page, &TMainPageForm::EEWSwitchOn, [&] { order << "eew"; });
  QObject::connect(&page, &TMainPageForm::KMAnalyzeSwitchOn, [&] { order << "analysis"; });
  QObject::connect(&page, &TMainPageForm::ShindoSwitchOn, [&] { order << "intensity"; });
  page.show();
  page.hide();
  page.show();
  EXPECT_EQ(order, (QStringList{"monitor", "analysis", "intensity"})) << "once, on the first show";
  EXPECT_TRUE(page.MapMovingTimer.isActive());
}

TEST_F(MainPageTest, RedrawingTheMapRedrawsTheLegend) {
  // The legend's lines and mark follow the map's contrast colour, so new map colours need a new legend.
  TMainPageForm page;
  const TPublication before = LegendBitmap.Read();
  ASSERT_TRUE(before.Image);
  page.MapRedraw();
  EXPECT_GT(LegendBitmap.Read().Version, before.Version);
}
