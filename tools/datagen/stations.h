#pragma once
// The station table (SPOTLIST) from the observation-point data sets.

#include <QString>
#include <QStringList>
#include <vector>

#include "basemap.h"
#include "geometry.h"

namespace datagen {

enum class StationLayout {
    Current,  // ingen084 observation points: centre pixel and scan offset
    Y2022,    // the January 2022 snapshot: merged scan pixel only
};

struct StationRow {
    bool enabled = false;
    bool suspended = false;
    QString kind;       // Knet, Kiknet
    QString code;
    QString name;
    QString nameAlpha;
    int areaCode = 0;
    QString areaMatch;  // inside, nearest, nearest-in-prefecture, fixed
    QString prefecture; // caption
    int prefCode = 0;
    int prefIndex = -1;
    double lat = 0, lon = 0;
    QString elevation;  // metres, empty when unknown
    QString depth;      // metres, 0 for K-NET
    int x = 0, y = 0, offsetX = 0, offsetY = 0;
    int trace = 255;
};

struct StationTable {
    QString caption;  // "SpotData version 6 (date)"
    std::vector<StationRow> rows;
};

StationTable BuildStationTable(const QString& dataDir, StationLayout layout,
                               const std::vector<TopoFeature>& jmaAreas,
                               const std::vector<PrefRow>& prefs, QStringList& notes);
QStringList SpotListLines(const StationTable& table);

}  // namespace datagen
