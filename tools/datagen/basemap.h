#pragma once
// The 51 prefecture areas on the base-map grid: the label raster built from the municipality
// polygons, the colour-coded template, the masks and the area labels.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "geometry.h"

namespace datagen {

constexpr int PrefAreaCount = 51;

struct PrefAreaDef {
    const char* name;   // PREFDATA name (the MonitorPref caption)
    const char* label;  // PREFLABEL name
    double lat, lon;    // representative point: the prefectural office or the block's main city
    int region;         // PREFDATA Area: 0 Hokkaido, 1 Tohoku, 2 Kanto, 3 Chubu, 4 Kinki, 5 Chugoku,
                        // 6 Shikoku, 7 Kyushu and Okinawa
};
const PrefAreaDef& PrefArea(int index);
// The prefecture (as written in addresses) that an area index belongs to: 北海道 for 0..3,
// 東京都 for 15 and 50.
QString PrefectureOfArea(int index);

// PrefIndex of a JMA earthquake-information area code, -1 when unknown.
int PrefIndexOfAreaCode(int code);

struct BaseMap {
    std::vector<uint8_t> label;  // 0 = not Japan, else area index + 1
    std::vector<bool> foreign;
    QImage templ;                // MAPDATAPNG, RGB888
    std::vector<float> distToJapan;
    int islandPixels = 0;        // polygons too small for a pixel centre, kept as one pixel
    int takeshimaPixels = 0;

    int At(int x, int y) const { return label[static_cast<size_t>(y) * MapWidth + x]; }
    bool IsJapan(int x, int y) const { return At(x, y) != 0; }
};

// The label raster (Japan by area, foreign land); the template is painted afterwards.
BaseMap BuildBaseMap(const QString& dataDir);
// Coastal stations whose map pixel fell into the sea make that pixel land of their area, when
// their area's land is within 2 pixels. Returns the number of pixels added.
int KeepStationsOnLand(BaseMap& map, const std::vector<std::pair<QPoint, int>>& stations, QStringList& notes);
// Shades, borders and the distance to Japan, from the label raster.
void PaintTemplate(BaseMap& map);

// One MASKDATA line per area.
QStringList MaskDataLines(const BaseMap& map);

struct PrefRow {
    int code = 0;
    int region = 0;
    QString name;
    double lat = 0, lon = 0;
};
struct LabelRow {
    QString name;
    QPoint anchor, point;
    int align = 1;
};

// PREFDATA rows; `jmaAreas` gives the area code of the representative point.
std::vector<PrefRow> BuildPrefData(const std::vector<TopoFeature>& jmaAreas, const BaseMap& map, QStringList& notes);
std::vector<LabelRow> BuildPrefLabels(const BaseMap& map, QStringList& notes);

QStringList PrefDataLines(const std::vector<PrefRow>& rows);
QStringList PrefLabelLines(const std::vector<LabelRow>& rows);

// Label box at MapZoom 2 (one map pixel per layer pixel): w x h with its lower-right corner at
// the label point, or its lower-left corner when Align is 2.
QRect LabelBox(const LabelRow& row);

}  // namespace datagen
