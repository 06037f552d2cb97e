/*
 * Rasterises municipality polygons into a map that labels each pixel with its prefecture area,
 * marks foreign land beside it, and derives the painted template, the mask lines, the prefecture
 * table and the label places from that map. An area's index is its position in kAreas (0 to 50); a
 * cell holds the index plus 1, and 0 means no Japanese land. BuildBaseMap comes first.
 * KeepStationsOnLand changes the labels, so it belongs before PaintTemplate and the functions that
 * read them. Doubtful data is reported in notes, while missing polygons or an area without pixels
 * throw.
 */
#include "basemap.h"

#include <QDir>
#include <QHash>
#include <QRect>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace datagen {

namespace {

// Prefectural offices (Sapporo city hall for the central Hokkaido block, the main city of the
// other blocks, Izu-Oshima Motomachi for the Tokyo islands), WGS84.
const PrefAreaDef kAreas[PrefAreaCount] = {
    {"北海道中部", "道央", 43.0620, 141.3543, 0},
    {"北海道南部", "道南", 41.7687, 140.7288, 0},
    {"北海道北部", "道北", 43.7706, 142.3650, 0},
    {"北海道東部", "道東", 42.9849, 144.3820, 0},
    {"青森県", "青森", 40.8244, 140.7400, 1},
    {"岩手県", "岩手", 39.7036, 141.1527, 1},
    {"宮城県", "宮城", 38.2689, 140.8721, 1},
    {"秋田県", "秋田", 39.7186, 140.1024, 1},
    {"山形県", "山形", 38.2404, 140.3633, 1},
    {"福島県", "福島", 37.7500, 140.4678, 1},
    {"茨城県", "茨城", 36.3418, 140.4468, 2},
    {"栃木県", "栃木", 36.5657, 139.8836, 2},
    {"群馬県", "群馬", 36.3912, 139.0609, 2},
    {"埼玉県", "埼玉", 35.8570, 139.6489, 2},
    {"千葉県", "千葉", 35.6051, 140.1233, 2},
    {"東京都", "東京", 35.6895, 139.6917, 2},
    {"神奈川県", "神奈川", 35.4478, 139.6425, 2},
    {"新潟県", "新潟", 37.9026, 139.0236, 3},
    {"富山県", "富山", 36.6953, 137.2113, 3},
    {"石川県", "石川", 36.5947, 136.6256, 3},
    {"福井県", "福井", 36.0652, 136.2216, 3},
    {"山梨県", "山梨", 35.6642, 138.5684, 3},
    {"長野県", "長野", 36.6513, 138.1810, 3},
    {"岐阜県", "岐阜", 35.3912, 136.7223, 3},
    {"静岡県", "静岡", 34.9769, 138.3831, 3},
    {"愛知県", "愛知", 35.1802, 136.9066, 3},
    {"三重県", "三重", 34.7303, 136.5086, 4},
    {"滋賀県", "滋賀", 35.0045, 135.8686, 4},
    {"京都府", "京都", 35.0212, 135.7556, 4},
    {"大阪府", "大阪", 34.6863, 135.5200, 4},
    {"兵庫県", "兵庫", 34.6913, 135.1830, 4},
    {"奈良県", "奈良", 34.6853, 135.8327, 4},
    {"和歌山県", "和歌山", 34.2260, 135.1675, 4},
    {"鳥取県", "鳥取", 35.5036, 134.2383, 5},
    {"島根県", "島根", 35.4723, 133.0505, 5},
    {"岡山県", "岡山", 34.6618, 133.9344, 5},
    {"広島県", "広島", 34.3966, 132.4596, 5},
    {"徳島県", "徳島", 34.0658, 134.5593, 6},
    {"香川県", "香川", 34.3401, 134.0434, 6},
    {"愛媛県", "愛媛", 33.8417, 132.7661, 6},
    {"高知県", "高知", 33.5597, 133.5311, 6},
    {"山口県", "山口", 34.1859, 131.4714, 5},
    {"福岡県", "福岡", 33.6064, 130.4181, 7},
    {"佐賀県", "佐賀", 33.2494, 130.2988, 7},
    {"長崎県", "長崎", 32.7448, 129.8737, 7},
    {"熊本県", "熊本", 32.7898, 130.7417, 7},
    {"大分県", "大分", 33.2382, 131.6126, 7},
    {"宮崎県", "宮崎", 31.9111, 131.4239, 7},
    {"鹿児島県", "鹿児島", 31.5602, 130.5581, 7},
    {"沖縄県", "沖縄", 26.2124, 127.6809, 7},
    {"東京都島部", "相模湾", 34.7503, 139.3556, 2},
};

// Hokkaido blocks by sub-prefecture (the first two characters of N03_002).
int HokkaidoBlock(const QString& subPrefecture)
{
    // Two characters are enough to tell the sub-prefectures apart, so a name matches whatever
    // suffix follows. An unknown name gives -1, on which BuildBaseMap throws.
    static const QHash<QString, int> blocks = {
        {"石狩", 0}, {"空知", 0}, {"後志", 0},
        {"渡島", 1}, {"檜山", 1}, {"胆振", 1}, {"日高", 1},
        {"上川", 2}, {"留萌", 2}, {"宗谷", 2},
        {"オホ", 3}, {"十勝", 3}, {"釧路", 3}, {"根室", 3},
    };
    return blocks.value(subPrefecture.left(2), -1);
}

// The plain mean of the ring's points, not weighted by area, so a finely drawn stretch of coast
// pulls it to its side. That is enough for choosing a latitude band or one pixel. An empty ring
// gives (0, 0).
QPointF Centroid(const Ring& ring)
{
    double x = 0, y = 0;
    for (const QPointF& p : ring) {
        x += p.x();
        y += p.y();
    }
    return ring.empty() ? QPointF() : QPointF(x / double(ring.size()), y / double(ring.size()));
}

// Area index of one N03 polygon, -1 when it belongs to none.
int AreaOfPolygon(const QJsonObject& props, const Polygon& poly)
{
    QString pref = props.value("N03_001").toString();
    if (pref == "北海道")
        return HokkaidoBlock(props.value("N03_002").toString());
    // Tokyo is split into area 15 and the islands, area 50. A polygon without one of the four
    // island offices is decided by the latitude of its centre: 30.5 goes to 50, 35.6 to 15. An
    // empty polygon goes to 15.
    if (pref == "東京都") {
        static const QSet<QString> islands = {"大島支庁", "三宅支庁", "八丈支庁", "小笠原支庁"};
        if (islands.contains(props.value("N03_003").toString()))
            return 50;
        // The unassigned Torishima group lies far south; Tokyo Bay's unassigned land stays.
        return (!poly.empty() && Centroid(poly.front()).y() < 35.0) ? 50 : 15;
    }
    // Entries 0 to 3 and 50 carry block names that differ from the N03 prefecture names, and
    // Hokkaido and Tokyo have returned above, so only 4 to 49 are compared. The names must match
    // exactly.
    for (int i = 4; i < 50; ++i)
        if (pref == QString::fromUtf8(kAreas[i].name))
            return i;
    return -1;
}

QPointF ProjectPoint(QPointF lonLat) { return ProjectF(lonLat.x(), lonLat.y()); }

// Compares the bounding box of the outer ring, in degrees, with the window. The polygon must have
// at least one ring, as the first is read without a check. A box that merely touches the window is
// not a miss.
bool BoxMisses(const Polygon& poly, double lon0, double lon1, double lat0, double lat1)
{
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const QPointF& p : poly.front()) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return maxX < lon0 || minX > lon1 || maxY < lat0 || minY > lat1;
}

// Whether the segment a-b passes through the rectangle (sampled every pixel).
bool LineCrosses(QPoint a, QPoint b, const QRect& r)
{
    // One step per pixel of the longer axis keeps neighbouring samples at most one pixel apart on
    // either axis. From (0,0) to (4,2) that is five samples. When both ends coincide, steps is 0
    // and the single point is tested once.
    int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
    for (int k = 0; k <= steps; ++k) {
        double t = steps ? double(k) / steps : 0.0;
        QPoint p(int(std::lround(a.x() + t * (b.x() - a.x()))), int(std::lround(a.y() + t * (b.y() - a.y()))));
        if (r.contains(p))
            return true;
    }
    return false;
}

// Whether segments a-b and c-d cross (touching ends do not count).
bool SegmentsCross(QPoint a, QPoint b, QPoint c, QPoint d)
{
    // Sign of the cross product: which side of line p-q the point r lies on, with 0 for on the
    // line. The segments cross when each has the other's ends on opposite sides. For (0,0)-(4,4)
    // and (0,4)-(4,0) both products are -1. A zero makes its product 0, which is why touching ends
    // and collinear segments do not count.
    auto side = [](QPoint p, QPoint q, QPoint r) {
        long long v = (long long)(q.x() - p.x()) * (r.y() - p.y()) - (long long)(q.y() - p.y()) * (r.x() - p.x());
        return (v > 0) - (v < 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// Rounds first and clamps afterwards, so the result stays within lo to 255. The callers pass a lo
// above 0, which keeps the channel that marks a kind of surface from fading out entirely.
int Clamp255(double v, int lo) { return int(std::clamp(std::lround(v), long(lo), 255L)); }

}  // namespace

// The index goes straight into the table, so it must lie between 0 and PrefAreaCount - 1.
const PrefAreaDef& PrefArea(int index) { return kAreas[index]; }

QString PrefectureOfArea(int index)
{
    // The four Hokkaido blocks and the Tokyo islands have table names of their own, so they are
    // mapped back to the prefecture they belong to. Other indexes use the table name and must be
    // in range.
    if (index >= 0 && index <= 3)
        return QStringLiteral("北海道");
    if (index == 15 || index == 50)
        return QStringLiteral("東京都");
    return QString::fromUtf8(kAreas[index].name);
}

int PrefIndexOfAreaCode(int code)
{
    // The Hokkaido codes do not follow the blocks in order (115 is in block 0, 110 and 119 in
    // block 1), so each is listed. A code in this range that is not listed gives -1.
    if (code >= 100 && code < 200) {
        static const QHash<int, int> hokkaido = {
            {100, 0}, {101, 0}, {102, 0}, {115, 0}, {116, 0}, {117, 0}, {120, 0}, {121, 0}, {122, 0},
            {105, 1}, {106, 1}, {107, 1}, {110, 1}, {119, 1}, {145, 1}, {146, 1}, {150, 1}, {151, 1}, {152, 1},
            {125, 2}, {126, 2}, {127, 2}, {130, 2}, {131, 2}, {135, 2}, {136, 2}, {139, 2},
            {140, 3}, {141, 3}, {142, 3}, {155, 3}, {156, 3}, {157, 3}, {160, 3}, {161, 3},
            {165, 3}, {166, 3}, {167, 3},
        };
        return hokkaido.value(code, -1);
    }
    // The codes from 350 to 359 need their last digit, because they are shared by areas 15 and 50.
    // 353 is in neither range and ends as -1, since the table below has no entry for 35.
    if (code >= 350 && code <= 352)
        return 15;
    if (code >= 354 && code <= 359)
        return 50;
    static const QHash<int, int> tens = {
        {20, 4}, {21, 5}, {22, 6}, {23, 7}, {24, 8}, {25, 9}, {30, 10}, {31, 11}, {32, 12}, {33, 13},
        {34, 14}, {36, 16}, {37, 17}, {38, 18}, {39, 19}, {40, 20}, {41, 21}, {42, 22}, {43, 23},
        {44, 24}, {45, 25}, {46, 26}, {50, 27}, {51, 28}, {52, 29}, {53, 30}, {54, 31}, {55, 32},
        {56, 33}, {57, 34}, {58, 35}, {59, 36}, {60, 37}, {61, 38}, {62, 39}, {63, 40}, {70, 41},
        {71, 42}, {72, 43}, {73, 44}, {74, 45}, {75, 46}, {76, 47}, {77, 48}, {80, 49},
    };
    // Elsewhere the first two digits decide: 201 becomes 20 and so area 4.
    return tens.value(code / 10, -1);
}

BaseMap BuildBaseMap(const QString& dataDir)
{
    BaseMap map;
    const size_t n = size_t(MapWidth) * MapHeight;
    map.label.assign(n, 0);
    map.foreign.assign(n, false);

    // Japan: one label per prefecture area; N03 polygons do not overlap, first writer wins.
    const auto municipalities = ReadTopoJson(QDir(dataDir).filePath("geo/N03-21_210101_s0010.topo.json"),
                                             QStringLiteral("N03-21_210101"));
    if (municipalities.empty())
        throw std::runtime_error("no municipality polygons");
    for (const TopoFeature& f : municipalities) {
        for (const Polygon& poly : f.shape) {
            int area = AreaOfPolygon(f.properties, poly);
            // Stops the build instead of leaving a hole in the map that would later look like sea.
            if (area < 0)
                throw std::runtime_error("municipality without area: " +
                                         f.properties.value("N03_004").toString().toStdString());
            // Set for each pixel the polygon covers, even one already taken by another area, so
            // the fallback below runs only for polygons that cover no pixel at all.
            bool any = false;
            RasterisePolygon(poly, MapWidth, MapHeight, ProjectPoint, [&](int x, int y) {
                any = true;
                auto& cell = map.label[size_t(y) * MapWidth + x];
                if (cell == 0)
                    cell = uint8_t(area + 1);
            });
            if (!any) {
                // An island smaller than a pixel keeps the pixel nearest its centre.
                QPoint p = ProjectPoint(Centroid(poly.front())).toPoint();
                // The centre may project outside the map, and then the island gets no pixel.
                if (p.x() >= 0 && p.y() >= 0 && p.x() < MapWidth && p.y() < MapHeight) {
                    auto& cell = map.label[size_t(p.y()) * MapWidth + p.x()];
                    // A pixel that already has a label keeps it, and the island is then not
                    // counted.
                    if (cell == 0) {
                        cell = uint8_t(area + 1);
                        ++map.islandPixels;
                    }
                }
            }
        }
    }
    // Takeshima (Okinoshima, Shimane) is in N03 but lost by its 1 % simplification.
    for (QPointF islet : {QPointF(131.8694, 37.2414)}) {
        QPoint p = ProjectPoint(islet).toPoint();
        auto& cell = map.label[size_t(p.y()) * MapWidth + p.x()];
        if (cell == 0) {
            // 34 is the index of Shimane in kAreas, so this entry must be changed along with the
            // table's order.
            cell = uint8_t(34 + 1);
            ++map.takeshimaPixels;
        }
    }

    // Foreign land: every country but Japan; Japan wins where they meet.
    const auto countries = ReadTopoJson(QDir(dataDir).filePath("geo/ne-countries-10m.topo.json"),
                                        QStringLiteral("countries"));
    for (const TopoFeature& f : countries) {
        if (f.id == "392")
            continue;
        for (const Polygon& poly : f.shape) {
            // Leaves out countries wholly outside 115 to 155 degrees east and 18 to 52 degrees
            // north before the work of rasterising them. The empty test has to come first, because
            // BoxMisses reads the first ring.
            if (poly.empty() || BoxMisses(poly, 115, 155, 18, 52))
                continue;
            RasterisePolygon(poly, MapWidth, MapHeight, ProjectPoint, [&](int x, int y) {
                map.foreign[size_t(y) * MapWidth + x] = true;
            });
        }
    }
    // After this pass no pixel is both Japanese and foreign, a rule that KeepStationsOnLand keeps
    // as well.
    for (size_t i = 0; i < n; ++i)
        if (map.label[i] != 0)
            map.foreign[i] = false;
    return map;
}

// Gives unlabelled station pixels to the station's area when its land is close by, and returns how
// many were changed. Labels are written as the loop goes, so a pixel added for one station counts
// as land for those after it.
int KeepStationsOnLand(BaseMap& map, const std::vector<std::pair<QPoint, int>>& stations, QStringList& notes)
{
    int added = 0;
    for (const auto& [p, area] : stations) {
        // A station outside the map or on a pixel with any Japanese label is passed over without a
        // note, even if the label is of another area.
        if (!QRect(0, 0, MapWidth, MapHeight).contains(p) || map.At(p.x(), p.y()) != 0)
            continue;
        bool near = false;
        // Searches the 5 by 5 square around the station for its own area. Land two pixels away is
        // accepted; at three pixels the station is noted and its pixel stays as it is.
        for (int dy = -2; dy <= 2 && !near; ++dy)
            for (int dx = -2; dx <= 2 && !near; ++dx) {
                QPoint q = p + QPoint(dx, dy);
                near = QRect(0, 0, MapWidth, MapHeight).contains(q) && map.At(q.x(), q.y()) == area + 1;
            }
        if (!near) {
            notes << QStringLiteral("station pixel (%1,%2) of area %3 is far from its land").arg(p.x()).arg(p.y()).arg(area);
            continue;
        }
        size_t i = size_t(p.y()) * MapWidth + p.x();
        map.label[i] = uint8_t(area + 1);
        // The pixel may have been foreign land, and label and foreign must not both be set.
        map.foreign[i] = false;
        ++added;
    }
    return added;
}

void PaintTemplate(BaseMap& map)
{
    const size_t n = size_t(MapWidth) * MapHeight;
    // DistanceTransform measures the distance to the nearest set pixel, so each mask marks the far
    // side: land for the depth of the sea, everything outside Japan for the distance inland.
    std::vector<bool> japan(n), land(n), notJapan(n), notForeign(n);
    for (size_t i = 0; i < n; ++i) {
        japan[i] = map.label[i] != 0;
        land[i] = japan[i] || map.foreign[i];
        notJapan[i] = !japan[i];
        notForeign[i] = !map.foreign[i];
    }

    // Shades: distance to the coast stands in for depth and height.
    const auto seaDepth = DistanceTransform(land, MapWidth, MapHeight);
    const auto japanInland = DistanceTransform(notJapan, MapWidth, MapHeight);
    const auto foreignInland = DistanceTransform(notForeign, MapWidth, MapHeight);
    map.distToJapan = DistanceTransform(japan, MapWidth, MapHeight);

    map.templ = QImage(MapWidth, MapHeight, QImage::Format_RGB888);
    for (int y = 0; y < MapHeight; ++y) {
        // The row pointer is fetched for each line because QImage pads its rows to a multiple of
        // four bytes.
        uchar* line = map.templ.scanLine(y);
        for (int x = 0; x < MapWidth; ++x) {
            size_t i = size_t(y) * MapWidth + x;
            int r = 0, g = 0, b = 0;
            if (japan[i]) {
                // Brightest at the coast and 5 darker per pixel inland: distance 1 gives 255,
                // distance 11 gives 205, and from about 46 on it stays at 31.
                g = Clamp255(255.0 - 5.0 * (japanInland[i] - 1.0), 31);
                int own = map.label[i];
                // Only the right and lower neighbours are compared, so a boundary is marked on one
                // side of it and stays thin. Neighbours labelled 0 are left out, otherwise the
                // coast would count as a border.
                bool border = (x + 1 < MapWidth && map.label[i + 1] != 0 && map.label[i + 1] != own) ||
                              (y + 1 < MapHeight && map.label[i + MapWidth] != 0 && map.label[i + MapWidth] != own);
                // Red is added to the green shade, so a border pixel still shows its height.
                if (border)
                    r = 255;
            } else if (map.foreign[i]) {
                // Foreign land falls by 3 per pixel, from 255 at distance 1 to the floor of 57 at
                // distance 67.
                r = Clamp255(255.0 - 3.0 * (foreignInland[i] - 1.0), 57);
            } else {
                // The sea starts at 253 one pixel from land and loses 2 per pixel, down to 4.
                b = Clamp255(255.0 - 2.0 * seaDepth[i], 4);
            }
            line[3 * x] = uchar(r);
            line[3 * x + 1] = uchar(g);
            line[3 * x + 2] = uchar(b);
        }
    }
}

QStringList MaskDataLines(const BaseMap& map)
{
    QStringList lines;
    for (int area = 0; area < PrefAreaCount; ++area) {
        // The box starts inverted, so the first pixel found sets all four edges, and right stays
        // at -1 when the area has none.
        int left = MapWidth, top = MapHeight, right = -1, bottom = -1;
        for (int y = 0; y < MapHeight; ++y)
            for (int x = 0; x < MapWidth; ++x)
                if (map.At(x, y) == area + 1) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            throw std::runtime_error("empty prefecture area " + std::to_string(area));
        std::vector<uint32_t> words;
        // Bits run on from row to row without padding, lowest bit of a word first. In a box 10
        // pixels wide, column 2 of row 3 is bit 32, which is bit 0 of the second word. Unused bits
        // at the end of the last word stay 0.
        size_t bit = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x, ++bit) {
                if (bit % 32 == 0)
                    words.push_back(0);
                if (map.At(x, y) == area + 1)
                    words.back() |= uint32_t(1) << (bit % 32);
            }
        QStringList hex;
        hex.reserve(int(words.size()));
        for (uint32_t w : words)
            hex << QStringLiteral("$%1").arg(w, 8, 16, QLatin1Char('0')).toUpper();
        // The edges are inclusive, so a reader gets the row width as right - left + 1.
        lines << QStringLiteral("%1,%2,%3,%4,%5,%6").arg(area).arg(left).arg(top).arg(right).arg(bottom).arg(hex.join(' '));
    }
    return lines;
}

std::vector<PrefRow> BuildPrefData(const std::vector<TopoFeature>& jmaAreas, const BaseMap& map, QStringList& notes)
{
    std::vector<PrefRow> rows;
    for (int i = 0; i < PrefAreaCount; ++i) {
        const PrefAreaDef& def = kAreas[i];
        PrefRow row;
        row.name = QString::fromUtf8(def.name);
        row.region = def.region;
        row.lat = def.lat;
        row.lon = def.lon;
        QPointF p(def.lon, def.lat);
        int code = -1;
        // The first area with a code that contains the point is taken; features without a code are
        // ignored here and in the search below.
        for (const TopoFeature& f : jmaAreas) {
            QString c = f.properties.value("code").toString();
            if (!c.isEmpty() && Contains(f.shape, p)) {
                code = c.toInt();
                break;
            }
        }
        if (code < 0) {  // on the simplified coast: take the nearest area
            double best = 1e9;
            for (const TopoFeature& f : jmaAreas) {
                QString c = f.properties.value("code").toString();
                if (c.isEmpty())
                    continue;
                double d = DistanceKm(f.shape, p);
                if (d < best) {
                    best = d;
                    code = c.toInt();
                }
            }
        }
        // A mismatch is only noted and the row is still written. If no feature has a code, the
        // code stays -1, which is noted here too, and the row's code becomes 0.
        if (PrefIndexOfAreaCode(code) != i)
            notes << QStringLiteral("PrefData %1: representative point in area %2 of another prefecture area")
                         .arg(row.name).arg(code);
        // Drops the last digit, so 201 is stored as 20.
        row.code = code / 10;
        QPoint px = ProjectRounded(def.lon, def.lat);
        if (map.At(px.x(), px.y()) != i + 1)
            notes << QStringLiteral("PrefData %1: representative pixel (%2,%3) outside its mask")
                         .arg(row.name).arg(px.x()).arg(px.y());
        rows.push_back(row);
    }
    return rows;
}

// Rows are written in the order given, which from BuildPrefData is the area index, with
// coordinates to four decimals.
QStringList PrefDataLines(const std::vector<PrefRow>& rows)
{
    QStringList lines;
    for (const PrefRow& p : rows)
        lines << QStringLiteral("%1,%2,%3,%4,%5").arg(p.code).arg(p.region).arg(p.name)
                     .arg(p.lat, 0, 'f', 4).arg(p.lon, 0, 'f', 4);
    return lines;
}

QStringList PrefLabelLines(const std::vector<LabelRow>& rows)
{
    QStringList lines;
    for (const LabelRow& l : rows)
        lines << QStringLiteral("%1,%2,%3,%4,%5,%6").arg(l.name).arg(l.anchor.x()).arg(l.anchor.y())
                     .arg(l.point.x()).arg(l.point.y()).arg(l.align);
    return lines;
}

// The point is a lower corner of the box: the left one for align 2, the right one otherwise. A
// name of two characters gives 26 + 70 + 4 = 100 pixels in width.
QRect LabelBox(const LabelRow& row)
{
    // Meiryo 10 pt: about 13 px per kanji, 7 px per Latin character, lines of about 20 px;
    // the longest value text is ": 100.0gal".
    int w = 13 * int(row.name.size()) + 7 * 10 + 4;
    int h = 20;
    QPoint p = row.point;
    return row.align == 2 ? QRect(p.x(), p.y() - h, w, h) : QRect(p.x() - w, p.y() - h, w, h);
}

std::vector<LabelRow> BuildPrefLabels(const BaseMap& map, QStringList& notes)
{
    std::vector<LabelRow> rows(PrefAreaCount);
    // Anchors: the representative point, else the pixel deepest inside the area.
    for (int i = 0; i < PrefAreaCount; ++i) {
        rows[size_t(i)].name = QString::fromUtf8(kAreas[i].label);
        QPoint p = ProjectRounded(kAreas[i].lon, kAreas[i].lat);
        if (map.At(p.x(), p.y()) != i + 1) {
            // On the coast: the nearest pixel of the area.
            QPoint best = p;
            // Squared distances are enough to compare. The strict test keeps the first of equally
            // near pixels, from the top row down and from left to right.
            int bestD2 = INT_MAX;
            for (int y = 0; y < MapHeight; ++y)
                for (int x = 0; x < MapWidth; ++x)
                    if (map.At(x, y) == i + 1) {
                        int d2 = (x - p.x()) * (x - p.x()) + (y - p.y()) * (y - p.y());
                        if (d2 < bestD2) {
                            bestD2 = d2;
                            best = QPoint(x, y);
                        }
                    }
            notes << QStringLiteral("PrefLabel %1: anchor moved %2 px into the area")
                         .arg(rows[size_t(i)].name).arg(std::sqrt(double(bestD2)), 0, 'f', 1);
            p = best;
        }
        rows[size_t(i)].anchor = p;
        rows[size_t(i)].point = p;
    }

    // Samples every second pixel both ways, about 500 for a box of 100 by 20. Pixels outside the
    // map count as land and so raise the cost, while foreign land counts as free space.
    auto landShare = [&](const QRect& r) {
        int land = 0, all = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2) {
                ++all;
                if (x < 0 || y < 0 || x >= MapWidth || y >= MapHeight || map.IsJapan(x, y))
                    ++land;
            }
        return all ? double(land) / all : 1.0;
    };
    // The shared part as a fraction of a's own area: 50 by 10 pixels of a box of 100 by 20 give
    // 0.25, which costs 15 in pairCost.
    auto overlap = [](const QRect& a, const QRect& b) {
        QRect c = a.intersected(b);
        return c.isEmpty() ? 0.0 : double(c.width()) * c.height() / (double(a.width()) * a.height());
    };

    // Places a label may take: 20..50 px from its anchor in 24 directions, box to either side,
    // inside the map and not over its own anchor; each with its own cost (over land, far away).
    struct Candidate {
        LabelRow row;
        QRect box;
        QRect reach;  // box and leader together
        double base;
    };
    std::vector<std::vector<Candidate>> candidates(PrefAreaCount);
    for (int i = 0; i < PrefAreaCount; ++i) {
        const LabelRow& row = rows[size_t(i)];
        // Seven radii, 24 directions and two sides make at most 336 candidates for an area.
        for (int radius = 20; radius <= 50; radius += 5)
            for (int a = 0; a < 24; ++a) {
                double t = a * M_PI / 12.0;
                // y is subtracted because it grows downwards in the image, so a = 6 points
                // straight up.
                QPoint point(row.anchor.x() + int(std::lround(radius * std::cos(t))),
                             row.anchor.y() - int(std::lround(radius * std::sin(t))));
                for (int align : {1, 2}) {
                    Candidate c{row, {}, {}, 0};
                    c.row.point = point;
                    c.row.align = align;
                    c.box = LabelBox(c.row);
                    // The label's point lies one pixel outside its box, so growing the box by one
                    // takes it in. With the anchor included, the whole leader lies inside reach.
                    c.reach = c.box.adjusted(-1, -1, 1, 1).united(QRect(row.anchor, QSize(1, 1)));
                    if (!QRect(0, 0, MapWidth, MapHeight).contains(c.box) || c.box.adjusted(-2, -2, 2, 2).contains(row.anchor))
                        continue;
                    // At radius 20 over open water this is 0; at radius 50 wholly over land it is
                    // 4 + 1.5 = 5.5. Each anchor of another area under the box adds 1.
                    c.base = 4.0 * landShare(c.box) + 0.05 * (radius - 20);
                    for (int j = 0; j < PrefAreaCount; ++j)
                        if (j != i && c.box.contains(rows[size_t(j)].anchor))
                            c.base += 1.0;
                    candidates[size_t(i)].push_back(c);
                }
            }
        // The placement falls back on candidate 0, so each area needs at least one.
        if (candidates[size_t(i)].empty())
            throw std::runtime_error("no place for the label of area " + std::to_string(i));
    }
    // Cost of a label against the others placed: overlapping another label, its leader through
    // another label or across another leader.
    auto pairCost = [&](const Candidate& c, int i, const std::vector<int>& choice) {
        double score = c.base;
        for (int j = 0; j < PrefAreaCount; ++j) {
            // -1 marks a label without a place yet, which costs the others nothing.
            if (j == i || choice[size_t(j)] < 0)
                continue;
            const Candidate& o = candidates[size_t(j)][size_t(choice[size_t(j)])];
            // If the two reaches are apart, neither boxes nor leaders can meet, so the tests below
            // are skipped without changing the score.
            if (!c.reach.intersects(o.reach))
                continue;
            score += 60.0 * overlap(c.box, o.box);
            // Only this label's leader is tested against the other box; the reverse is counted
            // when the other label takes its turn.
            if (LineCrosses(c.row.anchor, c.row.point, o.box))
                score += 2.0;
            if (SegmentsCross(c.row.anchor, c.row.point, o.row.anchor, o.row.point))
                score += 3.0;
        }
        return score;
    };
    auto place = [&](const std::vector<int>& order, std::vector<int>& choice) {
        choice.assign(PrefAreaCount, -1);
        // In the first pass a label sees only those placed before it; in the later three it sees
        // all the others and can move. On equal scores the earlier candidate wins, which favours
        // the shorter leader.
        for (int pass = 0; pass < 4; ++pass)
            for (int i : order) {
                double best = 1e18;
                int bestK = 0;
                choice[size_t(i)] = -1;
                const auto& cs = candidates[size_t(i)];
                for (size_t k = 0; k < cs.size(); ++k) {
                    double score = pairCost(cs[k], i, choice);
                    if (score < best) {
                        best = score;
                        bestK = int(k);
                    }
                }
                choice[size_t(i)] = bestK;
            }
    };

    // Greedy placement in area order, repeated so that each label sees its neighbours' places.
    std::vector<int> order(PrefAreaCount);
    for (int i = 0; i < PrefAreaCount; ++i)
        order[size_t(i)] = i;
    std::vector<int> bestChoice;
    place(order, bestChoice);
    // Each candidate began as a copy of its area's row, so name and anchor carry over and only
    // point and align are new.
    for (int i = 0; i < PrefAreaCount; ++i)
        rows[size_t(i)] = candidates[size_t(i)][size_t(bestChoice[size_t(i)])].row;
    // Overlaps that remain are counted for the notes and do not stop the run.
    int overlaps = 0;
    for (int i = 0; i < PrefAreaCount; ++i)
        for (int j = i + 1; j < PrefAreaCount; ++j)
            if (LabelBox(rows[size_t(i)]).intersects(LabelBox(rows[size_t(j)])))
                ++overlaps;
    notes << QStringLiteral("PrefLabel: %1 overlapping label pairs at MapZoom 2 with every area labelled").arg(overlaps);
    return rows;
}

}  // namespace datagen
