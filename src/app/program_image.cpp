#include "app/program_image.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

QImage ProgramImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  QLinearGradient sky(tile.topLeft(), tile.bottomLeft());
  sky.setColorAt(0, QColor(0x4F, 0xB3, 0xF6));
  sky.setColorAt(1, QColor(0x0B, 0x3D, 0x91));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(tile, size * 0.18, size * 0.18);

  // A quiet line that swells into shaking and settles again.
  QPainterPath trace;
  const double left = tile.left() + size * 0.08, right = tile.right() - size * 0.08;
  const double mid = tile.center().y();
  const int steps = 120;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    const double envelope = std::exp(-std::pow((t - 0.45) / 0.16, 2));
    const double y = mid - std::sin(t * 70) * envelope * size * 0.3;
    const QPointF point(left + t * (right - left), y);
    if (i == 0)
      trace.moveTo(point);
    else
      trace.lineTo(point);
  }
  p.setPen(QPen(Qt::white, std::max(1.5, size * 0.035), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  return image;
}
