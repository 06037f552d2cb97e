#pragma once
// Which map preset suits a point: a grid of one-degree cells over longitude 122..148 and
// latitude 24..45, each naming the preset of its region.

#include <QPointF>
#include <QString>
#include <array>

struct TMapPosCell {
  int Longitude = 0, Latitude = 0;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;  // the cell's rectangle on the base map
  int Region = 0;                      // preset index; 14 = no preset applies
};

class TMapPosData {
 public:
  static constexpr int LonCells = 27;
  static constexpr int LatCells = 22;
  static constexpr int FirstLon = 122;
  static constexpr int FirstLat = 24;
  static constexpr int NoRegion = 14;

  explicit TMapPosData(const QString& path = QStringLiteral(":/MapPos"));

  // Line i * 27 + j of the table fills cell (j, i) when it has seven integer fields.
  void ReadData(const QString& path);
  // Centres of the presets Map0 (whole country) and Map1 (western Japan), for points just
  // outside the grid.
  void SetPresetCenters(QPointF map0, QPointF map1);
  // The preset index for a point (X = longitude, Y = latitude).
  int GetMapPos(QPointF lonLat) const;

  const TMapPosCell& Cell(int lonIndex, int latIndex) const { return PosData[latIndex][lonIndex]; }

  std::array<std::array<TMapPosCell, LonCells>, LatCells> PosData{};

 private:
  QPointF FMap0Center{137.145599365234, 38.4361991882324};
  QPointF FMap1Center{132.060791015625, 32.7824630737305};
};
