/*
 * Decodes shape files into longitude/latitude polygons and answers questions about them on the map
 * grid or in kilometres. The readers throw when a file cannot be opened or parsed, and skip
 * features that are neither Polygon nor MultiPolygon. Rasterising works on projected pixels, while
 * containment and distances work directly on degrees. The functions keep no state between calls,
 * so their order is free.
 */
#include "geometry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace datagen {

QByteArray ReadDataFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    return data;
}

namespace {

// Pi / 180 to ten decimals, used by the two projection functions. The kilometre functions use
// M_PI, so swapping one for the other can change the last digits of a map position.
constexpr double DegToRad = 0.0174532925;

QJsonDocument ReadJson(const QString& path)
{
    QJsonParseError err;
    QJsonDocument doc = QJsonDocument::fromJson(ReadDataFile(path), &err);
    if (doc.isNull())
        throw std::runtime_error(path.toStdString() + ": " + err.errorString().toStdString());
    return doc;
}

// The arc table of one file, already in degrees. Geometries refer to arcs by index, so two shapes
// that name the same border arc get identical points along it.
struct TopoContext {
    std::vector<std::vector<QPointF>> arcs;

    // A ring from arc indices; ~i means arc i reversed; each joined arc drops its first point.
    Ring RingFrom(const QJsonArray& indices) const
    {
        Ring ring;
        for (const auto& v : indices) {
            int i = v.toInt();
            bool reversed = i < 0;
            // Index -3 gives ~(-3) = 2, so arc 2 is taken back to front. at() throws when the
            // index lies outside the table.
            const auto& arc = arcs.at(reversed ? ~i : i);
            std::vector<QPointF> pts(arc);
            if (reversed)
                std::reverse(pts.begin(), pts.end());
            // The first point of a joined arc repeats the last point of the one before it. The
            // min() below keeps the start position valid for an empty arc.
            size_t start = ring.empty() ? 0 : 1;
            ring.insert(ring.end(), pts.begin() + static_cast<long>(std::min(start, pts.size())), pts.end());
        }
        return ring;
    }

    Polygon PolygonFrom(const QJsonArray& rings) const
    {
        Polygon poly;
        for (const auto& r : rings)
            poly.push_back(RingFrom(r.toArray()));
        return poly;
    }
};

Ring RingFromCoordinates(const QJsonArray& coords)
{
    Ring ring;
    ring.reserve(static_cast<size_t>(coords.size()));
    for (const auto& c : coords) {
        QJsonArray xy = c.toArray();
        ring.emplace_back(xy.at(0).toDouble(), xy.at(1).toDouble());
    }
    return ring;
}

// Puts p at the origin and finds the nearest point of segment ab. t is the foot of the
// perpendicular along ab, clamped to the end points: for a = (-3, 4) and b = (3, 4), t = 18 / 36 =
// 0.5, the foot is (0, 4) and the distance 4. A zero-length edge takes t = 0 and measures to a.
double EdgeDistanceKm(QPointF p, QPointF a, QPointF b)
{
    // Local equirectangular plane around p.
    double kx = 111.32 * std::cos(p.y() * M_PI / 180.0);
    double ky = 110.57;
    double ax = (a.x() - p.x()) * kx, ay = (a.y() - p.y()) * ky;
    double bx = (b.x() - p.x()) * kx, by = (b.y() - p.y()) * ky;
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
    double cx = ax + t * dx, cy = ay + t * dy;
    return std::sqrt(cx * cx + cy * cy);
}

// One-dimensional squared distance transform (lower envelope of parabolas).
void Edt1d(const double* f, double* d, int n, std::vector<int>& v, std::vector<double>& z)
{
    const double inf = std::numeric_limits<double>::infinity();
    // v[0..k] holds the positions whose parabolas form the envelope, from left to right. Parabola
    // v[i] is the lowest between z[i] and z[i + 1], so z needs n + 1 entries.
    int k = 0;
    v[0] = 0;
    z[0] = -inf;
    z[1] = inf;
    for (int q = 1; q < n; ++q) {
        double s;
        for (;;) {
            int p = v[k];
            // The crossing of parabolas p and q: with f = 0 at both p = 0 and q = 4, s = 16 / 8 =
            // 2. When s is not right of z[k], parabola p is lowest nowhere and is dropped. The
            // loop stops at z[0] = -inf only if s is a number, so f must be finite; two infinities
            // would give NaN.
            s = ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / double(2 * q - 2 * p);
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    // Second pass: q only grows, so k only moves right and the pass stays linear.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < double(q))
            ++k;
        double dq = double(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

}  // namespace

QPointF ProjectF(double lon, double lat)
{
    double x = (lon - 135.57) * 34.765745 + 480.0;
    double y = (std::asinh(std::tan(lat * DegToRad)) - std::asinh(std::tan(0.62308254225))) * -1996.439536 + 485.0 - 2.0;
    return {x, y};
}

QPoint ProjectRounded(double lon, double lat)
{
    // std::nearbyint uses the current rounding mode, which is round-half-to-even by default.
    double x = (lon - 135.57) * 34.765745 + 480.0;
    double y = (std::asinh(std::tan(lat * DegToRad)) - std::asinh(std::tan(0.62308254225))) * -1996.439536 + 485.0;
    // An x of 480.5 becomes 480 and 481.5 becomes 482. Nothing is clipped, so a place off the map
    // gives indices outside the grid, which callers have to clamp or test before using them.
    return {int(std::nearbyint(x)), int(std::nearbyint(y)) - 2};
}

std::vector<TopoFeature> ReadTopoJson(const QString& path, const QString& objectName)
{
    QJsonObject root = ReadJson(path).object();
    QJsonObject transform = root.value("transform").toObject();
    QJsonArray scale = transform.value("scale").toArray();
    QJsonArray translate = transform.value("translate").toArray();
    double sx = scale.at(0).toDouble(), sy = scale.at(1).toDouble();
    double tx = translate.at(0).toDouble(), ty = translate.at(1).toDouble();

    TopoContext ctx;
    const QJsonArray arcs = root.value("arcs").toArray();
    ctx.arcs.reserve(static_cast<size_t>(arcs.size()));
    for (const auto& a : arcs) {
        std::vector<QPointF> pts;
        double x = 0, y = 0;
        for (const auto& d : a.toArray()) {
            QJsonArray dxy = d.toArray();
            // Each arc point is stored as a step from the one before, so the sum is kept in
            // unscaled units and scaled only on output. Steps (5, 5) and (2, -1) give (5, 5) and
            // (7, 4) before scale and translation.
            x += dxy.at(0).toDouble();
            y += dxy.at(1).toDouble();
            pts.emplace_back(x * sx + tx, y * sy + ty);
        }
        ctx.arcs.push_back(std::move(pts));
    }

    std::vector<TopoFeature> features;
    // A name that is not in the file yields an empty list here, not an error.
    const QJsonArray geoms = root.value("objects").toObject().value(objectName).toObject().value("geometries").toArray();
    for (const auto& g : geoms) {
        QJsonObject o = g.toObject();
        TopoFeature feature;
        feature.properties = o.value("properties").toObject();
        // Going through QVariant turns numeric ids into text as well; toString() on a numeric JSON
        // value would return an empty string.
        feature.id = o.value("id").toVariant().toString();
        QString type = o.value("type").toString();
        QJsonArray a = o.value("arcs").toArray();
        if (type == "Polygon") {
            feature.shape.push_back(ctx.PolygonFrom(a));
        } else if (type == "MultiPolygon") {
            for (const auto& p : a)
                feature.shape.push_back(ctx.PolygonFrom(p.toArray()));
        } else {
            continue;
        }
        features.push_back(std::move(feature));
    }
    return features;
}

// Coordinates are plain degrees here, and id stays empty. A repeated closing point is kept in the
// ring: it adds a zero-length edge, which the rasteriser and Contains skip and the distance code
// handles.
std::vector<TopoFeature> ReadGeoJson(const QString& path)
{
    QJsonObject root = ReadJson(path).object();
    std::vector<TopoFeature> features;
    for (const auto& f : root.value("features").toArray()) {
        QJsonObject o = f.toObject();
        QJsonObject geom = o.value("geometry").toObject();
        TopoFeature feature;
        feature.properties = o.value("properties").toObject();
        QString type = geom.value("type").toString();
        QJsonArray coords = geom.value("coordinates").toArray();
        auto polygonFrom = [](const QJsonArray& rings) {
            Polygon poly;
            for (const auto& r : rings)
                poly.push_back(RingFromCoordinates(r.toArray()));
            return poly;
        };
        if (type == "Polygon")
            feature.shape.push_back(polygonFrom(coords));
        else if (type == "MultiPolygon")
            for (const auto& p : coords)
                feature.shape.push_back(polygonFrom(p.toArray()));
        else
            continue;
        features.push_back(std::move(feature));
    }
    return features;
}

// Collects for each row the x positions where edges cross its centre line, then fills between
// successive pairs. Hole edges go into the same lists, so holes stay unfilled without a special
// case.
void RasterisePolygon(const Polygon& poly, int width, int height,
                      const std::function<QPointF(QPointF)>& project,
                      const std::function<void(int, int)>& visit)
{
    std::vector<std::vector<double>> crossings(static_cast<size_t>(height));
    for (const Ring& ring : poly) {
        if (ring.size() < 3)
            continue;
        std::vector<QPointF> pts;
        pts.reserve(ring.size());
        for (const QPointF& p : ring)
            pts.push_back(project(p));
        for (size_t i = 0; i < pts.size(); ++i) {
            QPointF a = pts[i];
            QPointF b = pts[(i + 1) % pts.size()];
            // A horizontal edge would divide by zero below, and its neighbours already supply the
            // crossings.
            if (a.y() == b.y())
                continue;
            double y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
            // Rows whose centre y satisfies y0 <= y < y1.
            int jFirst = std::max(0, int(std::ceil(y0)));
            // An edge from y 2.0 to 5.0 covers rows 2, 3 and 4. Leaving out the upper end counts a
            // vertex on a row centre once where the outline passes through, and twice or not at
            // all at a peak, so crossings stay paired.
            int jLast = std::min(height - 1, int(std::ceil(y1)) - 1);
            for (int j = jFirst; j <= jLast; ++j) {
                double t = (j - a.y()) / (b.y() - a.y());
                crossings[static_cast<size_t>(j)].push_back(a.x() + t * (b.x() - a.x()));
            }
        }
    }
    for (int j = 0; j < height; ++j) {
        auto& xs = crossings[static_cast<size_t>(j)];
        if (xs.size() < 2)
            continue;
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            // The span is half-open too: 3.2 to 7.0 visits columns 4, 5 and 6, leaving 7 to a
            // neighbour that starts at 7.0.
            int iFirst = std::max(0, int(std::ceil(xs[k])));
            int iLast = std::min(width - 1, int(std::ceil(xs[k + 1])) - 1);
            for (int i = iFirst; i <= iLast; ++i)
                visit(i, j);
        }
    }
}

bool Contains(const Polygon& poly, QPointF p)
{
    bool inside = false;
    for (const Ring& ring : poly) {
        size_t n = ring.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const QPointF& a = ring[i];
            const QPointF& b = ring[j];
            // True only when the edge's ends lie on different sides of p's latitude, which also
            // rules out a zero divisor. Each crossing at a larger x than p flips the state.
            if ((a.y() > p.y()) != (b.y() > p.y())) {
                double x = a.x() + (p.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                if (p.x() < x)
                    inside = !inside;
            }
        }
    }
    return inside;
}

bool Contains(const MultiPolygon& shape, QPointF p)
{
    for (const Polygon& poly : shape)
        if (Contains(poly, p))
            return true;
    return false;
}

// Measures to the outline, so a point inside gets its distance to the border and not 0. Call
// Contains first where inside should count as 0. An empty shape gives infinity.
double DistanceKm(const MultiPolygon& shape, QPointF p)
{
    double best = std::numeric_limits<double>::infinity();
    for (const Polygon& poly : shape)
        for (const Ring& ring : poly)
            for (size_t i = 0; i < ring.size(); ++i)
                best = std::min(best, EdgeDistanceKm(p, ring[i], ring[(i + 1) % ring.size()]));
    return best;
}

double GreatCircleKm(QPointF a, QPointF b)
{
    double la1 = a.y() * M_PI / 180, la2 = b.y() * M_PI / 180;
    double dl = (b.x() - a.x()) * M_PI / 180;
    double c = std::sin(la1) * std::sin(la2) + std::cos(la1) * std::cos(la2) * std::cos(dl);
    // Rounding can push c just past 1 for nearly equal points, where acos would return NaN.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 6371.0;
}

std::vector<float> DistanceTransform(const std::vector<bool>& isTarget, int width, int height)
{
    // Larger than any squared distance on the grid, small enough to stay exact in a double.
    const double far = 1e12;
    std::vector<double> grid(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = isTarget[i] ? 0.0 : far;
    int n = std::max(width, height);
    // Both passes share these buffers, so they are sized for the longer side.
    std::vector<double> f(static_cast<size_t>(n)), d(static_cast<size_t>(n)), z(static_cast<size_t>(n) + 1);
    std::vector<int> v(static_cast<size_t>(n));
    // Columns first, giving squared vertical distances; the row pass then uses these as its
    // heights, which yields the full squared distance. The root is taken only at the end. With no
    // target cell, every result is 1e6, the root of far.
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            f[y] = grid[static_cast<size_t>(y) * width + x];
        Edt1d(f.data(), d.data(), height, v, z);
        for (int y = 0; y < height; ++y)
            grid[static_cast<size_t>(y) * width + x] = d[y];
    }
    std::vector<float> result(grid.size());
    for (int y = 0; y < height; ++y) {
        double* row = grid.data() + static_cast<size_t>(y) * width;
        std::copy(row, row + width, f.begin());
        Edt1d(f.data(), d.data(), width, v, z);
        for (int x = 0; x < width; ++x)
            result[static_cast<size_t>(y) * width + x] = float(std::sqrt(d[x]));
    }
    return result;
}

}  // namespace datagen
