/*
 * Supplies the picture for a history record: the bytes that came with it if they decode, otherwise
 * a cut of the base map with a cross on the epicentre. The result is null when neither is
 * available.
 */
#include "history/hist_map_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "geo/map_coords.h"
#include "history/hist_source.h"
#include "map/map_layer.h"

QImage DecodeHistImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(HistImageAllocationLimitMb);
  return reader.read();
}

QImage HistBaseMapImage(QPointF epicentre) {
  // Rendered once: the map's colours are the defaults, so the picture never changes.
  static const QImage map = [] {
    const QImage mapTemplate(QStringLiteral(":/MapData"));
    return mapTemplate.isNull() ? QImage() : TMapLayer::Render(mapTemplate, DefaultDrawMapRec());
  }();
  const QPoint at = LonLatToMapPos(epicentre);
  if (map.isNull() || !map.rect().contains(at)) return {};
  constexpr int Width = 300, Height = 250;
  // Centres the cut on the epicentre but keeps it inside the map: at x = 100 left is 0, not -50,
  // and the cross moves to 100 instead of 150. std::clamp needs a map of at least 300 x 250.
  const int left = std::clamp(at.x() - Width / 2, 0, map.width() - Width);
  const int top = std::clamp(at.y() - Height / 2, 0, map.height() - Height);
  QImage image = map.copy(left, top, Width, Height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = at - QPoint(left, top);
  // The wider white strokes go first and remain visible as a rim around the red ones.
  p.setPen(QPen(QColor(255, 255, 255), 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
  p.drawLine(c + QPointF(8, -8), c + QPointF(-8, 8));
  p.setPen(QPen(QColor(220, 0, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
  p.drawLine(c + QPointF(8, -8), c + QPointF(-8, 8));
  return image;
}

QImage HistMapImage(const TEqHistRec& rec) {
  QImage image = DecodeHistImage(rec.MapStream);
  return image.isNull() ? HistBaseMapImage(rec.EpiCenterPos) : image;
}
