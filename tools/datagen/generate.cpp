/*
 * Runs the steps in dependency order: area features and label raster, then prefecture rows, then
 * the station table that needs those rows, and finally the labels. The one BaseMap in the result
 * is changed in place between steps.
 */
#include "generate.h"

#include <QDir>

namespace datagen {

Generated Generate(const QString& dataDir, QStringList& notes)
{
    Generated g;
    g.jmaAreas = ReadGeoJson(QDir(dataDir).filePath("geo/AreaForecastLocalE_GIS_20240520_01.geojson"));
    g.map = BuildBaseMap(dataDir);
    notes << QStringLiteral("MapData: %1 island pixels kept, Takeshima pixels added %2")
                 .arg(g.map.islandPixels).arg(g.map.takeshimaPixels);
    g.prefs = BuildPrefData(g.jmaAreas, g.map, notes);
    g.stations = BuildStationTable(dataDir, StationLayout::Current, g.jmaAreas, g.prefs, notes);

    // A coastal station is drawn, veiled and counted on its own area's land.
    std::vector<std::pair<QPoint, int>> points;
    for (const StationRow& r : g.stations.rows)
        if (r.enabled)
            points.emplace_back(ProjectRounded(r.lon, r.lat), r.prefIndex);
    int added = KeepStationsOnLand(g.map, points, notes);
    notes << QStringLiteral("MapData: %1 coastal station pixels made land of their area").arg(added);
    // Painting waits for the added coastal pixels, because the borders and the distance to Japan
    // are derived from the label raster.
    PaintTemplate(g.map);
    g.labels = BuildPrefLabels(g.map, notes);
    return g;
}

}  // namespace datagen
