#pragma once

#include <QByteArray>
#include <QString>
// Geometry for the table generators: the base-map projection, TopoJSON/GeoJSON decoding,
// polygon rasterisation on the 960 x 970 grid and distance transforms.

#include <QJsonObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

namespace datagen {

// The bytes of a data-set file without a UTF-8 byte-order mark; throws when it cannot be read.
QByteArray ReadDataFile(const QString& path);

constexpr int MapWidth = 960;
constexpr int MapHeight = 970;

// Unrounded base-map position of a longitude/latitude; pixel (i, j) has its centre at (i, j).
QPointF ProjectF(double lon, double lat);
// The program's own conversion: rounded half to even, 2 pixels subtracted after rounding.
QPoint ProjectRounded(double lon, double lat);

using Ring = std::vector<QPointF>;        // closed implicitly
using Polygon = std::vector<Ring>;        // outer ring, then holes
using MultiPolygon = std::vector<Polygon>;

struct TopoFeature {
    QJsonObject properties;
    QString id;
    MultiPolygon shape;  // lon/lat degrees
};

// Decodes every Polygon/MultiPolygon of object `objectName` of a TopoJSON file.
std::vector<TopoFeature> ReadTopoJson(const QString& path, const QString& objectName);
// Decodes every Polygon/MultiPolygon feature of a GeoJSON FeatureCollection.
std::vector<TopoFeature> ReadGeoJson(const QString& path);

// Pixels whose centre lies inside the polygon (even-odd over all its rings); `project`
// maps lon/lat to map pixels. Calls `visit(x, y)` for each pixel inside the map.
void RasterisePolygon(const Polygon& poly, int width, int height,
                      const std::function<QPointF(QPointF)>& project,
                      const std::function<void(int, int)>& visit);

// Point in polygon (even-odd over all rings), in the polygon's own coordinates.
bool Contains(const Polygon& poly, QPointF p);
bool Contains(const MultiPolygon& shape, QPointF p);
// Shortest distance in km from a lon/lat point to the edges of a lon/lat shape.
double DistanceKm(const MultiPolygon& shape, QPointF p);
// Great-circle distance in km.
double GreatCircleKm(QPointF a, QPointF b);

// Euclidean distance of every cell to the nearest cell where `isTarget` is true
// (0 on target cells). Returns width * height values, row-major.
std::vector<float> DistanceTransform(const std::vector<bool>& isTarget, int width, int height);

}  // namespace datagen
