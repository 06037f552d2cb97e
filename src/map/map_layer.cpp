/*
 * Translates each template pixel into a settings colour, then derives the label colour and the
 * small inset from the finished picture. The constructor already calls DrawMap, which runs again
 * for new colours, while TestMap uses the same renderer for a trial picture. Both take FLock,
 * because Template fills its cache on first use. The helpers throw on failure and these two
 * methods log it, which leaves pictures published earlier in place.
 */
#include "map/map_layer.h"

#include <QPainter>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "common/log.h"
#include "common/published_image.h"

namespace {
using TGradient = std::array<QRgb, 256>;

// Entry i runs from start (i = 0) to end (i = 255); alpha 255.
TGradient GradientTable(TAlphaColor start, TAlphaColor end) {
  TGradient table;
  auto channel = [](TAlphaColor from, TAlphaColor to, int shift, int i) {
    const int s = int((from >> shift) & 0xFF), e = int((to >> shift) & 0xFF);
    // With start 0x38 and end 0x00, entry 51 is -56 * 51 / 255 + 56 = 44.8, stored as 45.
    const double v = std::nearbyint((e - s) * i / 255.0 + s);
    return uint32_t(std::clamp(v, 0.0, 255.0));
  };
  for (int i = 0; i < 256; ++i)
    table[i] = 0xFF000000u | channel(start, end, 16, i) << 16 | channel(start, end, 8, i) << 8 |
               channel(start, end, 0, i);
  return table;
}

int Brightness(QRgb c) { return int(std::nearbyint(0.3 * qRed(c) + 0.6 * qGreen(c) + 0.1 * qBlue(c))); }
}  // namespace

TDrawMapRec DefaultDrawMapRec() {
  TDrawMapRec rec;
  rec.IsSeaMono = true;
  rec.SeaMono = 0xFF3070FF;
  rec.SeaGrad1 = 0xFF3838FB;
  rec.SeaGrad2 = 0xFF000000;
  rec.IsJapanMono = true;
  rec.JapanMono = 0xFF0000FF;
  rec.JapanGrad1 = 0xFF7FFD47;
  rec.JapanGrad2 = 0xFF6F3B05;
  rec.IsForeignDraw = true;
  rec.IsForeignMono = true;
  rec.ForeignMono = 0xFF2B56FF;
  rec.ForeignGrad1 = 0xFFBDBDBD;
  rec.ForeignGrad2 = 0xFF000000;
  rec.IsKenkyoDraw = true;
  rec.KenkyoBlend = 0.20f;
  return rec;
}

TMapLayer::TMapLayer(TSettingsReader settings, QString templatePath)
    : FSettings(std::move(settings)), FTemplatePath(std::move(templatePath)) {
  DrawMap();
  WriteLog(ltInfo, QStringLiteral("TMapLayer"), QStringLiteral("start instance"));
}

TMapLayer::~TMapLayer() {
  BaseMapBitmap.Set(nullptr);
  InsetBitmap.Set(nullptr);
}

// Call with FLock held, since the cache has no lock of its own. A failed load or a wrong size
// throws before FTemplate is set, so the next call tries again.
const QImage& TMapLayer::Template() {
  if (FTemplate.isNull()) {
    QImage loaded(FTemplatePath);
    if (loaded.isNull()) throw std::runtime_error("cannot read the map template " + FTemplatePath.toStdString());
    if (loaded.size() != QSize(FWidth, FHeight))
      throw std::runtime_error("the map template is not 960 x 970");
    FTemplate = loaded.convertToFormat(QImage::Format_RGB32);
  }
  return FTemplate;
}

void TMapLayer::DrawMap() {
  try {
    // The settings callback runs before FLock is taken; an empty callback gives the default
    // colours.
    const TDrawMapRec rec = FSettings ? FSettings() : DefaultDrawMapRec();
    std::lock_guard lock(FLock);
    auto map = std::make_shared<const QImage>(Render(Template(), rec));
    // The label colour and the inset are set before the map itself, so they are in place by the
    // time the new map can be seen.
    MapTextColor = ContrastColor(*map);
    InsetBitmap.Set(std::make_shared<const QImage>(MakeInset(*map)));
    FJapanBitmap.Set(map);
    BaseMapBitmap.Set(std::move(map));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMapLayer.DrawMap"), QString::fromStdString(e.what()));
  }
}

void TMapLayer::TestMap(const TDrawMapRec& rec, QImage& bitmap) {
  try {
    std::lock_guard lock(FLock);
    bitmap = Render(Template(), rec);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMapLayer.TestMap"), QString::fromStdString(e.what()));
  }
}

QImage TMapLayer::Render(const QImage& mapTemplate, const TDrawMapRec& rec) {
  // Written straight in the premultiplied format, pixel by pixel: Qt's whole-image conversions
  // run on its thread pool, which this code keeps out of.
  const int width = MapSize.width(), height = MapSize.height();
  QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
  const QRgb clear = qPremultiply(rec.SeaMono);
  // Pixels that no rule below writes keep the plain sea colour: black template pixels, pure red
  // ones when foreign land is not drawn, and the area a smaller template does not cover.
  target.fill(clear);
  const QImage source = mapTemplate.format() == QImage::Format_RGB32 || mapTemplate.format() == QImage::Format_ARGB32
                            ? mapTemplate
                            : mapTemplate.convertToFormat(QImage::Format_RGB32);
  const int rows = std::min(height, source.height()), cols = std::min(width, source.width());

  auto premultiplied = [](TGradient table) {
    for (QRgb& c : table) c = qPremultiply(c);
    return table;
  };
  const TGradient sea = premultiplied(GradientTable(rec.SeaGrad1, rec.SeaGrad2));
  const TGradient japan = premultiplied(GradientTable(rec.JapanGrad1, rec.JapanGrad2));
  const TGradient foreign = premultiplied(GradientTable(rec.ForeignGrad1, rec.ForeignGrad2));
  const QRgb seaMono = clear, japanMono = qPremultiply(rec.JapanMono), foreignMono = qPremultiply(rec.ForeignMono);
  const double blend = rec.KenkyoBlend;

  for (int y = 0; y < rows; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    QRgb* out = reinterpret_cast<QRgb*>(target.scanLine(y));
    for (int x = 0; x < cols; ++x) {
      const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
      // The order of the tests matters: green overwrites blue, and the border step needs the land
      // colour already in out[x]. A full channel picks the gradient's start: b = 255 reads entry
      // 0, b = 1 entry 254.
      if (b != 0) out[x] = rec.IsSeaMono ? seaMono : sea[255 - b];
      if (g != 0) out[x] = rec.IsJapanMono ? japanMono : japan[255 - g];
      if (r != 0 && g == 0 && rec.IsForeignDraw) out[x] = rec.IsForeignMono ? foreignMono : foreign[255 - r];
      if (r != 0 && g != 0 && rec.IsKenkyoDraw) {
        // Blend toward white by the border's strength; alpha is kept.
        const double k = r / 255.0 * blend;
        auto mix = [k](int c) { return int(std::nearbyint(k * 255 + c * (1 - k))); };
        const QRgb c = qUnpremultiply(out[x]);
        out[x] = qPremultiply(qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c)));
      }
    }
  }
  return target;
}

// Reads three pixels near the lower right corner, the outermost counted twice, so the map must be
// at least 953 x 963. If all three have the default plain sea colour, each brightness is 107, the
// average is 107 and the text is white.
TAlphaColor TMapLayer::ContrastColor(const QImage& map) {
  const QRgb a = map.pixel(952, 962), b = map.pixel(944, 962), c = map.pixel(928, 962);
  const int sum = 2 * Brightness(a) + Brightness(b) + Brightness(c);
  return sum / 4 < 129 ? MapTextWhite : MapTextBlack;
}

QImage TMapLayer::MakeInset(const QImage& map) {
  // The map's rectangle (30, 730)-(320, 970) at half size: each inset pixel is the mean of a 2 x 2
  // block (premultiplied, so transparent pixels do not darken their neighbours).
  QImage inset(145, 120, QImage::Format_ARGB32_Premultiplied);
  const QImage source = map.format() == QImage::Format_ARGB32_Premultiplied
                            ? map
                            : map.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The last block reads rows 968 and 969 and columns 318 and 319, so the map must be at least 320
  // x 970.
  for (int y = 0; y < 120; ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(source.constScanLine(730 + 2 * y)) + 30;
    const QRgb* b = reinterpret_cast<const QRgb*>(source.constScanLine(731 + 2 * y)) + 30;
    QRgb* out = reinterpret_cast<QRgb*>(inset.scanLine(y));
    for (int x = 0; x < 145; ++x) {
      const QRgb p[4] = {a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]};
      auto mean = [&p](int shift) {
        // Starting at 2 rounds the division by 4 to the nearest value: 1, 1, 2, 2 gives 8 / 4 = 2.
        int sum = 2;
        for (QRgb c : p) sum += int((c >> shift) & 0xFF);
        return uint32_t(sum / 4) << shift;
      };
      out[x] = mean(24) | mean(16) | mean(8) | mean(0);
    }
  }
  {
    QPainter painter(&inset);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(QPointF(145, 0), QPointF(145, 45));
    painter.drawLine(QPointF(145, 45), QPointF(85, 120));
    painter.drawLine(QPointF(85, 120), QPointF(0, 120));
  }
  // Clear the corner beyond the diagonal.
  for (int y = 47; y <= 119; ++y) {
    const int k = y - 47;
    QRgb* line = reinterpret_cast<QRgb*>(inset.scanLine(y));
    // The diagonal runs 60 pixels left over 75 rows, so the start moves left four pixels every
    // five rows: x = 144 at y = 47, 141 at y = 51 and 86 at y = 119.
    for (int x = 144 - k + (k + 1) / 5; x <= 144; ++x) line[x] = 0;
  }
  return inset;
}
