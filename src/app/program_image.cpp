/*
 * Draws a rounded gradient tile with a white wave across it, once as pixels and once as SVG text.
 * Both take their measures from Drawing, so a change of shape belongs there, while the line caps
 * and the gradient's direction are written out in each and must be kept alike by hand.
 */
#include "app/program_image.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The drawing, in units of an image of `size` pixels.
struct TProgramDrawing {
  QRectF Tile;
  double Radius;
  QColor Top{0x4F, 0xB3, 0xF6}, Bottom{0x0B, 0x3D, 0x91};
  std::vector<QPointF> Trace;
  double LineWidth;
};

TProgramDrawing Drawing(int size) {
  TProgramDrawing d;
  d.Tile = QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
  d.Radius = size * 0.18;
  // In proportion alone, small images would get a hairline: 16 pixels would give 0.56, so 1.5 is
  // used instead.
  d.LineWidth = std::max(1.5, size * 0.035);
  // A quiet line that swells into shaking and settles again.
  const double left = d.Tile.left() + size * 0.08, right = d.Tile.right() - size * 0.08;
  const double mid = d.Tile.center().y();
  const int steps = 120;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps;
    // A bell curve: 1 at t = 0.45 and below 0.001 at both ends, so the line starts and ends flat.
    // With the 0.3 below, the swing stays between 0.2 and 0.8 of size, inside the tile.
    const double envelope = std::exp(-std::pow((t - 0.45) / 0.16, 2));
    d.Trace.emplace_back(left + t * (right - left), mid - std::sin(t * 70) * envelope * size * 0.3);
  }
  return d;
}
}  // namespace

QImage ProgramImage(int size) {
  const TProgramDrawing d = Drawing(size);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, which would show in the corners outside the rounded
  // tile.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(d.Tile.topLeft(), d.Tile.bottomLeft());
  sky.setColorAt(0, d.Top);
  sky.setColorAt(1, d.Bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(d.Tile, d.Radius, d.Radius);
  QPainterPath trace;
  trace.moveTo(d.Trace.front());
  for (size_t i = 1; i < d.Trace.size(); ++i) trace.lineTo(d.Trace[i]);
  p.setPen(QPen(Qt::white, d.LineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The tile's gradient brush is still set and would fill the areas the curve encloses.
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  return image;
}

QByteArray ProgramImageSvg(int size) {
  const TProgramDrawing d = Drawing(size);
  auto n = [](double v) { return QByteArray::number(v, 'f', 2); };
  QByteArray points;
  // The first point opens the path and the others extend it; size 100 begins "M12.00 50.00 L12.63
  // 49.99".
  for (const QPointF& pt : d.Trace) points += (points.isEmpty() ? "M" : " L") + n(pt.x()) + ' ' + n(pt.y());
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + n(size) + "\" height=\"" + n(size) +
         "\" viewBox=\"0 0 " + n(size) + ' ' + n(size) + "\">\n"
         "  <defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
         "<stop offset=\"0\" stop-color=\"" + d.Top.name().toLatin1() + "\"/>"
         "<stop offset=\"1\" stop-color=\"" + d.Bottom.name().toLatin1() + "\"/></linearGradient></defs>\n"
         "  <rect x=\"" + n(d.Tile.x()) + "\" y=\"" + n(d.Tile.y()) + "\" width=\"" + n(d.Tile.width()) +
         "\" height=\"" + n(d.Tile.height()) + "\" rx=\"" + n(d.Radius) + "\" fill=\"url(#sky)\"/>\n"
         "  <path d=\"" + points + "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + n(d.LineWidth) +
         "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
         "</svg>\n";
}
