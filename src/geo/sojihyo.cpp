/*
 * Loads the travel-time table and answers two opposite questions from it: how long P and S waves
 * take to reach a point, and how far they have spread after a given time. Both pick one depth
 * column, find a row with FirstRowAtLeast and run Lagrange3 over three neighbouring rows, with
 * distance as the input in one case and time in the other. The caller passes the table in, and its
 * length is checked on use because LoadSojihyo can return it short or empty.
 */
#include "geo/sojihyo.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <exception>

#include "geo/geodesy.h"
#include "common/globals.h"
#include "common/log.h"

namespace {
constexpr int WordsPerRow = 33;
constexpr qint64 BytesPerRow = WordsPerRow * 4;

// Three-point Lagrange interpolation through (x[i], y[i]) evaluated at v.
double Lagrange3(const double (&x)[3], const double (&y)[3], double v) {
  // Two equal x values divide by zero; the callers catch the resulting infinity or NaN with
  // isfinite.
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    double term = y[i];
    for (int j = 0; j < 3; ++j)
      if (j != i) term *= (v - x[j]) / (x[i] - x[j]);
    sum += term;
  }
  return sum;
}

// The first row at or above value in the given column, or -1.
template <typename Key>
int FirstRowAtLeast(const TSojihyo& table, double value, Key key) {
  // A NaN value compares false with each row and so also ends in -1.
  for (int r = 0; r < int(table.size()); ++r)
    if (key(table[r]) >= value) return r;
  return -1;
}
}  // namespace

std::unique_ptr<TSojihyo> LoadSojihyo(const QString& path) {
  auto table = std::make_unique<TSojihyo>();
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + path.toStdString());
    // This count only sizes the reserve. The loop reads to the end of the file, so a partial last
    // row raises the error after the full rows are stored.
    const qint64 rows = file.size() / BytesPerRow;
    table->reserve(size_t(rows));
    while (file.pos() < file.size()) {
      const QByteArray bytes = file.read(BytesPerRow);
      if (bytes.size() != BytesPerRow) throw std::runtime_error("short row");
      const auto* word = reinterpret_cast<const uchar*>(bytes.constData());
      SojihyoRow row;
      for (int k = 0; k < SojihyoDepthCount; ++k) {
        // Words k and k + 16 are the P and S times for the same depth; 12345 ms becomes 12.345 s.
        row.PTime[k] = float(qFromLittleEndian<qint32>(word + 4 * k) / 1000.0);
        row.STime[k] = float(qFromLittleEndian<qint32>(word + 4 * (k + SojihyoDepthCount)) / 1000.0);
      }
      row.Distance = qFromLittleEndian<qint32>(word + 4 * 32);
      table->push_back(row);
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("LoadSojihyo"), QString::fromStdString(e.what()));
  }
  return table;
}

void ClearSojihyo(std::unique_ptr<TSojihyo>& table) { table.reset(); }

double EpicentralDistance(QPointF epicentre, QPointF point, double* delta) {
  const auto e = UnitVector(epicentre);
  const auto u = UnitVector(point);
  const double dx = e[0] - u[0], dy = e[1] - u[1], dz = e[2] - u[2];
  const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Turns the chord on the unit sphere into the central angle. Rounding can push chord / 2 just
  // over 1 for opposite points, where asin would give NaN.
  const double angle = 2 * std::asin(std::min(1.0, chord / 2));
  if (delta) *delta = angle;
  return angle * EarthRadiusKm;
}

bool EEWLocationToSec(const TSojihyo& table, QPointF epicentre, TDateTime occurTime, int depth, float& pSec,
                      float& sSec, TDateTime& pTime, TDateTime& sTime) {
  return EEWLocationToSec(UserLocation().Point, table, epicentre, occurTime, depth, pSec, sSec, pTime, sTime);
}

bool EEWLocationToSec(QPointF home, const TSojihyo& table, QPointF epicentre, TDateTime occurTime, int depth,
                      float& pSec, float& sSec, TDateTime& pTime, TDateTime& sTime) {
  pSec = -1;
  sSec = -1;
  double delta = 0;
  const double r = EpicentralDistance(epicentre, home, &delta);
  if (DebugMode) {
    WriteDebug(QStringLiteral("震源位置: ") + RadianText(epicentre));
    WriteDebug(QStringLiteral("観測点位置: ") + RadianText(home));
    WriteDebug(QStringLiteral("震央距離-Delta1: ") + QString::asprintf("%.4f", delta));
    WriteDebug(QStringLiteral("震央距離: ") + QString::asprintf("%.4f", r));
  }
  // The distance test is written as a negation so that NaN is refused as well.
  if (depth > SojihyoMaxDepth || !(r <= SojihyoMaxDistance)) return false;
  if (depth < 0) {
    WriteLog(ltError, QStringLiteral("EEWLocationToSec"), QStringLiteral("negative depth"));
    return false;
  }
  // Integer division rounds down to a tabulated depth without interpolating: 25 km uses column 2,
  // the one for 20 km.
  const int k = depth / 10;
  const int b = FirstRowAtLeast(table, r, [](const SojihyoRow& row) { return double(row.Distance); });
  // The window is rows b, b + 1 and b + 2, so two rows have to follow the first match.
  if (b < 0 || b + 2 >= int(table.size())) {
    WriteLog(ltError, QStringLiteral("EEWLocationToSec"), QStringLiteral("travel-time table too short"));
    return false;
  }
  double dist[3], pt[3], st[3];
  for (int i = 0; i < 3; ++i) {
    dist[i] = table[b + i].Distance;
    pt[i] = table[b + i].PTime[k];
    st[i] = table[b + i].STime[k];
  }
  pSec = float(Lagrange3(dist, pt, r));
  sSec = float(Lagrange3(dist, st, r));
  if (!std::isfinite(pSec) || !std::isfinite(sSec)) {
    WriteLog(ltError, QStringLiteral("EEWLocationToSec"), QStringLiteral("travel-time table is not monotonic"));
    pSec = sSec = -1;
    return false;
  }
  if (pSec != 0) pTime = occurTime + std::chrono::milliseconds(std::llround(double(pSec) * 1000));
  if (sSec != 0) sTime = occurTime + std::chrono::milliseconds(std::llround(double(sSec) * 1000));
  return true;
}

bool EEWSecToDistance(const TSojihyo& table, float t, int depth, float& pDist, float& sDist) {
  pDist = 0;
  sDist = 0;
  if (depth > SojihyoMaxDepth) return false;
  const int rows = int(table.size());
  if (depth < 0 || rows < 3 || !std::isfinite(t)) {
    WriteLog(ltError, QStringLiteral("EEWSecToDistance"), QStringLiteral("invalid depth, time or table"));
    return false;
  }
  const int k = depth / 10;
  auto radius = [&](bool sWave) {
    // Time is the search key here, so the chosen column is expected to grow from row to row.
    auto time = [&](const SojihyoRow& row) { return double(sWave ? row.STime[k] : row.PTime[k]); };
    const int first = FirstRowAtLeast(table, t, time);
    if (first < 0) return 0.0f;  // later than the last row: no meaningful radius
    // Not yet at the surface above the focus: extrapolating the first rows gives nonsense.
    if (first == 0) return 0.0f;
    // Near the end of the table the window moves back to stay inside: with 100 rows and first = 99
    // it covers rows 97 to 99. The rows < 3 test above keeps b from going negative.
    const int b = std::min(first, rows - 3);
    double x[3], dist[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = time(table[b + i]);
      dist[i] = table[b + i].Distance;
    }
    const double d = Lagrange3(x, dist, t);
    return std::isfinite(d) ? float(d) : 0.0f;
  };
  pDist = radius(false);
  sDist = radius(true);
  // A false result can still come with a positive pDist, when P has surfaced and S has not.
  return pDist > 0 && sDist > 0;
}
