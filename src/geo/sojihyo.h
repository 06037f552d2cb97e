#pragma once
// The travel-time table (JMA2001 for focal depths 0..150 km) and the wave arrivals and wave-front
// radii computed from it.

#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "common/date_time.h"

constexpr int SojihyoDepthCount = 16;  // depths 0, 10, ... 150 km
constexpr int SojihyoMaxDepth = 150;
constexpr double SojihyoMaxDistance = 1970;  // keeps the three interpolation rows inside the table

struct SojihyoRow {
  std::array<float, SojihyoDepthCount> PTime{};  // seconds
  std::array<float, SojihyoDepthCount> STime{};  // seconds
  int Distance = 0;                              // km
};
using TSojihyo = std::vector<SojihyoRow>;

// Reads the table: rows of 33 little-endian int32 (P ms x 16, S ms x 16, distance km). A read
// failure keeps the rows read so far and logs "LoadSojihyo"; a missing file gives an empty table.
std::unique_ptr<TSojihyo> LoadSojihyo(const QString& path = QStringLiteral(":/SojihyoData"));
void ClearSojihyo(std::unique_ptr<TSojihyo>& table);

// Epicentral distance (km) between the epicentre and a point, on the sphere with geocentric
// latitudes; delta receives the angle in radians.
double EpicentralDistance(QPointF epicentre, QPointF point, double* delta = nullptr);

// P and S travel times from the epicentre to the user's home for a focal depth; PTime/STime get
// the arrival date-times when the travel time is not zero. False (PSec = SSec = -1, times
// untouched) beyond 150 km depth or 1970 km distance.
bool EEWLocationToSec(const TSojihyo& table, QPointF epicentre, TDateTime occurTime, int depth, float& pSec,
                      float& sSec, TDateTime& pTime, TDateTime& sTime);
// The same for an explicit home point.
bool EEWLocationToSec(QPointF home, const TSojihyo& table, QPointF epicentre, TDateTime occurTime, int depth,
                      float& pSec, float& sSec, TDateTime& pTime, TDateTime& sTime);

// Radii (km) of the P and S wave fronts t seconds after origin, each 0 while that front has not
// reached the surface or has left the table; true when both are positive.
bool EEWSecToDistance(const TSojihyo& table, float t, int depth, float& pDist, float& sDist);
