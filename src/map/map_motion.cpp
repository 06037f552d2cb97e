/*
 * Turns a view's centre and zoom into a rectangle of map pixels, and a move between two views into
 * a list of intermediate views.
 */
#include "map/map_motion.h"

#include <cmath>

#include "geo/geodesy.h"
#include "geo/map_coords.h"

// At zoom 2 the rectangle is 300 x 350; a centre at x = 100 gives left = -50, which the shift
// turns into 0..300. zoom must not be 0.
QRect CalcMapRect(QPointF center, float zoom, int mapWidth, int mapHeight) {
  const QPoint c = LonLatToMapPos(center);
  const int w = int(std::nearbyint(600.0 / zoom));
  const int h = int(std::nearbyint(700.0 / zoom));
  int left = c.x() - w / 2, top = c.y() - h / 2;
  int right = left + w, bottom = top + h;
  if (left < 0) {
    left = 0;
    right = w;
  }
  if (right > mapWidth) {
    right = mapWidth;
    left = mapWidth - w;
  }
  if (top < 0) {
    top = 0;
    bottom = h;
  }
  if (bottom > mapHeight) {
    bottom = mapHeight;
    top = mapHeight - h;
  }
  return QRect(left, top, right - left, bottom - top);
}

std::vector<TMoveMapRec> MoveMapSteps(QPointF p1, float z1, QPointF p2, float z2) {
  std::vector<TMoveMapRec> steps;
  if (p1 == p2) return steps;
  const double d = GetHubenyDistance(p1, p2);
  // A 120 km move gives n = 3, so four entries about 40 km apart; the minimum of 1 keeps the
  // divisions below defined.
  const int n = std::max(1, int(std::ceil(d / MoveStepKm)));
  const double dLon = (p2.x() - p1.x()) / n, dLat = (p2.y() - p1.y()) / n;
  const double dZoom = double(z2 - z1) / n;
  steps.reserve(size_t(n) + 1);
  // n steps after the present position, so that no step is longer than 50 km and the last one
  // ends exactly on the target.
  for (int i = 0; i <= n; ++i) {
    if (i == 0)
      steps.push_back({p1, z1});
    else if (i == n)
      steps.push_back({p2, z2});
    else
      steps.push_back({QPointF(p1.x() + i * dLon, p1.y() + i * dLat), float(z1 + i * dZoom)});
  }
  return steps;
}
