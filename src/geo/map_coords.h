#pragma once
// Mercator projection fixed to the 960 x 970 base map.

#include <QPoint>
#include <QPointF>

QPoint LonLatToMapPos(QPointF lonLat);
// The inverse does not add back the 2 pixels that the forward conversion subtracts.
QPointF MapPosToLonLat(QPoint pos);
