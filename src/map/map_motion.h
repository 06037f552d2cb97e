#pragma once
// The view rectangle of the 300 x 350 main view on the base map, and the steps of an animated
// move between two views.

#include <QPointF>
#include <QRect>
#include <vector>

// One step of a map move: the view centre (longitude, latitude) and zoom.
struct TMoveMapRec {
  QPointF APoint;
  float Zoom = 1;
};

// The part of the base map that a view centred on centre at zoom shows: 600 / zoom x 700 / zoom
// map pixels, pushed inside the map without changing its size.
QRect CalcMapRect(QPointF center, float zoom, int mapWidth, int mapHeight);

// The longest distance one step of an animated move covers, km.
constexpr double MoveStepKm = 50.0;
// The positions of an animated move from (p1, z1) to (p2, z2): the present position first, then
// one entry per step of at most 50 km, the last exactly (p2, z2). Empty when p1 equals p2.
std::vector<TMoveMapRec> MoveMapSteps(QPointF p1, float z1, QPointF p2, float z2);
