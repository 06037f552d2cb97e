/*
 * Checks how station readings and reacting areas become the picture laid over the map. The first
 * tests use the parts alone: reading mask tables, turning their bits into a veil, placing and
 * drawing stations, panel size, drawing order and area scaling. One test runs the whole
 * TKyoshinLayer thread, which takes masks and station lists from queues, publishes bitmaps through
 * globals and returns its list to a pool. That test sets the global map view and event flags
 * before the layer starts.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>
#include <thread>

#include "common/globals.h"
#include "geo/map_coords.h"
#include "geo/tables.h"
#include "common/published_image.h"
#include "monitor/image_scale.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_state.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {
// The map position is worked out from longitude and latitude, so a test can't give a station two
// places that disagree. The noise-reduced level equals the plain one, with 0 for a missing
// reading, until a test overrides it.
TKyoshinRec Station(QPointF lonLat, int scale, TAlphaColor color = 0xFFFF0000, QString name = QStringLiteral("A")) {
  TKyoshinRec rec;
  rec.Name = name;
  rec.GeoPoint = lonLat;
  rec.DispPoint = LonLatToMapPos(lonLat);
  rec.Scale = uint8_t(scale);
  rec.NRScale = uint8_t(scale == NoScale ? 0 : scale);
  rec.Color = color;
  return rec;
}

// Starts fully transparent, so a pixel value of 0 means that nothing was drawn there.
QImage Layer() {
  QImage image(300, 350, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The usual 600 x 700 cut of the map fills the 300 x 350 layer at half size. Drawing of the home
// mark is off so that it can't cover a pixel under test.
TLayerParams View(QRect trim, bool initial = false) {
  TLayerParams p;
  p.MapTrimRect = trim;
  p.IsInitMapPos = initial;
  p.Zoom = 1;
  p.DrawHomeEnabled = false;
  return p;
}

}  // namespace

TEST(LoadMaskData, ReadsRectanglesAndWords) {
  const auto masks = LoadMaskData(FixturePath("MaskSmall.txt"));
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks[0].Left, 10);
  EXPECT_EQ(masks[0].Bottom, 21);
  EXPECT_EQ(masks[0].Words, std::vector<uint32_t>{0x25});
  EXPECT_EQ(masks[1].Words, (std::vector<uint32_t>{0x80000001u, 1u}));
}

TEST(LoadMaskData, ABadWordEndsTheReadingWithALogLine) {
  TLogCapture log;
  const auto masks = LoadMaskData(FixturePath("MaskBroken.txt"));
  EXPECT_EQ(masks.size(), 1u) << "the lines before the bad one stay";
  const auto records = log.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message1, "TKyoshinLayer.LoadMaskData");
}

TEST(LoadMaskData, ShippedTableHasOneMaskPerArea) {
  const auto masks = LoadMaskData();
  ASSERT_EQ(int(masks.size()), PrefAreaCount);
  // Right and Bottom are the last column and row a mask covers, so an area may reach at most 960
  // columns and 970 rows counted from zero.
  for (const TMaskEntry& m : masks) {
    EXPECT_LE(m.Right, 959);
    EXPECT_LE(m.Bottom, 969);
  }
}

TEST(ApplyMasks, WalksTheBitStreamAcrossRowsLowBitFirst) {
  const auto masks = LoadMaskData(FixturePath("MaskSmall.txt"));
  QImage veil(40, 30, QImage::Format_ARGB32);
  veil.fill(0);
  TPrefRecForMask rec(pmtNormal);
  rec.PrefRecSub[0].Enabled = true;
  rec.PrefRecSub[1].Enabled = true;
  ASSERT_TRUE(ApplyMasks(veil, masks, rec, 0xFFFFFFFF));
  std::vector<QPoint> set;
  for (int y = 0; y < veil.height(); ++y)
    for (int x = 0; x < veil.width(); ++x)
      if (veil.pixel(x, y) == 0xFFFFFFFF) set.push_back(QPoint(x, y));
  // The first area is 3 pixels wide from (10, 20). Its word 0x25 has bits 0, 2 and 5 set; bit 5 is
  // column 2 of the second row, or (12, 21). The second area is 32 wide, so bit 31 of its first
  // word ends row 0 and bit 0 of the next word starts row 1. The points are in the order of the
  // scan, top row first.
  const std::vector<QPoint> expected = {QPoint(0, 0), QPoint(31, 0), QPoint(0, 1), QPoint(10, 20), QPoint(12, 20),
                                        QPoint(12, 21)};
  EXPECT_EQ(set, expected);
}

TEST(ApplyMasks, OnlyEnabledAreasAreVeiled) {
  const auto masks = LoadMaskData(FixturePath("MaskSmall.txt"));
  QImage veil(40, 30, QImage::Format_ARGB32);
  veil.fill(0);
  TPrefRecForMask rec(pmtNormal);
  rec.PrefRecSub[1].Enabled = true;
  ApplyMasks(veil, masks, rec, 0xFFFFFFFF);
  // This pixel belongs to the first area, which is left disabled, so its bits must be passed over
  // without shifting the second area's.
  EXPECT_EQ(veil.pixel(10, 20), 0u);
  EXPECT_EQ(veil.pixel(31, 0), 0xFFFFFFFFu);
}

TEST(DrawMonitorLayer, StationIsDrawnWhereTheMapPutsIt) {
  const QRect trim(100, 60, 600, 700);
  TKMList list;
  list.Items.push_back(Station(QPointF(139.69, 35.69), 40, 0xFF12AB34));
  const QPoint d = list.Items[0].DispPoint;
  // Half-size view: the centre is half the map pixel minus half the view's corner.
  const QPoint c(int(std::nearbyint(d.x() * 0.5)) - 50, int(std::nearbyint(d.y() * 0.5)) - 30);
  // At each spot size the dot must cover the pixel up and left of its centre and must not reach 4
  // pixels away from it.
  for (int size : {0, 1, 2}) {
    QImage layer = Layer();
    TLayerParams p = View(trim);
    p.SpotSize = size;
    DrawMonitorLayer(layer, list, p, nullptr, nullptr, nullptr);
    EXPECT_EQ(layer.pixel(c - QPoint(1, 1)), 0xFF12AB34u) << size;
    EXPECT_EQ(layer.pixel(c + QPoint(4, 4)), 0u) << size;
  }
}

TEST(DrawMonitorLayer, NoBlueSpotAndMissingReadingsAreNotDrawn) {
  struct Case {
    int noBlueSpot, level;
    bool drawn;
  };
  // NoBlueSpot is the highest level left out: with 8, level 8 disappears and 9 is drawn. With -1
  // even level 0 is drawn, but a missing reading never is.
  for (const Case c : {Case{8, 8, false}, Case{8, 9, true}, Case{-1, 0, true}, Case{-1, NoScale, false}}) {
    TKMList list;
    list.Items.push_back(Station(QPointF(139.69, 35.69), c.level, 0xFF0000FF));
    QImage layer = Layer();
    TLayerParams p = View(QRect(100, 60, 600, 700));
    p.NoBlueSpot = c.noBlueSpot;
    DrawMonitorLayer(layer, list, p, nullptr, nullptr, nullptr);
    QPoint center;
    // The centre is asked from StationCenter, so this test checks whether the dot is drawn and not
    // where it belongs.
    ASSERT_TRUE(StationCenter(list.Items[0], p, center));
    EXPECT_EQ(layer.pixel(center) == 0xFF0000FFu, c.drawn) << c.noBlueSpot << " " << c.level;
  }
}

TEST(DrawMonitorLayer, NoiseReductionHidesQuietStations) {
  TKMList list;
  list.Items.push_back(Station(QPointF(139.69, 35.69), 20, 0xFF0000FF));
  // The plain level stays at 20, so the station can disappear only because the noise-reduced level
  // is the one looked at.
  list.Items[0].NRScale = 0;
  TLayerParams p = View(QRect(100, 60, 600, 700));
  p.NoiseReduction = true;
  QImage layer = Layer();
  DrawMonitorLayer(layer, list, p, nullptr, nullptr, nullptr);
  QPoint center;
  StationCenter(list.Items[0], p, center);
  EXPECT_EQ(layer.pixel(center), 0u);
}

TEST(StationCenter, SouthernIslandsGoToTheInsetOnlyInTheNormalViewWithoutAWarning) {
  const TKyoshinRec naha = Station(QPointF(127.68, 26.21), 30);
  const QRect trim(150, 0, 600, 700);
  // Makes sure that Naha is really outside the view; inside it the station would have its ordinary
  // place and the test would say nothing about the inset.
  ASSERT_FALSE(trim.contains(naha.DispPoint));
  QPoint c;
  ASSERT_TRUE(StationCenter(naha, View(trim, true), c));
  EXPECT_EQ(c, QPoint(int(std::nearbyint(naha.DispPoint.x() * 0.5)) - 15, int(std::nearbyint(naha.DispPoint.y() * 0.5)) - 311));
  // The inset takes up columns 0 to 144 and rows 54 to 173 of the layer.
  EXPECT_TRUE(QRect(0, 54, 145, 120).contains(c));
  EXPECT_FALSE(StationCenter(naha, View(trim, false), c)) << "another preset";
  TLayerParams eew = View(trim, true);
  eew.EEW = true;
  EXPECT_FALSE(StationCenter(naha, eew, c)) << "during a warning";
}

TEST(StationCenter, IslandStationsStayInTheInsetWhenTheNormalViewIsZoomed) {
  // The shipped stations south of 30 degrees, as the normal view at each zoom of the pop-up draws
  // them: the inset is drawn at half scale whatever the zoom.
  THandOverList<TKMList> pool;
  ASSERT_GT(SetKMList2(pool, 0), 0);
  const auto stations = pool.Pop();
  ASSERT_TRUE(stations);
  std::vector<TKyoshinRec> islands;
  for (const TKyoshinRec& rec : stations->Items)
    if (rec.GeoPoint.y() < 30.0) islands.push_back(rec);
  // Without this check an empty selection would let the loops below pass without testing a
  // station.
  ASSERT_FALSE(islands.empty());
  const QPoint centre = LonLatToMapPos(QPointF(137.1456, 38.4362));
  const QRect inset(0, 54, 145, 120);
  for (const float zoom : {1.0f, 1.1f, 1.2f, 1.3f, 2.0f}) {
    SCOPED_TRACE(zoom);
    // A higher zoom shows a smaller cut around the same centre: 1.1 gives 545 x 636 map pixels and
    // 2.0 gives 300 x 350.
    const int w = int(std::lround(600 / zoom)), h = int(std::lround(700 / zoom));
    TLayerParams p = View(QRect(centre.x() - w / 2, centre.y() - h / 2, w, h), true);
    p.Zoom = zoom;
    for (const TKyoshinRec& rec : islands) {
      SCOPED_TRACE(rec.Name.toStdString());
      QPoint c;
      ASSERT_TRUE(StationCenter(rec, p, c));
      EXPECT_TRUE(inset.contains(c)) << c.x() << "," << c.y();
      // The expected place has no zoom in it: half the map position less a fixed (15, 311), the
      // same as in the unzoomed view.
      EXPECT_EQ(c, QPoint(int(std::nearbyint(rec.DispPoint.x() * 0.5)) - 15, int(std::nearbyint(rec.DispPoint.y() * 0.5)) - 311));
    }
  }
}

TEST(StationCenter, AStationBeyondTheInsetsAreaIsNotDrawnInIt) {
  // Chichijima lies south of 30 degrees but east of the part of the map the inset shows.
  const TKyoshinRec chichijima = Station(QPointF(142.19, 27.09), 30);
  QPoint c;
  // The view is the one in which Naha does get an inset place, so the refusal comes from the
  // station's position. It must not be pushed to the inset's edge instead.
  EXPECT_FALSE(StationCenter(chichijima, View(QRect(150, 0, 600, 700), true), c)) << c.x() << "," << c.y();
}

TEST(KyoshinLayer, PanelTextIsSizedInPixelsOfTheFrame) {
  // The 300 x 350 frame is the same picture on every screen: the caption's 12 and the time's 16 are
  // its pixels, not points that grow with the screen's resolution.
  TMonitorQueues queues;
  // The layer is never started: the panel's size is already known after construction.
  TKyoshinLayer layer(300, 350, queues, FixturePath("MaskSmall.txt"));
  const TMonitorSettings s;
  QFont index(s.IndexFontName), time(s.TimeFontName);
  index.setPixelSize(12);
  index.setBold(true);
  time.setPixelSize(16);
  time.setBold(true);
  // Each height is rounded up on its own before adding, and the layer has to do the same or the
  // sum may differ by a pixel.
  const int hi = int(std::ceil(QFontMetricsF(index).height())), ht = int(std::ceil(QFontMetricsF(time).height()));
  EXPECT_EQ(layer.KMInfoRect().height(), hi + ht + 2 * s.KMInfoPanelMargin);
  // The panel is sized for a fixed caption and a sample time, not for the text shown at the
  // moment, so its width doesn't change from image to image.
  const int wi = int(std::ceil(QFontMetricsF(index).horizontalAdvance(QStringLiteral("地表 0.125Hz 速度応答"))));
  const int wt = int(std::ceil(QFontMetricsF(time).horizontalAdvance(QStringLiteral("2017/08/14 19:07:56"))));
  EXPECT_EQ(layer.KMInfoRect().width(), std::max(wi, wt) + 2 * s.KMInfoPanelMargin);
}

TEST(SortForDrawing, HigherLevelsLastEqualLevelsByNameDescending) {
  TKMList list;
  // A missing reading sorts below every level, so z comes first. The two stations at level 30 come
  // out as C, then b, which is descending only if case is ignored; by character code b would come
  // before C.
  list.Items = {Station({}, 30, 0, "b"), Station({}, NoScale, 0, "z"), Station({}, 30, 0, "C"), Station({}, 5, 0, "a")};
  SortForDrawing(list, false);
  QStringList order;
  for (const auto& r : list.Items) order << r.Name;
  EXPECT_EQ(order, (QStringList{"z", "a", "C", "b"}));
}

TEST(KyoshinLayer, DrawsEachListAndVeilsReactingAreasUntilTheEnd) {
  TMonitorQueues queues;
  TMapViewState view;
  view.MapRect = QRect(100, 60, 600, 700);
  MapView.Set(view);
  EventState = esMonitorReaction;
  {
    // The inner block ends the layer's life before the last checks, which look at what its
    // destructor leaves behind.
    TKyoshinLayer layer(300, 350, queues, FixturePath("MaskSmall.txt"));
    EXPECT_EQ(layer.MaskCount(), 2);
    std::atomic<int64_t> announced{0};
    // Set before Start because the layer's thread calls it, which is also why the value is atomic.
    // The time is stored only if the bitmap can already be fetched, so an announcement made too
    // early fails the test.
    layer.LayerPublished = [&](TDateTime imageTime) {
      if (MonitorLayerBitmap.Get()) announced = imageTime.Ms();
    };
    layer.Start();
    auto mask = std::make_unique<TPrefRecForMask>(pmtNormal);
    mask->PrefRecSub[0].Enabled = true;
    queues.PushPrefMask(std::move(mask));
    ASSERT_TRUE(Eventually([&] { return layer.Veil() != nullptr; }));
    // This pixel is bit 0 of the first mask, the one area enabled above.
    EXPECT_EQ(layer.Veil()->pixel(10, 20), 0xFFFFFFFFu);

    auto list = std::make_unique<TKMList>();
    list->Items.push_back(Station(QPointF(139.69, 35.69), 40, 0xFF12AB34));
    list->Items[0].DateTime = TDateTime::Encode(2020, 1, 1, 10, 0, 4);
    list->Items[0].KMIndex = jma_s;
    queues.DisplayQueue.Push(std::move(list));
    // The list is drawn on another thread, so the globals are read only once the counter shows a
    // finished picture.
    ASSERT_TRUE(Eventually([&] { return layer.Drawn() >= 1; }));
    const auto picture = MonitorLayerBitmap.Get();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(300, 350));
    EXPECT_TRUE(IndexPanelBitmap.Get() != nullptr);
    EXPECT_EQ(DisplayedTime(), TDateTime::Encode(2020, 1, 1, 10, 0, 4));
    // Waits once more, since the announcement may come a little after the drawing is counted.
    EXPECT_TRUE(Eventually([&] { return announced == TDateTime::Encode(2020, 1, 1, 10, 0, 4).Ms(); }))
        << "announced with its image time once published";

    queues.PushPrefMask(std::make_unique<TPrefRecForMask>(pmtEnd));
    ASSERT_TRUE(Eventually([&] { return layer.Veil() == nullptr; })) << "the end of a reaction removes the veil";
  }
  EXPECT_EQ(queues.KMListPool.Count(), 1) << "the list held goes back to the pool";
  EXPECT_FALSE(MonitorLayerBitmap.Get());
  // Clears the global flag so that later tests don't begin with a reaction running.
  EventState = 0;
}

TEST(ScaleImageArea, HalvesByAveragingAndKeepsSolidAreas) {
  QImage source(8, 4, QImage::Format_ARGB32_Premultiplied);
  source.fill(0xFF0000FF);
  // Left half: columns alternate black and white; right half: solid blue.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) source.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
  // Each target pixel averages a 2 x 2 block. Black and white columns give 255 / 2 = 127.5,
  // rounded to 128 or 0x80, while the blue half must keep its exact colour.
  const QImage half = ScaleImageArea(source, source.rect(), QSize(4, 2));
  EXPECT_EQ(half.pixel(0, 0), 0xFF808080u) << "black and white average to grey";
  EXPECT_EQ(half.pixel(3, 1), 0xFF0000FFu);
  // The cut starts at column 4, where the blue begins. Ignoring the offset would read the striped
  // half and give grey.
  const QImage part = ScaleImageArea(source, QRect(4, 0, 4, 4), QSize(2, 2));
  EXPECT_EQ(part.pixel(0, 0), 0xFF0000FFu) << "only the area asked for";
}
