/*
 * Converts longitude and latitude in degrees to base-map pixels and back by the Mercator formula,
 * with (135.57, 35.7) as the reference point that lands on pixel (480, 483).
 */
#include "geo/map_coords.h"

#include <cmath>

namespace {
constexpr double DegToRad = 0.0174532925;
constexpr double XScale = 34.765745;
constexpr double YScale = 1996.439536;
const double RefMercator = std::asinh(std::tan(0.62308254225));
}  // namespace

QPoint LonLatToMapPos(QPointF p) {
  // nearbyint rounds half to even in the default rounding mode.
  const double x = std::nearbyint((p.x() - 135.57) * XScale + 480);
  const double y = std::nearbyint((std::asinh(std::tan(p.y() * DegToRad)) - RefMercator) * -YScale + 485) - 2;
  return QPoint(int(x), int(y));
}

QPointF MapPosToLonLat(QPoint q) {
  // 4233.19204965 is 135.57 * XScale - 480, the forward offset folded into one constant.
  const double lon = (q.x() + 4233.19204965) / XScale;
  const double lat = std::atan(std::sinh((485 - q.y()) / YScale + RefMercator)) / DegToRad;
  return QPointF(lon, lat);
}
