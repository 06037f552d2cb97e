#pragma once
// Pictures for judging the generated tables by eye (not shipped).

#include <QImage>
#include <QRgb>
#include <QString>
#include <vector>

#include "basemap.h"
#include "stations.h"

namespace datagen {

struct MapColours {
    bool seaMono = true;
    QRgb FSeaMono = 0xFF3070FF, seaGrad1 = 0xFF3838FB, seaGrad2 = 0xFF000000;
    bool japanMono = true;
    QRgb FJapanMono = 0xFF0000FF, japanGrad1 = 0xFF7FFD47, japanGrad2 = 0xFF6F3B05;
    bool foreignDraw = true, foreignMono = true;
    QRgb FForeignMono = 0xFF2B56FF, foreignGrad1 = 0xFFBDBDBD, foreignGrad2 = 0xFF000000;
    bool kenkyoDraw = true;
    double kenkyoBlend = 0.20;
};

// The base map painted from the template the way the map layer paints it.
QImage RenderTemplate(const QImage& templ, const MapColours& c);

void WritePreviews(const QString& dir, const BaseMap& map, const std::vector<LabelRow>& labels,
                   const StationTable& stations);

}  // namespace datagen
