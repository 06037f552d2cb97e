/*
 * Checks the compositor, which builds the main page frame from pictures that other parts publish
 * in global slots. Compose draws one frame directly and tells whether there was anything to show;
 * TimerOnTimer does so only when an input has changed, and MonitorLayerPublished asks for a frame
 * from another thread. Event state, display switch, view and settings decide which layers and
 * panels appear and where. The tests publish plain coloured pictures and read single pixels, so a
 * colour tells which layer ended on top. As these inputs are globals, the fixture sets the view
 * and settings before a test and clears the pictures after it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <thread>

#include "common/clock.h"
#include "common/globals.h"
#include "common/published_image.h"
#include "map/layer_ctrl.h"
#include "mainpage/mainpage_presets.h"
#include "monitor/monitor_state.h"

namespace {
std::shared_ptr<const QImage> Solid(QSize size, TAlphaColor color) {
  auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  // fromRgba keeps the alpha, whereas the plain QColor constructor ignores it and would turn
  // 0x00000000 into opaque black.
  image->fill(QColor::fromRgba(color));
  return image;
}
std::shared_ptr<const QImage> Square(QRect square, TAlphaColor color) {
  auto image = std::make_shared<QImage>(300, 350, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  // The painter is a temporary that ends with this statement, so drawing is finished before the
  // picture is handed out.
  QPainter(image.get()).fillRect(square, QColor::fromRgba(color));
  return image;
}

class CompositorTest : public testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_shared<TMonitorSettings>();
    s->MapPos = ShippedPresets();
    SetMonitorSettingsSource([s] { return s; });
    TMapViewState view;
    // The view is 600 x 700 map pixels on a frame of 300 x 350, so one frame pixel covers two map
    // pixels each way.
    view.MapRect = QRect(100, 100, 600, 700);
    MapView.Set(view);
    frame.fill(0xFF000000);
  }
  void TearDown() override {
    // The slots outlive a test; a picture left behind would count as a ready producer or cover the
    // layers of the next test.
    for (TPublishedImage* p : {&MonitorLayerBitmap, &InfoLayerBitmap, &EEWLayerBitmap, &ReplayLayerBitmap, &IndexPanelBitmap,
                               &EEWPanelBitmap, &ReplayPanelBitmap, &LegendBitmap, &BaseMapBitmap})
      p->Set(nullptr);
    MonitorDisplayOn = false;
    EventState = 0;
    SetMonitorSettingsSource(nullptr);
  }
  QImage frame{300, 350, QImage::Format_ARGB32_Premultiplied};
};
}  // namespace

TEST_F(CompositorTest, NothingIsComposedBeforeAProducerIsReady) {
  // The base map and the legend are there from the start; the drawing threads have published nothing.
  BaseMapBitmap.Set(Solid(QSize(960, 970), 0xFF00FF00));
  LegendBitmap.Set(Solid(QSize(132, 40), 0xFFFFFFFF));
  TLayerCtrl ctrl(&frame, nullptr);
  EXPECT_FALSE(ctrl.Compose(frame));
  // A refused Compose leaves the frame as it was, here the black from SetUp.
  EXPECT_EQ(frame.pixel(10, 10), 0xFF000000u);
  // A fully transparent layer is enough: what counts is that a drawing thread has published, not
  // what the picture shows.
  InfoLayerBitmap.Set(Solid(QSize(300, 350), 0x00000000));
  EXPECT_TRUE(ctrl.Compose(frame));
  EXPECT_EQ(frame.pixel(10, 10), 0xFF00FF00u);
}

TEST_F(CompositorTest, ALayerRedrawnInPlaceMakesANewFrame) {
  MonitorDisplayOn = true;
  auto layer = std::make_shared<QImage>(300, 350, QImage::Format_ARGB32_Premultiplied);
  layer->fill(0xFFFF0000);
  MonitorLayerBitmap.Set(layer);
  TLayerCtrl ctrl(&frame, nullptr);
  ctrl.TimerOnTimer();
  ASSERT_EQ(frame.pixel(100, 100), 0xFFFF0000u);
  // The producer draws into the same picture again and publishes it once more.
  layer->fill(0xFF00FF00);
  // The slot receives the same pointer as before, so a change test that compared only pointers
  // would miss the new content.
  MonitorLayerBitmap.Set(layer);
  ctrl.TimerOnTimer();
  EXPECT_EQ(ctrl.Frames(), 2);
  EXPECT_EQ(frame.pixel(100, 100), 0xFF00FF00u);
}

TEST_F(CompositorTest, LayersAreStackedMonitorWarningInformation) {
  MonitorDisplayOn = true;
  EventState = esEEW;
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFFFF0000));
  EEWLayerBitmap.Set(Square(QRect(20, 20, 10, 10), 0xFF0000FF));
  InfoLayerBitmap.Set(Square(QRect(25, 25, 10, 10), 0xFF00FF00));
  TLayerCtrl ctrl(&frame, nullptr);
  ASSERT_TRUE(ctrl.Compose(frame));
  EXPECT_EQ(frame.pixel(100, 100), 0xFFFF0000u);
  // The warning square covers pixels 20 to 29 and the information square 25 to 34. Point 22 lies
  // in the first alone and point 27 in both, which shows their order.
  EXPECT_EQ(frame.pixel(22, 22), 0xFF0000FFu) << "warning layer over the monitor layer";
  EXPECT_EQ(frame.pixel(27, 27), 0xFF00FF00u) << "information layer over the warning layer";
  // The warning picture stays published; the event state alone takes it off the frame.
  EventState = 0;
  ctrl.Compose(frame);
  EXPECT_EQ(frame.pixel(22, 22), 0xFFFF0000u) << "no warning layer outside a warning";
}

TEST_F(CompositorTest, ANewMonitorLayerIsComposedAtOnce) {
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFFFF0000));
  TLayerCtrl ctrl(&frame, nullptr);
  std::vector<qint64> composed;
  QObject::connect(&ctrl, &TLayerCtrl::MonitorFrameComposed, [&](qint64 t) { composed.push_back(t); });
  const TDateTime t = TDateTime::Encode(2024, 5, 1, 12, 0, 4);
  ctrl.Start();
  std::thread([&] { ctrl.MonitorLayerPublished(t); }).join();
  // No event loop runs here, so the request posted by the other thread is delivered by hand, on
  // this thread. Timers do not fire this way, so a frame seen below cannot come from the tick.
  QCoreApplication::sendPostedEvents(&ctrl);
  EXPECT_TRUE(composed.empty()) << "the monitor display is off";
  MonitorDisplayOn = true;
  // Two layers before the GUI thread gets to them: one frame, with the newer.
  std::thread([&] {
    ctrl.MonitorLayerPublished(t);
    ctrl.MonitorLayerPublished(t + std::chrono::seconds(1));
  }).join();
  QCoreApplication::sendPostedEvents(&ctrl);
  EXPECT_EQ(frame.pixel(100, 100), 0xFFFF0000u) << "composed without waiting for the tick";
  // Two requests were waiting, yet one signal arrives, and it carries the time of the later one,
  // 12:00:05.
  EXPECT_EQ(composed, std::vector<qint64>{(t + std::chrono::seconds(1)).Ms()});
  ctrl.Stop();
  ctrl.MonitorLayerPublished(t + std::chrono::seconds(2));
  QCoreApplication::sendPostedEvents(&ctrl);
  EXPECT_EQ(composed.size(), 1u) << "a stopped compositor composes nothing";
}

TEST_F(CompositorTest, ATickWithNothingNewMakesNoFrame) {
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFFFF0000));
  QWidget main, mini;
  TLayerCtrl ctrl(&frame, &main);
  ctrl.TimerOnTimer();
  EXPECT_EQ(ctrl.Frames(), 1);
  EXPECT_EQ(ctrl.Repaints(), 1);
  ctrl.TimerOnTimer();
  EXPECT_EQ(ctrl.Frames(), 1) << "same layers, switches and view";
  EXPECT_EQ(ctrl.Repaints(), 1);

  // Each input makes a new frame.
  const std::function<void()> changes[] = {
      [] { MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFF00FF00)); },
      [] { InfoLayerBitmap.Set(Square(QRect(25, 25, 10, 10), 0xFF00FF00)); },
      [] { LegendBitmap.Set(Solid(QSize(132, 40), 0xFFFFFFFF)); },
      [] { EventState = esEEW; },
      [] { MonitorDisplayOn = false; },
      [] {
        // Only the preset index changes and the map rectangle stays, so the index has to count as
        // an input by itself.
        TMapViewState view = MapView.Get();
        view.CurrentMapIndex = 1;
        MapView.Set(view);
      },
      [] { SetMonitorSettingsSource([s = std::make_shared<TMonitorSettings>(*MonitorSettings())] { return s; }); },
  };
  // Seven changes, each followed by one tick, take the count from 1 to 8. The last one installs
  // settings with equal values in a new object, so a new snapshot is enough to make a frame.
  int frames = 1;
  for (const auto& change : changes) {
    change();
    ctrl.TimerOnTimer();
    EXPECT_EQ(ctrl.Frames(), ++frames);
  }
  EXPECT_EQ(ctrl.Repaints(), frames);

  // The mini view comes into view: it gets the unchanged frame once.
  ctrl.AddMiniBox(&mini);
  MiniBoxVisible = true;
  // The first tick paints the mini view and the second finds nothing to do, so repaints rise by
  // one while the frame count stays.
  ctrl.TimerOnTimer();
  ctrl.TimerOnTimer();
  MiniBoxVisible = false;
  EXPECT_EQ(ctrl.Frames(), frames);
  EXPECT_EQ(ctrl.Repaints(), frames + 1);
  // Composes although no layer has changed, which a tick would not do.
  ctrl.ForceRepaint();
  EXPECT_EQ(ctrl.Frames(), frames + 1) << "forced";
}

TEST_F(CompositorTest, BaseMapIsShownWhileTheMonitorDisplayIsOff) {
  auto base = std::make_shared<QImage>(960, 970, QImage::Format_ARGB32_Premultiplied);
  base->fill(0xFF202020);
  // The yellow area is exactly the view's rectangle and the rest is grey, so a cut shifted to the
  // left or up would show grey at frame pixel (0, 0), which is map pixel (100, 100).
  QPainter(base.get()).fillRect(QRect(100, 100, 600, 700), QColor(0xFF, 0xFF, 0x00));
  BaseMapBitmap.Set(base);
  // The renderer's picture of an earlier run stays published; it must not hide the map.
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0x00000000));
  TLayerCtrl ctrl(&frame, nullptr);
  ASSERT_TRUE(ctrl.Compose(frame));
  EXPECT_EQ(frame.pixel(150, 175), 0xFFFFFF00u) << "the map cut to the view";
  EXPECT_EQ(frame.pixel(0, 0), 0xFFFFFF00u);
}

TEST_F(CompositorTest, PanelsArePlacedByThePresetOfTheView) {
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFF000000));
  IndexPanelBitmap.Set(Solid(QSize(100, 40), 0xFF00FF00));
  LegendBitmap.Set(Solid(QSize(132, 40), 0xFFFFFFFF));
  TLayerCtrl ctrl(&frame, nullptr);
  ASSERT_TRUE(ctrl.Compose(frame));
  // Preset 0: information panel left top, legend right bottom, 4 pixels from the edges.
  EXPECT_EQ(ctrl.IndexRect(), QRect(4, 4, 100, 40));
  // The legend spans x from 300 - 4 - 132 = 164 to 295 and y from 350 - 4 - 40 = 306 to 345. Each
  // corner is checked with a pixel just outside it.
  EXPECT_EQ(frame.pixel(295, 345), 0xFFFFFFFFu);
  EXPECT_EQ(frame.pixel(296, 346), 0xFF000000u);
  EXPECT_EQ(frame.pixel(164, 306), 0xFFFFFFFFu);
  EXPECT_EQ(frame.pixel(163, 306), 0xFF000000u);
}

TEST_F(CompositorTest, AtScaleTwoTheFrameHasTwiceThePixelsAndPanelsKeepTheirPlaces) {
  // A view of device pixel ratio 2: every layer drawn at 2, except an old legend still at 1.
  auto scaled = [](QSize frameSize, TAlphaColor color) {
    auto image = std::make_shared<QImage>(ScaledSize(frameSize, 2), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, Qt treats the 600 x 700 pixels as a picture of 300 x 350, the size used
    // for placing.
    image->setDevicePixelRatio(2);
    image->fill(QColor::fromRgba(color));
    return image;
  };
  QImage frame2(600, 700, QImage::Format_ARGB32_Premultiplied);
  frame2.setDevicePixelRatio(2);
  frame2.fill(0xFF000000);
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(scaled(QSize(300, 350), 0xFF000000));
  // The panel has a line one device pixel wide: it must stay one device pixel wide.
  auto panel = scaled(QSize(100, 40), 0xFF00FF00);
  // Column 11 is the second half of a frame pixel, so a panel that went through frame resolution
  // would lose the line or smear it over its neighbours.
  for (int y = 0; y < panel->height(); ++y) panel->setPixel(11, y, 0xFFFF0000);
  IndexPanelBitmap.Set(panel);
  LegendBitmap.Set(Solid(QSize(132, 40), 0xFFFFFFFF));
  TLayerCtrl ctrl(&frame2, nullptr);
  ASSERT_TRUE(ctrl.Compose(frame2));
  EXPECT_EQ(frame2.size(), QSize(600, 700));
  EXPECT_EQ(ctrl.IndexRect(), QRect(4, 4, 100, 40)) << "placed in frame pixels, as at scale 1";
  EXPECT_EQ(frame2.pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(frame2.pixel(7, 8), 0xFF000000u);
  // The panel starts at frame pixel 4, which is device pixel 8, so its column 11 lands on 19.
  EXPECT_EQ(frame2.pixel(8 + 11, 20), 0xFFFF0000u);
  EXPECT_EQ(frame2.pixel(8 + 10, 20), 0xFF00FF00u);
  EXPECT_EQ(frame2.pixel(8 + 12, 20), 0xFF00FF00u);
  // The panel is 200 x 80 device pixels and starts at 8, so its last pixel is (207, 87).
  EXPECT_EQ(frame2.pixel(207, 87), 0xFF00FF00u);
  EXPECT_EQ(frame2.pixel(208, 88), 0xFF000000u);
  // The legend of scale 1 covers its 132 x 40 frame pixels, 4 from the right and bottom edges.
  EXPECT_EQ(frame2.pixel(591, 691), 0xFFFFFFFFu);
  EXPECT_EQ(frame2.pixel(592, 692), 0xFF000000u);
  // The left and top edges at frame pixels 164 and 306 become 328 and 612; the right and bottom
  // edges at 296 and 346 become 592 and 692, the first pixels outside.
  EXPECT_EQ(frame2.pixel(328, 612), 0xFFFFFFFFu);
  EXPECT_EQ(frame2.pixel(327, 612), 0xFF000000u);
}

TEST_F(CompositorTest, ABaseMapIsCutAtTheFramesResolution) {
  // A base map with one-pixel stripes: at scale 2 the view shows them, at scale 1 it cannot.
  auto map = std::make_shared<QImage>(960, 970, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 960; ++x)
    for (int y = 0; y < 970; ++y) map->setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
  BaseMapBitmap.Set(map);
  // Transparent, so it hides nothing, but without a published layer Compose would refuse.
  InfoLayerBitmap.Set(Solid(QSize(300, 350), 0x00000000));
  TMapViewState view;
  // The view is as large as the frame in device pixels, so each map column has its own: even
  // column 100 is black and odd column 101 white. At scale 1, 600 columns would share 300 pixels.
  view.MapRect = QRect(0, 0, 600, 700);
  MapView.Set(view);
  QImage frame2(600, 700, QImage::Format_ARGB32_Premultiplied);
  frame2.setDevicePixelRatio(2);
  TLayerCtrl ctrl(&frame2, nullptr);
  ASSERT_TRUE(ctrl.Compose(frame2));
  EXPECT_EQ(frame2.pixel(100, 100), 0xFF000000u);
  EXPECT_EQ(frame2.pixel(101, 100), 0xFFFFFFFFu);
}

TEST_F(CompositorTest, ReplayPanelOnlyWithoutALiveWarning) {
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFF000000));
  EEWPanelBitmap.Set(Solid(QSize(50, 50), 0xFFFF0000));
  ReplayPanelBitmap.Set(Solid(QSize(50, 50), 0xFF0000FF));
  TLayerCtrl ctrl(&frame, nullptr);
  // Preset 0 puts the warning panel at mpLeftTopwIndex: below the (absent) information panel.
  EventState = esReplayEEW;
  ctrl.Compose(frame);
  EXPECT_EQ(frame.pixel(10, 10), 0xFF0000FFu);
  // The states are bits that can be set together; the live warning then takes the place and the
  // replay panel is left out.
  EventState = esReplayEEW | esEEW;
  ctrl.Compose(frame);
  EXPECT_EQ(frame.pixel(10, 10), 0xFFFF0000u);
}

TEST_F(CompositorTest, TheLiveAndTheReplayedWarningEachShowTheirOwnFronts) {
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFF000000));
  EEWLayerBitmap.Set(Square(QRect(20, 20, 10, 10), 0xFFFF0000));
  ReplayLayerBitmap.Set(Square(QRect(40, 40, 10, 10), 0xFF0000FF));
  TLayerCtrl ctrl(&frame, nullptr);
  // Pixel (22, 22) lies in the live square and (42, 42) in the replayed one; black means the
  // monitor layer shows through. With both bits set, only the live fronts are drawn.
  const struct {
    uint8_t state;
    QRgb live, replay;
  } cases[] = {{0, 0xFF000000, 0xFF000000},
               {esEEW, 0xFFFF0000, 0xFF000000},
               {esReplayEEW, 0xFF000000, 0xFF0000FF},
               {esEEW | esReplayEEW, 0xFFFF0000, 0xFF000000}};
  for (const auto& c : cases) {
    EventState = c.state;
    ctrl.Compose(frame);
    EXPECT_EQ(frame.pixel(22, 22), c.live) << int(c.state);
    EXPECT_EQ(frame.pixel(42, 42), c.replay) << int(c.state);
  }
}

TEST_F(CompositorTest, AStaleMonitorImageIsSaidOnTheMapAndToTheStatusLine) {
  const TDateTime image = TDateTime::Encode(2024, 5, 1, 12, 0, 4);
  // The clock starts two seconds after the displayed image, an age that gives no notice yet.
  TScopedFakeClock clock(image + std::chrono::seconds(2));
  KyoshinOffsetMs = 1200;
  MonitorDisplayOn = true;
  DisplayedKyoshinIndex = acmap_s;
  DisplayedTimeMs = image.Ms();
  PollStatus[ktKyoshinA].Set(TPollOutcome::Ok);
  MonitorLayerBitmap.Set(Solid(QSize(300, 350), 0xFF000000));
  TLayerCtrl ctrl(&frame, nullptr);
  QStringList said;
  QObject::connect(&ctrl, &TLayerCtrl::ReceptionNoticeChanged, [&](const QString& text) { said << text; });
  ctrl.TimerOnTimer();
  EXPECT_TRUE(said.isEmpty());
  EXPECT_EQ(frame.pixel(150, 140), 0xFF000000u);

  // The site stops answering: a few seconds later the map and the status line say so.
  PollStatus[ktKyoshinA].Set(TPollOutcome::NoConnection);
  // The clock is now at 12:00:14, ten seconds after the image, and that is the age the text
  // reports.
  clock->Advance(std::chrono::seconds(8));
  ctrl.TimerOnTimer();
  ASSERT_EQ(said, QStringList{"最終受信 10秒前：サイトに接続できません"});
  EXPECT_NE(frame.pixel(150, 140), 0xFF000000u) << "the notice is drawn over the middle of the map";
  const int frames = ctrl.Frames();
  // The clock has not moved, so the text is the same. One second later it reads 11, and the
  // changed text counts as an input that makes a frame.
  ctrl.TimerOnTimer();
  EXPECT_EQ(ctrl.Frames(), frames) << "the same notice makes no new frame";
  clock->Advance(std::chrono::seconds(1));
  ctrl.TimerOnTimer();
  EXPECT_EQ(said.last(), "最終受信 11秒前：サイトに接続できません");
  EXPECT_EQ(ctrl.Frames(), frames + 1);

  // A new image is on display: the notice goes.
  PollStatus[ktKyoshinA].Set(TPollOutcome::Ok);
  // The new image is stamped 12:00:14 and the clock stands at 12:00:15, so its age is one second.
  DisplayedTimeMs = (image + std::chrono::seconds(10)).Ms();
  ctrl.TimerOnTimer();
  EXPECT_EQ(said.last(), "");
  EXPECT_EQ(frame.pixel(150, 140), 0xFF000000u);
  // TearDown does not touch these three globals, so the test puts them back itself.
  DisplayedTimeMs = 0;
  PollStatus[ktKyoshinA].Set(TPollOutcome::None);
  KyoshinOffsetMs = DefaultKyoshinOffsetMs;
}

// The last two arguments are the margin and the height of the information panel. Positions with
// wIndex leave room for that panel and one more margin: 4 + 30 + 4 = 38 from the top, or 350 - 4 -
// 30 - 4 - 40 = 272 at the bottom.
TEST(PlacePanel, Corners) {
  const QSize frame(300, 350), panel(132, 40);
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpRightBottom, frame, 4, 0), QRect(164, 306, 132, 40));
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpLeftTop, frame, 4, 0).topLeft(), QPoint(4, 4));
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpRightTopwIndex, frame, 4, 30).topLeft(), QPoint(164, 38));
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpLeftBottmwIndex, frame, 4, 30).topLeft(), QPoint(4, 350 - 4 - 30 - 4 - 40));
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpRightBottomwIndex, frame, 4, 30).topLeft(), QPoint(164, 350 - 30 - 8 - 40));
  // A left edge of -1 marks a panel that has no place.
  EXPECT_EQ(TLayerCtrl::PlacePanel(panel, mpNone, frame, 4, 0).left(), -1);
}
