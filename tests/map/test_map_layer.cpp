/*
 * Renders the base map from a template in which the colour channels give the class of a pixel and
 * its shade, and checks colours, gradients, borders and the text colour. Most tests use an
 * artificial template with one class per band of rows, so a coordinate tells which rule applies.
 * TMapLayer draws once when constructed and again on DrawMap, publishing map, inset and text
 * colour in globals that the legend and other readers pick up. Render, ContrastColor and TestMap
 * leave those globals alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "map/kyoshin_scale.h"
#include "common/published_image.h"
#include "support/log_capture.h"
#include "map/map_layer.h"

namespace {
// A template with every class in bands of rows; the shade runs along x through 1..255.
//   0..299 sea, 300..599 Japan, 600..799 foreign, 800..849 border, 850..899 nothing,
//   900..969 sea of shade 200 (the lower right that decides the text colour).
QImage BandTemplate() {
  QImage t(960, 970, QImage::Format_RGB32);
  for (int y = 0; y < 970; ++y)
    for (int x = 0; x < 960; ++x) {
      // Runs from 1 at x = 0 to 255 at x = 254 and then starts again. Shade 0 is left out because
      // a pixel with no channel set belongs to no class.
      const int s = 1 + x % 255;
      QRgb c = qRgb(0, 0, 0);
      if (y < 300) c = qRgb(0, 0, s);
      else if (y < 600) c = qRgb(0, s, 0);
      else if (y < 800) c = qRgb(s, 0, 0);
      else if (y < 850) c = qRgb(s, 100, 0);
      else if (y >= 900) c = qRgb(0, 0, 200);
      t.setPixel(x, y, c);
    }
  return t;
}

// A base record with flat, distinct colours and borders off, from which the tests change only what
// they examine. The gradients already run from black to white, so clearing a mono flag is enough
// to use one.
TDrawMapRec MonoRec() {
  TDrawMapRec rec;
  rec.IsSeaMono = rec.IsJapanMono = rec.IsForeignMono = rec.IsForeignDraw = true;
  rec.SeaMono = 0xFF102030;
  rec.JapanMono = 0xFF40A040;
  rec.ForeignMono = 0xFF808000;
  rec.SeaGrad1 = rec.JapanGrad1 = rec.ForeignGrad1 = 0xFF000000;
  rec.SeaGrad2 = rec.JapanGrad2 = rec.ForeignGrad2 = 0xFFFFFFFF;
  rec.IsKenkyoDraw = false;
  rec.KenkyoBlend = 0;
  return rec;
}

QRgb Grey(int v) { return qRgb(v, v, v); }

class MapLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    templatePath = dir.filePath("MapData.png");
    // The layer loads its template from a path, so the bands are written to a file. PNG is
    // lossless, which keeps the shades exact.
    ASSERT_TRUE(BandTemplate().save(templatePath));
  }
  // Map, inset and text colour are global, and some tests expect to start with no published
  // picture.
  void TearDown() override {
    MapTextColor = MapTextWhite;
    BaseMapBitmap.Set(nullptr);
    InsetBitmap.Set(nullptr);
  }
  QTemporaryDir dir;
  QString templatePath;
};
}  // namespace

TEST_F(MapLayerTest, MonoColoursIgnoreTheShade) {
  const QImage map = TMapLayer::Render(BandTemplate(), MonoRec());
  ASSERT_EQ(map.size(), QSize(960, 970));
  EXPECT_EQ(map.format(), QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 960; ++x) {
    EXPECT_EQ(map.pixel(x, 10), 0xFF102030u) << x;
    EXPECT_EQ(map.pixel(x, 310), 0xFF40A040u) << x;
    EXPECT_EQ(map.pixel(x, 610), 0xFF808000u) << x;
    EXPECT_EQ(map.pixel(x, 820), 0xFF40A040u) << "a border without border drawing is Japan";
    EXPECT_EQ(map.pixel(x, 860), 0xFF102030u) << "no class keeps the clear colour";
  }
}

TEST_F(MapLayerTest, GradientsRunFromTheStartColourAtShade255) {
  TDrawMapRec rec = MonoRec();
  rec.IsSeaMono = rec.IsJapanMono = rec.IsForeignMono = false;
  // Black to white: entry i is grey i, and shade s takes entry 255 - s.
  const QImage map = TMapLayer::Render(BandTemplate(), rec);
  for (int x = 0; x < 255; ++x) {
    const int s = 1 + x;
    EXPECT_EQ(map.pixel(x, 10), Grey(255 - s)) << x;
    EXPECT_EQ(map.pixel(x, 310), Grey(255 - s)) << x;
    EXPECT_EQ(map.pixel(x, 610), Grey(255 - s)) << x;
  }
  // Shade 128 takes entry 255 - 128 = 127, which leaves 128/255 of the start colour on the way to
  // black: 56 becomes 28 and 251 becomes 126. Shade 1 takes entry 254, where 251/255 rounds to 1.
  rec.SeaGrad1 = 0xFF3838FB;
  rec.SeaGrad2 = 0xFF000000;
  const QImage sea = TMapLayer::Render(BandTemplate(), rec);
  EXPECT_EQ(sea.pixel(254, 10), 0xFF3838FBu) << "shade 255 is the start colour";
  EXPECT_EQ(sea.pixel(0, 10), qRgb(0, 0, 1)) << "shade 1 is almost the end colour";
  EXPECT_EQ(sea.pixel(127, 10), qRgb(28, 28, 126)) << "shade 128: entry 127";
}

TEST_F(MapLayerTest, ForeignLandOffKeepsTheClearColour) {
  TDrawMapRec rec = MonoRec();
  // The sea is drawn as a gradient here, while the clear colour stays SeaMono. Foreign pixels
  // showing 0xFF102030 were therefore left undrawn and not painted as sea.
  rec.IsSeaMono = false;
  rec.IsForeignDraw = false;
  const QImage map = TMapLayer::Render(BandTemplate(), rec);
  for (int x = 0; x < 960; x += 7) EXPECT_EQ(map.pixel(x, 700), 0xFF102030u) << x;
}

TEST_F(MapLayerTest, BordersBlendTowardWhite) {
  TDrawMapRec rec = MonoRec();
  rec.IsKenkyoDraw = true;
  // Pure blue land leaves red and green at 0, so their value after blending toward white shows the
  // weight directly. The weight is blend times shade / 255, with the shade taken from red, as
  // green is fixed at 100 in this band. At blend 1 and shade 51 it is 0.2, and 0.2 x 255 = 51.
  rec.JapanMono = 0xFF0000FF;
  struct Case {
    float blend;
    int x;  // shade 1 + x
    QRgb expected;
  };
  const Case cases[] = {
      {0.0f, 254, 0xFF0000FF},             // invisible
      {1.0f, 254, 0xFFFFFFFF},             // white
      {1.0f, 50, qRgb(51, 51, 255)},       // shade 51: a fifth of the way
      {0.5f, 254, qRgb(128, 128, 255)},    // 127.5 rounds to even
      {0.2f, 254, qRgb(51, 51, 255)},
  };
  for (const Case& c : cases) {
    rec.KenkyoBlend = c.blend;
    const QImage map = TMapLayer::Render(BandTemplate(), rec);
    EXPECT_EQ(map.pixel(c.x, 820), c.expected) << c.blend << " " << c.x;
    EXPECT_EQ(map.pixel(c.x, 310), 0xFF0000FFu) << "land inside is untouched";
  }
}

TEST_F(MapLayerTest, TextColourFollowsTheLowerRight) {
  TDrawMapRec rec = MonoRec();
  // The limit lies between 128 and 129. Equal channels make the brightness the same however red,
  // green and blue are weighted.
  rec.SeaMono = 0xFF808080;  // brightness 128
  EXPECT_EQ(TMapLayer::ContrastColor(TMapLayer::Render(BandTemplate(), rec)), MapTextWhite);
  rec.SeaMono = 0xFF818181;  // brightness 129
  EXPECT_EQ(TMapLayer::ContrastColor(TMapLayer::Render(BandTemplate(), rec)), MapTextBlack);
  rec.SeaMono = 0xFF3070FF;  // the default sea: 107
  EXPECT_EQ(TMapLayer::ContrastColor(TMapLayer::Render(BandTemplate(), rec)), MapTextWhite);
}

TEST_F(MapLayerTest, DrawMapPublishesTheMapTheInsetAndTheTextColour) {
  TDrawMapRec rec = MonoRec();
  rec.SeaMono = 0xFFF0F0F0;
  TLogCapture log;
  // The lambda reads rec by reference when the layer draws, so the change to rec further down
  // reaches the next DrawMap. The constructor has already drawn once.
  TMapLayer layer([&] { return rec; }, templatePath);
  EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join("\n").toStdString();
  EXPECT_EQ(layer.Width(), 960);
  EXPECT_EQ(layer.Height(), 970);
  EXPECT_FALSE(layer.Dirty);
  const auto map = BaseMapBitmap.Get();
  ASSERT_TRUE(map);
  EXPECT_EQ(map, layer.JapanBitmap());
  EXPECT_EQ(map->pixel(5, 5), 0xFFF0F0F0u);
  EXPECT_EQ(MapTextColor.load(), MapTextBlack);

  const auto inset = InsetBitmap.Get();
  ASSERT_TRUE(inset);
  EXPECT_EQ(inset->size(), QSize(145, 120));
  EXPECT_EQ(inset->format(), QImage::Format_ARGB32_Premultiplied);
  // Rows 0..34 of the inset show map rows 730..799 (foreign land); the bottom rows the sea.
  EXPECT_EQ(inset->pixel(40, 10), 0xFF808000u);
  // One inset row stands for two map rows, starting at 730: row 100 shows map row 930, inside the
  // sea band from 900 to 969.
  EXPECT_EQ(inset->pixel(20, 100), 0xFFF0F0F0u);
  EXPECT_EQ(qAlpha(inset->pixel(144, 119)), 0) << "corner beyond the diagonal";
  EXPECT_EQ(qAlpha(inset->pixel(110, 90)), 0);
  EXPECT_EQ(qAlpha(inset->pixel(100, 90)), 255) << "inside the diagonal";
  // Row 20 shows map row 770, flat foreign land, so only the frame can make one of the two pixels
  // redder.
  EXPECT_GT(qRed(inset->pixel(144, 20)), qRed(inset->pixel(140, 20))) << "white frame at the right edge";

  // A redraw makes new pictures; the old ones stay as they were.
  rec.SeaMono = 0xFF101010;
  // The variable map still holds the first picture, so the checks below can tell a new image from
  // one that was painted over.
  layer.DrawMap();
  EXPECT_NE(BaseMapBitmap.Get(), map);
  EXPECT_EQ(map->pixel(5, 5), 0xFFF0F0F0u);
  EXPECT_EQ(BaseMapBitmap.Get()->pixel(5, 5), 0xFF101010u);
  EXPECT_EQ(MapTextColor.load(), MapTextWhite);
}

TEST_F(MapLayerTest, TestMapRendersWithoutPublishing) {
  TMapLayer layer(MonoRec, templatePath);
  const auto map = BaseMapBitmap.Get();
  const auto inset = InsetBitmap.Get();
  // A value that is neither of the two text colours, so a write by TestMap would show whichever
  // colour it chose. The white sea below would otherwise call for black text.
  MapTextColor = 0xFF123456;
  TDrawMapRec rec = MonoRec();
  rec.SeaMono = 0xFFFFFFFF;
  QImage preview;
  layer.TestMap(rec, preview);
  EXPECT_EQ(preview.size(), QSize(960, 970));
  EXPECT_EQ(preview.pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(MapTextColor.load(), 0xFF123456u);
  EXPECT_EQ(BaseMapBitmap.Get(), map);
  EXPECT_EQ(InsetBitmap.Get(), inset);
}

TEST_F(MapLayerTest, AMissingTemplateIsLoggedAndPublishesNothing) {
  TLogCapture log;
  // A load failure must not escape the constructor: it leaves exactly one logged error and no map.
  TMapLayer layer(MonoRec, dir.filePath("none.png"));
  EXPECT_FALSE(BaseMapBitmap.Get());
  ASSERT_EQ(log.Errors().size(), 1);
  EXPECT_TRUE(log.Errors()[0].startsWith("TMapLayer.DrawMap:"));
}

TEST_F(MapLayerTest, DestructionWithdrawsThePictures) {
  // Declared outside the block so that the reference outlives the layer. Withdrawing a picture
  // clears the global pointer, while the image lives on until its last holder lets go.
  std::shared_ptr<const QImage> kept;
  {
    TMapLayer layer(MonoRec, templatePath);
    kept = BaseMapBitmap.Get();
  }
  EXPECT_FALSE(BaseMapBitmap.Get());
  EXPECT_FALSE(InsetBitmap.Get());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixel(5, 5), 0xFF102030u) << "a reader's reference stays valid";
}

TEST_F(MapLayerTest, ReadersOnOtherThreadsSeeWholePictures) {
  TDrawMapRec rec = MonoRec();
  std::atomic<int> colour{0};
  TMapLayer layer(
      [&] {
        TDrawMapRec r = rec;
        // Successive drawings alternate between white for even and black for odd numbers, so parts
        // of two pictures would differ clearly.
        r.SeaMono = colour.load() % 2 ? 0xFF000000 : 0xFFFFFFFF;
        return r;
      },
      templatePath);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  // Between the start of this thread and its join no ASSERT may be used: it would return early and
  // destroy a joinable std::thread, which ends the program.
  std::thread reader([&] {
    while (!stop) {
      const auto map = BaseMapBitmap.Get();
      if (!map) continue;
      // The two pixels are the first and last of the sea band and have the same colour in any
      // finished map. A difference means a picture was seen while it was being drawn.
      if (map->pixel(0, 0) != map->pixel(959, 299)) ++torn;
      ++reads;
    }
  });
  for (int i = 1; i <= 4; ++i) {
    colour = i;
    layer.DrawMap();
  }
  while (reads < 10) std::this_thread::yield();
  // Set only after ten reads, so the check for torn pictures cannot pass without having looked at
  // any.
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(MapLayerTest, DarkSeaAtTheLowerRightGivesTheWhiteLegendMark) {
  TDrawMapRec rec = MonoRec();
  rec.SeaMono = 0xFF000020;
  // The layer must exist before the legend is drawn, as its constructor sets the text colour that
  // the legend's mark follows.
  TMapLayer layer([&] { return rec; }, templatePath);
  ASSERT_EQ(MapTextColor.load(), MapTextWhite);
  TKyoshinScale legend;
  legend.SetFormat(acmap_s);
  int light = 0, dark = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 75; x < 115; ++x) {
      const QRgb p = legend.Bitmap().pixel(x, y);
      if (qAlpha(p) < 128) continue;
      light += qGray(p) > 200;
      dark += qGray(p) < 60;
    }
  EXPECT_GT(light, 10);
  EXPECT_EQ(dark, 0);
}

TEST(ShippedMapTest, DefaultColoursOnTheShippedTemplate) {
  // The embedded map is a Qt resource that a build may lack; the test is then skipped and not
  // failed.
  if (!QFile::exists(":/MapData")) GTEST_SKIP() << "no embedded base map";
  const QImage templ = QImage(":/MapData").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(templ.size(), QSize(960, 970));
  const TDrawMapRec rec = DefaultDrawMapRec();
  const QImage map = TMapLayer::Render(templ, rec);
  int sea = 0, japan = 0, foreign = 0, border = 0;
  for (int y = 0; y < 970; ++y)
    for (int x = 0; x < 960; ++x) {
      const QRgb t = templ.pixel(x, y);
      const QRgb m = map.pixel(x, y);
      // Any non-zero channel counts as set: blue alone is sea, green without red Japan, red
      // without green foreign land, and red with green a border. Pixels with no channel set are
      // not counted.
      const bool r = qRed(t), g = qGreen(t), b = qBlue(t);
      if (b && !g && !r) {
        ++sea;
        ASSERT_EQ(m, rec.SeaMono) << x << "," << y;
      } else if (g && !r) {
        ++japan;
        ASSERT_EQ(m, rec.JapanMono) << x << "," << y;
      } else if (r && !g) {
        ++foreign;
        ASSERT_EQ(m, rec.ForeignMono) << x << "," << y;
      } else if (r && g) {
        // Border pixels are only counted, since their colour depends on the blend and on the shade
        // of the pixel.
        ++border;
      }
    }
  // Lower limits out of 931,200 pixels. Without them the colour checks in the loop would also pass
  // for a template that has no pixels of a class.
  EXPECT_GT(sea, 300000);
  EXPECT_GT(japan, 30000);
  EXPECT_GT(foreign, 1000);
  EXPECT_GT(border, 1000);
  EXPECT_EQ(TMapLayer::ContrastColor(map), MapTextWhite) << "the default sea is dark";

  // For a look by eye: SORIVA_SAVE_PICTURES=<folder> keeps the default map, its inset and legends.
  const QString folder = qEnvironmentVariable("SORIVA_SAVE_PICTURES");
  if (!folder.isEmpty()) {
    map.save(folder + "/map_default.png");
    TDrawMapRec gradients = rec;
    gradients.IsSeaMono = gradients.IsJapanMono = gradients.IsForeignMono = false;
    TMapLayer::Render(templ, gradients).save(folder + "/map_gradients.png");
    TMapLayer::MakeInset(map).save(folder + "/inset_default.png");
    TKyoshinScale legend;
    for (TAlphaColor text : {MapTextWhite, MapTextBlack}) {
      // Set before SetFormat, which reads it while drawing. Two text colours and three kinds give
      // six files.
      MapTextColor = text;
      for (TKyoshinIndex kind : {acmap_s, jma_s, abrsp1s_s}) {
        legend.SetFormat(kind);
        legend.Bitmap().save(QString("%1/FLegend%2_%3.png").arg(folder).arg(int(kind)).arg(text == MapTextWhite ? "dark" : "light"));
      }
    }
    // This test has no fixture to restore the global colour.
    MapTextColor = MapTextWhite;
  }
}
