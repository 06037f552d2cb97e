#pragma once
// Code tables from JMA (areas, epicentres), the travel-time table, the map-preset grid and the
// helper's address tables.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "basemap.h"

namespace datagen {

// "code,name" of the earthquake-information areas, by code.
QStringList AreaNameLines(const QString& dataDir);
// "code,name" of the epicentre regions in JMA order, codes without leading zeros.
QStringList EpicenterLines(const QString& dataDir);
// 236 rows of 33 little-endian int32: P ms for depths 0..150 step 10, S ms, distance km.
QByteArray SojihyoData(const QString& dataDir, QStringList& notes);

struct MapPreset {
    double lon, lat, zoom;
};
// The MapPosEx defaults Map0..Map13.
const std::vector<MapPreset>& MapPresets();
// 594 lines "lon,lat,x0,y0,x1,y1,region".
QStringList MapPosLines(const BaseMap& map, QStringList& notes);

// The helper's address table: every municipality of JMA's area sheet with its area code, wards
// as their designated city, towns grouped by district when the district lies in one area.
QStringList HelperAreaNameLines(const QString& dataDir);
// Helper tables, Shift-JIS with CR LF: AreaName (address -> area code) and AreaCode.
QByteArray HelperAreaName(const QString& dataDir, QStringList& notes);
QByteArray HelperAreaCode(const QString& dataDir);
// Helper table, UTF-8: "muni5,prefecture,municipality,areacode,oaza prefixes" for the municipality
// codes of GSI's reverse geocoder; the prefixes ("/"-separated) pick the second row of a
// municipality split between two areas.
QByteArray HelperCityCode(const QString& dataDir, QStringList& notes);

}  // namespace datagen
