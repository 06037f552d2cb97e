#pragma once
// The whole pipeline from the data folder to the tables, shared by the tool and its tests.

#include <QString>
#include <QStringList>
#include <vector>

#include "basemap.h"
#include "geometry.h"
#include "stations.h"

namespace datagen {

struct Generated {
    std::vector<TopoFeature> jmaAreas;
    BaseMap map;  // template painted, station pixels kept on land
    std::vector<PrefRow> prefs;
    std::vector<LabelRow> labels;
    StationTable stations;  // current monitor layout
};

Generated Generate(const QString& dataDir, QStringList& notes);

}  // namespace datagen
