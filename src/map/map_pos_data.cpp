/*
 * Loads the grid from a text table at construction and answers lookups from memory; points just
 * outside the grid fall back to the nearer of two preset centres.
 */
#include "map/map_pos_data.h"

#include <cmath>

#include "geo/geodesy.h"
#include "common/log.h"
#include "geo/tables.h"

TMapPosData::TMapPosData(const QString& path) { ReadData(path); }

void TMapPosData::ReadData(const QString& path) {
  const QStringList lines = ReadTextLines(path);
  if (lines.isEmpty()) {
    WriteLog(ltError, QStringLiteral("TMapPos.ReadData"), QStringLiteral("cannot read ") + path);
    return;
  }
  for (int i = 0; i < LatCells; ++i) {
    for (int j = 0; j < LonCells; ++j) {
      const int n = i * LonCells + j;
      if (n >= lines.size()) return;
      const QStringList fields = lines[n].split(QLatin1Char(','));
      // A line with another field count is skipped and its cell stays as it was, zero on the first
      // load, which means preset 0.
      if (fields.size() != 7) continue;
      int v[7];
      for (int f = 0; f < 7; ++f) {
        bool ok = false;
        v[f] = fields[f].trimmed().toInt(&ok);
        if (!ok) {
          // The cells from here on stay zero.
          WriteLog(ltError, QStringLiteral("TMapPos.ReadData"),
                   QStringLiteral("line %1: '%2' is not an integer").arg(n + 1).arg(fields[f]));
          return;
        }
      }
      PosData[i][j] = TMapPosCell{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    }
  }
}

void TMapPosData::SetPresetCenters(QPointF map0, QPointF map1) {
  FMap0Center = map0;
  FMap1Center = map1;
}

int TMapPosData::GetMapPos(QPointF lonLat) const {
  const double lon = lonLat.x(), lat = lonLat.y();
  // The bounds keep both indices in range: longitude 135.5, latitude 34.7 reads Cell(13, 10). The
  // result can be NoRegion.
  if (lon >= 122 && lon < 149 && lat >= 24 && lat < 46)
    return Cell(int(std::trunc(lon)) - FirstLon, int(std::trunc(lat)) - FirstLat).Region;
  // Equal distances give 0, as does a point beyond this wider box.
  if (lon >= 120 && lon < 155 && lat >= 20 && lat < 50)
    return GetHubenyDistance(lonLat, FMap0Center) > GetHubenyDistance(lonLat, FMap1Center) ? 1 : 0;
  return 0;
}
