/*
 * Runs a main page form against a real monitor pipeline and checks what the two do to the
 * process-wide view, bitmaps and flags. View changes go from the page into MapView, either in one
 * write or as a list of steps that the moving timer works off. Display and function switches go
 * through the pipeline, which decides which pollers run. Lists travel from the pool through a
 * queue to a consumer and must come back. Where both objects exist, the pipeline is declared
 * first, so the page that refers to it is destroyed before it.
 */
#include <gtest/gtest.h>

#include <QPixmap>


#include "common/globals.h"
#include "map/main_page_form.h"
#include "map/map_motion.h"
#include "mainpage/mainpage_presets.h"
#include "monitor/kyoshin_access.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_state.h"
#include "support/eventually.h"

namespace {
// Gives a test its own settings holder, installed as the process-wide source. The holder is a
// member and dies after TearDown, so the source has to be taken away there, before it could refer
// to a dead object.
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
    // A global flag outlives the test, and a leftover true would route the pollers of the next
    // test as in time shift.
    TimeShiftOn = false;
  }
  QRect Rect() const { return MapView.Get().MapRect; }
  TSettingsHolder settings;
};

// Counts its living instances in the caller's variable. That int must be declared before the
// pipeline that owns the consumer, because the destructor still writes to it.
struct TFakeAnalysis : TMonitorConsumer {
  explicit TFakeAnalysis(int& alive) : Alive(alive) { ++Alive; }
  ~TFakeAnalysis() override { --Alive; }
  int& Alive;
};
}  // namespace

TEST_F(MainPageTest, StartsInTheNormalViewAndIgnoresPresetsOutOfRange) {
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  const TMapViewState start = MapView.Get();
  EXPECT_EQ(start.CurrentMapIndex, 0);
  // The map rectangle is in map pixels and the paint box in frame pixels: at zoom 1 the view shows
  // 600 x 700 in 300 x 350, two map pixels to one frame pixel in both directions.
  EXPECT_EQ(start.MapRect.size(), QSize(600, 700));
  EXPECT_TRUE(pipeline.Poller(ktKyoshinA) && pipeline.Poller(ktKyoshinB) && pipeline.Poller(ktKyoshinC));
  EXPECT_EQ(pipeline.Poller(ktKyoshinL), nullptr) << "the long-period site is off";
  EXPECT_EQ(page.PaintBox1->size(), QSize(300, 350));
  EXPECT_GT(pipeline.Queues().KMListPool.Count(), 0);
  // Indexes above and below the range must be ignored, and the page already stands at its start.
  // So none of the three calls may change the rectangle or leave a move waiting.
  page.MapGotoByIndex(14);
  page.MapGotoByIndex(-1);
  page.MoveToInit();
  EXPECT_EQ(MapView.Get().MapRect, start.MapRect);
  EXPECT_TRUE(page.MoveMapList().empty());
}

TEST_F(MainPageTest, PanningMovesOneStepPerTickAndEndsOnTheTarget) {
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  // With panning off the jump to preset 4 is complete when the call returns, which gives the
  // panned move below a known starting point.
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = false; });
  page.MapGotoByIndex(4);
  const QPointF target6 = settings.Get()->MapPos[6]->Center;
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = true; });
  page.MapGotoByIndex(6);  // 13 km
  // The index changes as soon as the move is requested, while the centre follows with the ticks.
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 6);
  // The timer's handler is called by hand, so the test can count ticks without an event loop.
  page.MapMovingTimerTimer();
  EXPECT_EQ(MapView.Get().MapCenter, target6);
  EXPECT_TRUE(page.MoveMapList().empty()) << "one tick";

  page.MapGotoByIndex(3);  // from preset 6 to preset 3, about 160 km
  int ticks = 0;
  // A step covers at most 50 km, so 160 km need 160 / 50 = 3.2, rounded up to 4 ticks. The limit
  // of 10 turns a list that never empties into a failure instead of a hang.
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
  // Slot 5 is inside the range but empty, which is a different case from the indexes 14 and -1:
  // there is no centre or zoom to go to, so even the index must stay 0.
  settings.Change([](TMonitorSettings& s) { s.MapPos[5].reset(); });
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = false; });
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  page.MapGotoByIndex(5);
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 0);
}

TEST_F(MainPageTest, ShowingJmaWithTheDisplayOnEnablesPollerBOnly) {
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  // No analysis or intensity list is set here, so the shown image kind alone decides: jma_s needs
  // poller B, and vcmap_s further down needs C.
  settings.Change([](TMonitorSettings& s) { s.LastIndex = jma_s; });
  page.SetKyoshinEnabled(true);
  EXPECT_FALSE(pipeline.Poller(ktKyoshinA)->KyoshinEnabled());
  EXPECT_TRUE(pipeline.Poller(ktKyoshinB)->KyoshinEnabled());
  EXPECT_FALSE(pipeline.Poller(ktKyoshinC)->KyoshinEnabled());
  settings.Change([](TMonitorSettings& s) { s.LastIndex = vcmap_s; });
  // The page is told about the new index after the settings have been written, because the routing
  // reads LastIndex from them.
  page.KyoshinIndexChanged();
  EXPECT_TRUE(pipeline.Poller(ktKyoshinC)->KyoshinEnabled());
  EXPECT_EQ(pipeline.Poller(ktKyoshinC)->KMIndex(), vcmap_s);
  EXPECT_FALSE(pipeline.Poller(ktKyoshinB)->KyoshinEnabled());
  page.SetKyoshinEnabled(false);
  EXPECT_FALSE(pipeline.Poller(ktKyoshinC)->KyoshinEnabled());
  EXPECT_FALSE(MonitorDisplayOn.load());
}

TEST_F(MainPageTest, SwitchMonitorTwiceLeavesNoAnalysis) {
  int alive = 0;
  TMonitorPipeline pipeline;
  pipeline.SetAnalysis(std::make_unique<TFakeAnalysis>(alive));
  EXPECT_TRUE(pipeline.AnalysisOn());
  EXPECT_TRUE(MonitorAnalyzeOn.load());
  EXPECT_EQ(alive, 1);
  // Passing null switches the function off. The count is read without waiting, so the consumer
  // must be destroyed before the call returns.
  pipeline.SetAnalysis(nullptr);
  EXPECT_FALSE(pipeline.AnalysisOn());
  EXPECT_FALSE(MonitorAnalyzeOn.load());
  EXPECT_EQ(alive, 0);
}

TEST_F(MainPageTest, RepeatedCreationAndDestructionEndsEveryThread) {
  // Has to come before the pipeline is built: with the default settings there is no poller for
  // ktKyoshinL.
  settings.Change([](TMonitorSettings& s) { s.LPEnabled = true; });
  for (int i = 0; i < 5; ++i) {
    TMonitorPipeline pipeline;
    TMainPageForm page(pipeline);
    ASSERT_NE(pipeline.Poller(ktKyoshinL), nullptr);
    // Rounds 0, 2 and 4 leave the display on and rounds 1 and 3 off, so destruction is tried with
    // pollers enabled and disabled. Nothing is checked afterwards; a thread that does not end
    // would show as a hang or crash in a destructor.
    page.SetKyoshinEnabled(i % 2 == 0);
  }
}

TEST_F(MainPageTest, FirstShowTurnsOnTheAutoStartSwitchesInOrder) {
  settings.Change([](TMonitorSettings& s) {
    s.EEWAutoStart = false;
    s.MonitorMonitorAutoStart = true;
    s.ShindoAutoStart = true;
  });
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  QStringList order;
  // The slots must be connected before show(), which emits the signals while it runs. EEWAutoStart
  // is off, so "eew" has to be absent from the list.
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
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  // Compares versions and not pictures, because a redraw with unchanged colours may give an
  // identical image.
  const TPublication before = LegendBitmap.Read();
  ASSERT_TRUE(before.Image);
  page.MapRedraw();
  EXPECT_GT(LegendBitmap.Read().Version, before.Version);
}

namespace {
// Describes one switchable function by pointers to members, so a single test body can switch it,
// look up its poller and reach its queue.
struct TSwitchCase {
  const char* name;
  void (TMonitorPipeline::*Switch)(std::unique_ptr<TMonitorConsumer>);
  TKyoshinType Poller;
  THandOverList<TKMList> TMonitorQueues::*Queue;
};
}  // namespace

TEST_F(MainPageTest, SwitchingAFunctionRoutesItsPollerAndReturnsItsListsWhenOff) {
  const TSwitchCase cases[] = {
      {"reaction analysis", &TMonitorPipeline::SetAnalysis, ktKyoshinA, &TMonitorQueues::AnalyzeQueue},
      {"intensity list", &TMonitorPipeline::SetIntensityList, ktKyoshinB, &TMonitorQueues::ShindoQueue},
  };
  // vcmap_s is served by poller C, so A and B can be enabled only by the function under test.
  settings.Change([](TMonitorSettings& s) { s.LastIndex = vcmap_s; });
  for (const TSwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    int alive = 0;
    TMonitorPipeline pipeline;
    pipeline.SetDisplayOn(false);
    TMonitorQueues& queues = pipeline.Queues();
    // Taken before the function is switched on, as the number of lists the pool must hold again at
    // the end.
    const int lists = queues.KMListPool.Count();
    ASSERT_FALSE(pipeline.Poller(c.Poller)->KyoshinEnabled());
    (pipeline.*c.Switch)(std::make_unique<TFakeAnalysis>(alive));
    EXPECT_TRUE(pipeline.Poller(c.Poller)->KyoshinEnabled()) << "its poller feeds it";
    // A list the function has not taken yet.
    std::unique_ptr<TKMList> list;
    // Pop may find the pool empty for a moment, so it is retried. The assignment inside the
    // condition keeps the list that ended the wait. The fake never takes lists, so this one stays
    // queued until switching off clears it.
    ASSERT_TRUE(Eventually([&] { return bool(list = queues.KMListPool.Pop()); }));
    (queues.*c.Queue).Push(std::move(list));
    (pipeline.*c.Switch)(nullptr);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(pipeline.Poller(c.Poller)->KyoshinEnabled());
    EXPECT_EQ((queues.*c.Queue).Count(), 0);
    EXPECT_TRUE(Eventually([&] { return queues.KMListPool.Count() == lists; })) << "every list back in the pool";
  }
}

TEST_F(MainPageTest, AViewChangeIsOneWrite) {
  settings.Change([](TMonitorSettings& s) { s.MoveMapByPan = false; });
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  // Building the page may write the view too, so the test counts from here. Panning is off, as a
  // panned move would write once per tick.
  const int before = MapView.Writes();
  page.MapGoto(QPointF(139.0, 36.0), 1.5f);
  EXPECT_EQ(MapView.Writes(), before + 1);
  const TMapViewState view = MapView.Get();
  EXPECT_EQ(view.MapRect, CalcMapRect(QPointF(139.0, 36.0), 1.5f, page.MapLayer()->Width(), page.MapLayer()->Height()));
  page.MapGotoByIndex(3);
  EXPECT_EQ(MapView.Writes(), before + 2) << "the preset's view and its index together";
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 3);
  page.SetMapZoom(2.0);
  EXPECT_EQ(MapView.Writes(), before + 3);
  EXPECT_EQ(MapView.Get().MapZoom, 2.0f);
}

TEST_F(MainPageTest, ZoomAndHomeChangesRedrawTheMonitorLayer) {
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  const TKyoshinLayer& renderer = *pipeline.Renderer();
  std::unique_ptr<TKMList> list = pipeline.Queues().KMListPool.Pop();
  ASSERT_TRUE(list && !list->Items.empty());
  pipeline.Queues().DisplayQueue.Push(std::move(list));
  // The first drawing must be finished before the zoom changes; otherwise both requests could be
  // met by one pass and the count would stay at 1. Only one list is pushed, so drawings 2 and 3
  // come from the view and the home marker alone.
  ASSERT_TRUE(Eventually([&] { return renderer.Drawn() == 1; }));
  page.SetMapZoom(1.5);
  EXPECT_TRUE(Eventually([&] { return renderer.Drawn() == 2; })) << "the zoom wakes the renderer";
  pipeline.MoveHome(QPoint(400, 500));
  EXPECT_TRUE(Eventually([&] { return renderer.Drawn() == 3; })) << "the home marker wakes the renderer";
  EXPECT_EQ(HomeMapPos(), QPoint(400, 500));
}

TEST_F(MainPageTest, TheFrameAndTheMonitorLayerAreDrawnAtTheViewsDevicePixelRatio) {
  // Run once as it is and once more under QT_SCALE_FACTOR=2 (a desktop scale of 200 %).
  const bool scaledDesktop = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
  TMonitorPipeline pipeline;
  TMainPageForm page(pipeline);
  page.show();
  const double ratio = page.PaintBox1->devicePixelRatioF();
  ASSERT_EQ(ratio, scaledDesktop ? 2.0 : 1.0);
  EXPECT_EQ(FrameScale.load(), ratio);
  EXPECT_EQ(page.FrameBitmap().size(), ScaledSize(QSize(300, 350), ratio));
  EXPECT_EQ(page.FrameBitmap().devicePixelRatio(), ratio);
  EXPECT_EQ(page.PaintBox1->size(), QSize(300, 350)) << "the view keeps its size in frame pixels";

  const TKyoshinLayer& renderer = *pipeline.Renderer();
  std::unique_ptr<TKMList> list = pipeline.Queues().KMListPool.Pop();
  ASSERT_TRUE(list && !list->Items.empty());
  pipeline.Queues().DisplayQueue.Push(std::move(list));
  // At least one drawing is enough here, since showing the page may cause further ones.
  ASSERT_TRUE(Eventually([&] { return renderer.Drawn() >= 1; }));
  const auto layer = MonitorLayerBitmap.Get();
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->size(), ScaledSize(QSize(300, 350), ratio));
  EXPECT_EQ(FrameSizeOf(*layer), QSize(300, 350));

  // What the view shows is the frame, pixel for pixel.
  page.LayerCtrl()->ForceRepaint();
  const QImage shown = page.PaintBox1->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Must stop the test on a mismatch, because the loop below reads both images at the same
  // coordinates.
  ASSERT_EQ(shown.size(), page.FrameBitmap().size());
  const QImage& frame = page.FrameBitmap();
  int differing = 0;
  // Samples every seventh pixel in both directions: 43 x 50 points at ratio 1 and 86 x 100 at
  // ratio 2.
  for (int y = 0; y < frame.height(); y += 7)
    for (int x = 0; x < frame.width(); x += 7) differing += shown.pixel(x, y) != frame.pixel(x, y);
  EXPECT_EQ(differing, 0);
  page.hide();
  // The scale is global, and later tests expect frame pixels and image pixels to be the same.
  FrameScale = 1.0;
}
