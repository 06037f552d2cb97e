/*
 * Paints the generated map, labels and stations into PNG files for checking by eye. RenderTemplate
 * turns the template's colour channels into a coloured map through lookup tables from Gradient,
 * and WritePreviews uses that result as the background of its map and label views. The area
 * picture is instead coloured from the map's area grid, and the scan picture starts from plain
 * white. Geographic positions pass through the map projection first, then lose the offset of the
 * cropped view where there is one.
 */
#include "preview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace datagen {

namespace {

// Interpolates each channel linearly, with entry 0 equal to start and entry 255 to end; alpha is
// forced opaque. For a channel going from 127 to 111, entry 128 is -16 * 128 / 255 + 127 = 118.97,
// stored as 119.
std::vector<QRgb> Gradient(QRgb start, QRgb end)
{
    std::vector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        auto ch = [&](int s, int e) { return std::clamp(int(std::lround((e - s) * i / 255.0 + s)), 0, 255); };
        table[size_t(i)] = qRgba(ch(qRed(start), qRed(end)), ch(qGreen(start), qGreen(end)),
                                 ch(qBlue(start), qBlue(end)), 255);
    }
    return table;
}

}  // namespace

// The template's channels act as layers: blue is sea, green is Japan, and red is foreign land
// where green is 0 but a whitening strength where it is not. The tests run in that order and later
// ones overwrite or blend the earlier result, so they cannot be reordered.
QImage RenderTemplate(const QImage& templIn, const MapColours& c)
{
    // RGB888 guarantees three bytes per pixel in the order red, green, blue, which the 3 * x
    // indexing below relies on.
    QImage templ = templIn.convertToFormat(QImage::Format_RGB888);
    QImage out(templ.size(), QImage::Format_ARGB32);
    // Pixels that no layer claims, such as foreign land with foreignDraw off, keep this colour.
    out.fill(c.FSeaMono);
    auto sea = Gradient(c.seaGrad1, c.seaGrad2);
    auto japan = Gradient(c.japanGrad1, c.japanGrad2);
    auto foreign = Gradient(c.foreignGrad1, c.foreignGrad2);
    for (int y = 0; y < templ.height(); ++y) {
        const uchar* t = templ.constScanLine(y);
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < templ.width(); ++x) {
            int r = t[3 * x], g = t[3 * x + 1], b = t[3 * x + 2];
            // A full channel value takes the start of the gradient and weaker values move towards
            // its end: 255 gives entry 0, 1 gives entry 254. Zero means the layer is absent.
            if (b != 0)
                o[x] = c.seaMono ? c.FSeaMono : sea[size_t(255 - b)];
            if (g != 0)
                o[x] = c.japanMono ? c.FJapanMono : japan[size_t(255 - g)];
            if (c.foreignDraw && r != 0 && g == 0)
                o[x] = c.foreignMono ? c.FForeignMono : foreign[size_t(255 - r)];
            // Mixes the colour chosen above towards white. With r = 255 and kenkyoBlend 0.20, k is
            // 0.2, so a channel of 0 becomes 51 and one of 255 stays 255.
            if (c.kenkyoDraw && r != 0 && g != 0) {
                double k = r / 255.0 * c.kenkyoBlend;
                auto blend = [&](int v) { return int(std::lround(k * 255 + v * (1 - k))); };
                o[x] = qRgba(blend(qRed(o[x])), blend(qGreen(o[x])), blend(qBlue(o[x])), qAlpha(o[x]));
            }
        }
    }
    return out;
}

void WritePreviews(const QString& dir, const BaseMap& map, const std::vector<LabelRow>& labels,
                   const StationTable& stations)
{
    MapColours mono;
    RenderTemplate(map.templ, mono).save(dir + "/map-default.png");
    MapColours grad;
    grad.seaMono = grad.japanMono = grad.foreignMono = false;
    RenderTemplate(map.templ, grad).save(dir + "/map-gradient.png");

    // The normal view (preset Map0, zoom 1) as the 300 x 350 monitor shows it, with the stations
    // in a few scale colours (green near Tokyo, yellow in Tohoku, blue elsewhere).
    {
        QImage full = RenderTemplate(map.templ, mono);
        QPointF c = ProjectF(137.145599365234, 38.4361991882324);
        // Centres a 600 x 700 window on the projected point. The clamps keep its left edge in
        // 0..360 and its top in 0..270, so it reaches no further than 960 across and 970 down.
        QRect view(int(std::lround(std::clamp(c.x() - 300, 0.0, 360.0))), int(std::lround(std::clamp(c.y() - 350, 0.0, 270.0))),
                   600, 700);
        QImage shown = full.copy(view).scaled(300, 350, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter vp(&shown);
        for (const StationRow& s : stations.rows) {
            if (!s.enabled || s.suspended)
                continue;
            QPoint d = ProjectRounded(s.lon, s.lat);
            if (!view.contains(d))
                continue;
            // The window was shrunk to half size, so offsets inside it are halved too: 101 pixels
            // from the left edge lands on 50. The contains() test above keeps the offsets from
            // being negative.
            QPoint q((d.x() - view.left()) / 2, (d.y() - view.top()) / 2);
            double km = GreatCircleKm(QPointF(s.lon, s.lat), QPointF(139.69, 35.69));
            QColor col = km < 80 ? QColor(0x3F, 0xFA, 0x36) : (s.lat > 38 && s.lon > 139.5 && s.lat < 41 ? QColor(0xFF, 0xE0, 0x00) : QColor(0x00, 0x55, 0xEE));
            vp.fillRect(q.x() - 1, q.y() - 1, 3, 3, col);
        }
        vp.end();
        shown.save(dir + "/view-map0.png");
    }

    // Labels of a few typical sets of reacting areas, as the information layer draws them at
    // MapZoom 2 (one map pixel per layer pixel) over a 300 x 350 view centred on the set.
    {
        QImage full = RenderTemplate(map.templ, mono);
        // The numbers index the label list directly, so that list must reach index 50.
        const std::vector<std::pair<const char*, std::vector<int>>> sets = {
            {"kanto", {10, 11, 12, 13, 14, 15, 16, 50}},
            {"kinki", {26, 27, 28, 29, 30, 31, 32}},
            {"tohoku", {4, 5, 6, 7, 8, 9}},
            {"kyushu", {42, 43, 44, 45, 46, 47, 48}},
        };
        for (const auto& [name, areas] : sets) {
            QPoint c;
            for (int a : areas)
                c += labels[size_t(a)].anchor;
            c /= int(areas.size());
            // Shifts the view back inside the map when the set lies near an edge; this needs a map
            // of at least 300 x 350 pixels.
            QRect view(std::clamp(c.x() - 150, 0, MapWidth - 300), std::clamp(c.y() - 175, 0, MapHeight - 350), 300, 350);
            QImage shown = full.copy(view);
            QPainter lp(&shown);
            QFont f = lp.font();
            // A pixel size keeps the text height independent of the screen resolution setting.
            f.setPixelSize(13);
            lp.setFont(f);
            for (int a : areas) {
                const LabelRow& l = labels[size_t(a)];
                QPoint a0 = l.anchor - view.topLeft(), a1 = l.point - view.topLeft();
                QString text = l.name + ": 12.6gal";
                int w = lp.fontMetrics().horizontalAdvance(text) + 4, h = lp.fontMetrics().height();
                // The label point is a bottom corner of the box: the left one for align 2,
                // otherwise the right one. With the point at (100, 200), w = 80 and h = 16, the
                // box starts at (100, 184) or (20, 184).
                QRect box = l.align == 2 ? QRect(a1.x(), a1.y() - h, w, h) : QRect(a1.x() - w, a1.y() - h, w, h);
                // An anchor above the point meets the box at its top edge, otherwise at the
                // bottom, so the line does not have to cross the text.
                QPoint end = a0.y() < a1.y() ? QPoint(a1.x(), a1.y() - h) : a1;
                lp.setPen(Qt::white);
                lp.drawLine(a0, end);
                lp.fillRect(box, QColor(0xFF, 0xFF, 0xE0));
                lp.setPen(Qt::black);
                lp.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, text);
            }
            lp.end();
            shown.save(dir + "/labels-" + name + ".png");
        }
    }

    // Areas in distinct colours, anchors, label boxes (MapZoom 2 size) and stations.
    QImage areas(MapWidth, MapHeight, QImage::Format_ARGB32);
    for (int y = 0; y < MapHeight; ++y)
        for (int x = 0; x < MapWidth; ++x) {
            int a = map.At(x, y);
            // Multiplying by 137 spreads consecutive numbers around the colour wheel: 1, 2 and 3
            // get hues 137, 274 and 51. Zero means no area, and the foreign mask then decides
            // between grey and dark blue.
            QRgb c = a ? QColor::fromHsv((a * 137) % 360, 120, 230).rgb() : (map.foreign[size_t(y) * MapWidth + x] ? 0xFF808080 : 0xFF202040);
            areas.setPixel(x, y, c);
        }
    QPainter p(&areas);
    for (const StationRow& s : stations.rows) {
        if (!s.enabled)
            continue;
        // Suspended stations are drawn here as well, since only enabled is tested. Red marks those
        // with a trace position.
        QPoint d = ProjectRounded(s.lon, s.lat);
        p.fillRect(d.x(), d.y(), 1, 1, s.trace != 255 ? Qt::red : Qt::black);
    }
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    for (const LabelRow& l : labels) {
        QRect box = LabelBox(l);
        p.setPen(Qt::white);
        p.drawLine(l.anchor, box.contains(l.point) ? l.point : l.point);
        // Partly transparent, so the areas under a label remain visible.
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(Qt::black);
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, l.name + ": 12.6gal");
        p.fillRect(l.anchor.x() - 1, l.anchor.y() - 1, 3, 3, Qt::magenta);
    }
    p.end();
    areas.save(dir + "/areas-labels.png");

    // The monitor-image grid: every station in use at its scan pixel.
    QImage scan(352, 400, QImage::Format_ARGB32);
    scan.fill(0xFFFFFFFF);
    for (const StationRow& s : stations.rows)
        if (s.enabled)
            scan.setPixel(s.x + s.offsetX, s.y + s.offsetY, s.suspended ? 0xFFFF0000 : 0xFF0000C0);
    scan.save(dir + "/scan-pixels.png");
    std::printf("previews in %s\n", qPrintable(dir));
}

}  // namespace datagen
