/*
 * Checks loading of the travel-time table and its use in both directions: from a distance and
 * depth to P and S arrival times, and from elapsed seconds to P and S radii. Tests with measured
 * numbers need the real table and skip themselves when it is not found. The others build a linear
 * table in memory, where each expected value can be worked out by hand. A row holds one distance
 * with a P and an S time for each depth column.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "geo/geodesy.h"
#include "geo/sojihyo.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

namespace {
constexpr double RadToDeg = 180 / 3.14159265358979323846;

// The shipped table, or the staged copy of the data sets; empty when neither is present.
QString RealTablePath() {
  // A path starting with ":/" is looked up in the Qt resources compiled into the program, so the
  // embedded table takes precedence over the staged file.
  if (QFile::exists(":/SojihyoData")) return ":/SojihyoData";
  const QString staged = DataDir() + "/jma/SojihyoData.bin";
  return !DataDir().isEmpty() && QFile::exists(staged) ? staged : QString();
}

// Distances of the table: 0..50 every 2, 55..200 every 5, 210..2000 every 10.
std::vector<int> TableDistances() {
  // The three ranges give 26 + 30 + 180 = 236 rows, the size the real table is checked for.
  std::vector<int> d;
  for (int v = 0; v <= 50; v += 2) d.push_back(v);
  for (int v = 55; v <= 200; v += 5) d.push_back(v);
  for (int v = 210; v <= 2000; v += 10) d.push_back(v);
  return d;
}

// A table whose times are linear in distance, with each depth column offset by a whole number of
// seconds: P = d / 7 + column, S = d / 4 + 2 * column. The interpolation is exact on it.
TSojihyo LinearTable() {
  TSojihyo table;
  for (int d : TableDistances()) {
    SojihyoRow row;
    // At 300 km in column 1, P is 300 / 7 + 1 = 43.86 s and S is 300 / 4 + 2 = 77 s. The different
    // slopes and offsets make a mix-up of P and S, or of columns, show in the result.
    for (int k = 0; k < SojihyoDepthCount; ++k) {
      row.PTime[k] = float(d / 7.0 + k);
      row.STime[k] = float(d / 4.0 + 2 * k);
    }
    row.Distance = d;
    table.push_back(row);
  }
  return table;
}

// A point on the equator at the given epicentral distance east of (140, 0).
QPointF EastOnEquator(double km) { return {140 + km / EarthRadiusKm * RadToDeg, 0}; }

// Must return void, because ASSERT_TRUE leaves the function with a plain return. Such a failure
// ends only this helper, and the calling test goes on. The words are written little-endian
// whatever the host's byte order.
void WriteWords(const QString& path, const std::vector<qint32>& words) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (qint32 w : words) {
    uchar b[4];
    qToLittleEndian(w, b);
    f.write(reinterpret_cast<const char*>(b), 4);
  }
}
}  // namespace

TEST(SojihyoTest, LoadsTheShippedTable) {
  const QString path = RealTablePath();
  if (path.isEmpty()) GTEST_SKIP() << "no travel-time table";
  auto table = LoadSojihyo(path);
  ASSERT_EQ(table->size(), 236u);
  EXPECT_EQ(table->front().Distance, 0);
  EXPECT_FLOAT_EQ(table->front().PTime[1], 1.773f);
  EXPECT_FLOAT_EQ(table->front().PTime[2], 3.380f);
  EXPECT_FLOAT_EQ(table->front().STime[1], 3.007f);
  EXPECT_EQ(table->back().Distance, 2000);
  EXPECT_FLOAT_EQ(table->back().PTime[0], 252.705f);
  EXPECT_FLOAT_EQ(table->back().PTime[15], 241.784f);
  EXPECT_FLOAT_EQ(table->back().STime[0], 451.912f);
  EXPECT_FLOAT_EQ(table->back().STime[15], 434.190f);
  // Clearing also resets the caller's own pointer, which the next line relies on.
  ClearSojihyo(table);
  EXPECT_EQ(table, nullptr);
}

TEST(SojihyoTest, ATruncatedFileKeepsTheWholeRowsAndLogs) {
  QTemporaryDir dir;
  // A row is 33 words: 16 P times, 16 S times, both in milliseconds, then the distance in
  // kilometres. Word w of the second row is 2000 + w, so PTime[3] reads 2.003 s and STime[0], word
  // 16, reads 2.016 s. Its last word is the distance 2.
  std::vector<qint32> words;
  for (int row = 0; row < 2; ++row)
    for (int w = 0; w < 33; ++w) words.push_back(w == 32 ? row * 2 : (row + 1) * 1000 + w);
  words.push_back(1);  // a fragment of a third row
  WriteWords(dir.filePath("t.bin"), words);
  TLogCapture log;
  auto table = LoadSojihyo(dir.filePath("t.bin"));
  ASSERT_EQ(table->size(), 2u);
  EXPECT_FLOAT_EQ((*table)[1].PTime[3], 2.003f);
  EXPECT_FLOAT_EQ((*table)[1].STime[0], 2.016f);
  EXPECT_EQ((*table)[1].Distance, 2);
  ASSERT_EQ(log.Errors().size(), 1);
  EXPECT_TRUE(log.Errors()[0].startsWith("LoadSojihyo:"));
}

TEST(SojihyoTest, AMissingFileGivesAnEmptyTableThatNothingReadsBeyond) {
  TLogCapture log;
  auto table = LoadSojihyo("/nonexistent/SojihyoData.bin");
  EXPECT_TRUE(table->empty());
  EXPECT_EQ(log.Errors().size(), 1);
  float p = 0, s = 0;
  TDateTime pt, st;
  // With no rows to interpolate between, both directions must report failure instead of indexing
  // into the table.
  EXPECT_FALSE(EEWLocationToSec({139.7, 35.7}, *table, {139.0, 35.0}, TDateTime(), 10, p, s, pt, st));
  EXPECT_FALSE(EEWSecToDistance(*table, 20, 10, p, s));
}

TEST(SojihyoTest, ArrivalsOfTheCheckPair) {
  const QString path = RealTablePath();
  if (path.isEmpty()) GTEST_SKIP() << "no travel-time table";
  auto table = LoadSojihyo(path);
  const TDateTime origin = TDateTime::Encode(2024, 1, 1, 16, 10, 0);
  float p = 0, s = 0;
  TDateTime pTime, sTime;
  // Opened after the table is loaded, so the four lines counted below come from the arrival
  // calculation alone.
  TLogCapture log(true);
  ASSERT_TRUE(EEWLocationToSec({139.7, 35.7}, *table, {139.0, 35.0}, origin, 10, p, s, pTime, sTime));
  EXPECT_NEAR(log.DebugValue("震央距離: "), 100.39, 0.005);
  EXPECT_NEAR(p, 17.10, 0.005);
  EXPECT_NEAR(s, 29.16, 0.005);
  // Arrival times are the origin plus the travel time rounded to whole milliseconds.
  EXPECT_EQ(pTime, origin + std::chrono::milliseconds(std::lround(p * 1000)));
  EXPECT_EQ(sTime, origin + std::chrono::milliseconds(std::lround(s * 1000)));
  const QStringList lines = log.DebugLines();
  ASSERT_EQ(lines.size(), 4);
  // Positions are logged in radians as longitude / geocentric latitude: 139 degrees is 2.4260,
  // while 35 degrees gives 0.6077 and not the geodetic 0.6109.
  EXPECT_EQ(lines[0], "震源位置: 2.4260 / 0.6077");
  EXPECT_TRUE(lines[1].startsWith("観測点位置: 2.4382 / "));
  EXPECT_TRUE(lines[2].startsWith("震央距離-Delta1: 0.0158"));
}

TEST(SojihyoTest, TheHomePointComesFromTheUserLocation) {
  const TUserLocation old = UserLocation();
  SetUserLocation({{139.7, 35.7}, 1.5f});
  const TSojihyo table = LinearTable();
  float p = 0, s = 0;
  TDateTime pt, st;
  ASSERT_TRUE(EEWLocationToSec(table, {139.0, 35.0}, TDateTime(), 10, p, s, pt, st));
  // A depth of 10 km selects column 1, hence the added second.
  EXPECT_NEAR(p, 100.388 / 7 + 1, 0.001);
  SetUserLocation(old);
}

TEST(SojihyoTest, DepthPicksTheColumnWithoutInterpolation) {
  const TSojihyo table = LinearTable();
  const double r = 300;
  struct Case {
    int depth;
    bool ok;
    int column;
  };
  // The column is the depth divided by 10 and rounded down, so 15 km uses column 1 unchanged. 151
  // would also round down to column 15 but is refused, so the limit applies to the depth itself.
  const Case cases[] = {{0, true, 0}, {9, true, 0}, {15, true, 1}, {150, true, 15}, {151, false, 0}, {400, false, 0}};
  for (const Case& c : cases) {
    float p = 0, s = 0;
    // Distinct starting values show whether a refused call wrote to the times. It sets the seconds
    // to -1 and leaves both times alone.
    TDateTime pt = TDateTime::FromMs(1), st = TDateTime::FromMs(2);
    const bool ok = EEWLocationToSec({140, 0}, table, EastOnEquator(r), TDateTime::FromMs(1000), c.depth, p, s, pt, st);
    EXPECT_EQ(ok, c.ok) << c.depth;
    if (c.ok) {
      EXPECT_NEAR(p, r / 7 + c.column, 1e-3) << c.depth;
      EXPECT_NEAR(s, r / 4 + 2 * c.column, 1e-3) << c.depth;
    } else {
      EXPECT_EQ(p, -1) << c.depth;
      EXPECT_EQ(s, -1) << c.depth;
      EXPECT_EQ(pt, TDateTime::FromMs(1)) << "untouched";
      EXPECT_EQ(st, TDateTime::FromMs(2)) << "untouched";
    }
  }
}

TEST(SojihyoTest, DistanceLimitIs1970Km) {
  const TSojihyo table = LinearTable();
  // The farthest point whose computed distance does not exceed 1970 km.
  QPointF at1970 = EastOnEquator(1970);
  while (EpicentralDistance(at1970, {140, 0}) > 1970) at1970.rx() = std::nextafter(at1970.x(), 0.0);
  // Converting kilometres to degrees and back can land just above the limit, so the loop above
  // steps to neighbouring doubles. This confirms that it moved by no more than rounding error.
  ASSERT_NEAR(EpicentralDistance(at1970, {140, 0}), 1970, 1e-9);
  float p = 0, s = 0;
  TDateTime pt, st;
  ASSERT_TRUE(EEWLocationToSec({140, 0}, table, at1970, TDateTime(), 0, p, s, pt, st));
  EXPECT_NEAR(p, 1970 / 7.0, 1e-3);
  EXPECT_NEAR(s, 1970 / 4.0, 1e-3);
  // The table reaches 2000 km, yet a point just past 1970 km is already refused.
  EXPECT_FALSE(EEWLocationToSec({140, 0}, table, EastOnEquator(1970.5), TDateTime(), 0, p, s, pt, st));
  EXPECT_EQ(p, -1);
}

TEST(SojihyoTest, ZeroTravelTimeLeavesTheArrivalTimes) {
  const TSojihyo table = LinearTable();
  float p = 0, s = 0;
  TDateTime pt = TDateTime::FromMs(5), st = TDateTime::FromMs(6);
  ASSERT_TRUE(EEWLocationToSec({140, 0}, table, {140, 0}, TDateTime::FromMs(1000), 0, p, s, pt, st));
  EXPECT_EQ(p, 0);
  // A wave that needs no time does not get the origin time of 1000 ms; the previous value stays.
  EXPECT_EQ(pt, TDateTime::FromMs(5));
}

TEST(SojihyoTest, RadiiOfTheExample) {
  const QString path = RealTablePath();
  if (path.isEmpty()) GTEST_SKIP() << "no travel-time table";
  auto table = LoadSojihyo(path);
  float p = 0, s = 0;
  ASSERT_TRUE(EEWSecToDistance(*table, 20, 10, p, s));
  EXPECT_NEAR(p, 118.7, 0.05);
  EXPECT_NEAR(s, 67.6, 0.05);
}

TEST(SojihyoTest, RadiiInvertTheTravelTimes) {
  const TSojihyo table = LinearTable();
  struct Case {
    float t;
    int depth;
    double p, s;
    bool ok;
  };
  // Each radius solves the table's formula for distance. At 20 s and 10 km depth, P is (20 - 1) *
  // 7 = 133 km and S is (20 - 2) * 4 = 72 km. The 3.5 km case falls between the rows for 2 and 4
  // km, so it also exercises the interpolation.
  const Case cases[] = {
      {20, 10, (20 - 1) * 7.0, (20 - 2) * 4.0, true},
      {100, 150, (100 - 15) * 7.0, (100 - 30) * 4.0, true},
      {0.5f, 0, 3.5, 2.0, true},
      {0, 0, 0, 0, false},  // nothing has left the focus yet
      {20, 151, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Starting from -1 proves that a failed call writes the zeros itself.
    float p = -1, s = -1;
    EXPECT_EQ(EEWSecToDistance(table, c.t, c.depth, p, s), c.ok) << c.t << " " << c.depth;
    EXPECT_NEAR(p, c.p, 1e-2) << c.t << " " << c.depth;
    EXPECT_NEAR(s, c.s, 1e-2) << c.t << " " << c.depth;
  }
}

TEST(SojihyoTest, NoRadiusBeyondTheLastRow) {
  const TSojihyo table = LinearTable();
  float p = -1, s = -1;
  // P has left the table (2000 / 7 s), S has not (2000 / 4 s).
  EXPECT_FALSE(EEWSecToDistance(table, 300, 0, p, s));
  // P passes 2000 km after 285.7 s and gets radius 0, while S still gets 300 * 4 = 1200 km. A
  // false result can therefore come with one usable radius.
  EXPECT_EQ(p, 0);
  EXPECT_NEAR(s, 1200, 1e-2);
}
