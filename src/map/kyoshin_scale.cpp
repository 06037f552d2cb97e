/*
 * Draws the colour legend that explains the monitor picture and publishes it as an image. An image
 * kind is reduced to a group, which selects the title and the six tick labels; the bar itself is
 * the same for every group. SetFormat remembers the kind, so a redraw after a change of colours or
 * scale can repeat it.
 */
#include "map/kyoshin_scale.h"

#include <QFont>
#include <QPainter>
#include <cmath>
#include <exception>

#include "geo/color_scale.h"
#include "common/log.h"
#include "common/published_image.h"
#include "monitor/monitor_settings.h"

namespace {
constexpr int BarLeft = 16;
// Top and bottom rows are both inclusive, so the bar is 21 - 16 + 1 = 6 pixels high and the ticks
// are 26 - 15 + 1 = 12.
constexpr int BarTop = 16;
constexpr int BarBottom = 21;
constexpr int TickTop = 15;
constexpr int TickBottom = 26;
constexpr int TickX[6] = {15, 35, 55, 75, 95, 115};
}  // namespace

TKyoshinScale::TKyoshinScale() : FBitmap(Width, Height, QImage::Format_ARGB32_Premultiplied) { FBitmap.fill(0); }

int TKyoshinScale::LegendGroup(TKyoshinIndex kyoshinIndex) {
  const int k = int(kyoshinIndex);
  // This relies on the order of the enum: below rsp0125_s two neighbouring values share a group,
  // so 2 and 3 both give 1.
  if (k < rsp0125_s) return k / 2;
  if (k < abrspmx_s) return 4;
  return 5;
}

QString TKyoshinScale::GroupTitle(int group) {
  switch (group) {
    case 0: return QStringLiteral("PGA[gal]");
    case 1: return QStringLiteral("JMA Int.");
    case 2:
    case 4: return QStringLiteral("PGV[cm/s]");
    case 3: return QStringLiteral("PGD[cm]");
    default: return QStringLiteral("sva");
  }
}

QStringList TKyoshinScale::GroupTicks(int group) {
  switch (group) {
    // Each list needs six entries, one for each position in TickX.
    case 0: return {"0.01", "0.1", "1", "10", "100", "1000"};
    case 1: return {"-3", "-1", "1", "3", "5", "7"};
    case 2:
    case 4: return {"0.001", "0.01", "0.1", "1", "10", "100"};
    case 3: return {"0.0001", "0.001", "0.01", "0.1", "1", "10"};
    default: return {"0.001", "1", "10", "100", "1000", "0x0"};
  }
}

void TKyoshinScale::SetFormat(TKyoshinIndex kyoshinIndex) {
  try {
    FShownIndex = kyoshinIndex;
    // FKyoshinIndex holds the group from here on; the kind itself is in FShownIndex.
    FKyoshinIndex = LegendGroup(kyoshinIndex);
    const TMonitorSettingsPtr settings = MonitorSettings();
    const TAlphaColor textColor = MapTextColor.load();
    const TAlphaColor lineColor = textColor == MapTextBlack ? settings->ScaleBlack : settings->ScaleWhite;
    Draw(lineColor, textColor == MapTextWhite);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinScale.SetFormat"), QString::fromStdString(e.what()));
  }
  // The published image shares its pixels with FBitmap until the next Draw writes to FBitmap,
  // which then detaches; readers keep an unchanged picture.
  LegendBitmap.Set(std::make_shared<const QImage>(FBitmap));
}

void TKyoshinScale::Draw(TAlphaColor lineColor, bool whiteLogo) {
  // Drawn in legend pixels at the main view's scale.
  const double scale = FrameScale.load();
  // The bitmap is reused while size, scale and format still fit, and replaced after a change of
  // FrameScale.
  if (FBitmap.size() != ScaledSize(QSize(Width, Height), scale) || FBitmap.devicePixelRatio() != scale ||
      FBitmap.format() != QImage::Format_ARGB32_Premultiplied)
    FBitmap = ScaledImage(QSize(Width, Height), scale, QImage::Format_ARGB32_Premultiplied);
  FBitmap.fill(0);

  QPainter painter(&FBitmap);
  // The bar's cells and the lines replace what is under them, one legend pixel each.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const TColorScale colours;
  const QColor line = QColor::fromRgba(lineColor);
  for (int n = 0; n < TColorScale::LevelCount; ++n) {
    painter.fillRect(QRect(BarLeft + n, BarTop, 1, BarBottom - BarTop + 1), QColor::fromRgba(colours.IndexToColor(n)));
    painter.fillRect(QRect(BarLeft + n, BarTop - 1, 1, 1), line);
    painter.fillRect(QRect(BarLeft + n, BarBottom + 1, 1, 1), line);
  }
  for (int x : TickX) painter.fillRect(QRect(x, TickTop, 1, TickBottom - TickTop + 1), line);
  // Text and logo have soft edges that must blend with what lies beneath, so normal blending
  // returns here.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(QColor::fromRgba(lineColor));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(7);
  painter.setFont(font);
  const QStringList ticks = GroupTicks(FKyoshinIndex);
  for (int k = 0; k < ticks.size(); ++k)
    painter.drawText(QRectF(3 + 20 * k, 28, 24, 10), Qt::AlignCenter, ticks[k]);
  font.setPixelSize(9);
  painter.setFont(font);
  painter.drawText(QRectF(15, 3, 45, 11), Qt::AlignLeft | Qt::AlignVCenter, GroupTitle(FKyoshinIndex));

  // The credit mark; a missing picture only leaves it out.
  const QImage logo(whiteLogo ? QStringLiteral(":/NiedWhite") : QStringLiteral(":/NiedBlack"));
  if (!logo.isNull() && logo.width() > 0) {
    // The logo is scaled to 40 pixels wide with its lower edge at y = 14. A 200 x 50 picture
    // becomes 10 high and starts at y = 4.
    const int top = 14 - int(std::nearbyint(logo.height() * 40.0 / logo.width()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(75, top, 40, 14 - top), logo);
  }
}
