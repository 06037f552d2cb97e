/*
 * Builds an artificial table of 27 by 22 one-degree cells, loads it through TMapPosData and checks
 * the stored cells, the region found for a point, and the choice between the two presets outside
 * the grid. Variants spoil a single line or name a missing file, to show which cells stay filled
 * and what is logged. The last test checks the embedded table instead and is skipped when that
 * resource is absent.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "geo/geodesy.h"
#include "support/log_capture.h"
#include "map/map_pos_data.h"

namespace {
// Cell (lon, lat) gets region (lon + lat) % 15, so every cell tells where it was read from.
int RegionOf(int lon, int lat) { return (lon + lat) % 15; }

// Longitude runs fastest, so line n fills cell (n % 27, n / 27). The stream is declared after the
// file and therefore destroyed first, which flushes its text before the file closes; the table is
// complete once the caller has the path.
QString WriteTable(const QTemporaryDir& dir, const std::function<QString(int, int, int)>& line) {
  const QString path = dir.filePath("MapPos.csv");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QTextStream out(&f);
  int n = 0;
  for (int lat = 24; lat <= 45; ++lat)
    for (int lon = 122; lon <= 148; ++lon) out << line(n++, lon, lat) << "\r\n";
  return path;
}

QString GoodLine(int, int lon, int lat) {
  return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
      .arg(lon).arg(lat).arg(lon - 100).arg(lat + 100).arg(lon - 99).arg(lat + 101).arg(RegionOf(lon, lat));
}
}  // namespace

TEST(MapPosDataTest, ReadsEveryCell) {
  QTemporaryDir dir;
  TMapPosData data(WriteTable(dir, GoodLine));
  const TMapPosCell& c = data.Cell(139 - 122, 35 - 24);
  EXPECT_EQ(c.Longitude, 139);
  EXPECT_EQ(c.Latitude, 35);
  EXPECT_EQ(c.X0, 39);
  EXPECT_EQ(c.Y1, 136);
  EXPECT_EQ(c.Region, RegionOf(139, 35));
  EXPECT_EQ(data.Cell(26, 21).Longitude, 148);
  EXPECT_EQ(data.Cell(26, 21).Latitude, 45);
}

TEST(MapPosDataTest, RegionLookup) {
  QTemporaryDir dir;
  TMapPosData data(WriteTable(dir, GoodLine));
  struct Case {
    double lon, lat;
    int region;
  };
  // Inside the grid the fraction is dropped: (139.7, 35.7) reads cell (139, 35), whose region is
  // 174 % 15 = 9. The upper corner still belongs to the last cell at 148.999, but no longer at
  // 149.
  const Case cases[] = {
      {139.7, 35.7, RegionOf(139, 35)},
      {122.0, 24.0, RegionOf(122, 24)},
      {148.999, 45.999, RegionOf(148, 45)},
      {127.68, 26.21, RegionOf(127, 26)},
      {150.0, 30.0, 0},   // outside the grid, nearer Map0's centre
      {125.0, 21.0, 1},   // outside the grid, nearer Map1's centre
      {121.5, 30.0, 1},
      {149.0, 44.0, 0},   // the grid ends before 149
      {160.0, 30.0, 0},   // outside everything
      {100.0, 35.0, 0},
      {140.0, 55.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(data.GetMapPos({c.lon, c.lat}), c.region) << c.lon << " " << c.lat;
}

TEST(MapPosDataTest, OutsideTheGridTheNearerPresetCentreDecides) {
  QTemporaryDir dir;
  TMapPosData data(WriteTable(dir, GoodLine));
  const QPointF p(150.0, 30.0);
  // Map0 lies 1.0 degree from the point and Map1 0.5, so Map1 wins; the next pair turns this round
  // with 0.5 against 1.0.
  data.SetPresetCenters({150.0, 31.0}, {150.0, 29.5});
  EXPECT_EQ(data.GetMapPos(p), 1);
  data.SetPresetCenters({150.0, 30.5}, {150.0, 29.0});
  EXPECT_EQ(data.GetMapPos(p), 0);
  data.SetPresetCenters({149.5, 30.0}, {150.5, 30.0});
  EXPECT_EQ(data.GetMapPos(p), 0) << "equal distances keep Map0";
}

TEST(MapPosDataTest, ALineWithAnotherFieldCountLeavesItsCellEmpty) {
  QTemporaryDir dir;
  TMapPosData data(WriteTable(dir, [](int n, int lon, int lat) {
    return n == 5 ? QStringLiteral("127,24,1,2,3,4") : GoodLine(n, lon, lat);
  }));
  EXPECT_EQ(data.Cell(5, 0).Longitude, 0);
  EXPECT_EQ(data.Cell(6, 0).Longitude, 128) << "the next lines are read";
}

TEST(MapPosDataTest, ABrokenNumberStopsReadingAndIsLogged) {
  QTemporaryDir dir;
  TLogCapture log;
  TMapPosData data(WriteTable(dir, [](int n, int lon, int lat) {
    return n == 30 ? QStringLiteral("125,25,x,1,1,1,1") : GoodLine(n, lon, lat);
  }));
  // Line 30 is cell (3, 1).
  EXPECT_EQ(data.Cell(3, 1).Longitude, 0);
  EXPECT_EQ(data.Cell(4, 1).Longitude, 0) << "cells after the fault stay zero";
  EXPECT_EQ(data.Cell(2, 6).Latitude, 0);
  EXPECT_EQ(data.Cell(2, 1).Longitude, 124) << "cells before it are kept";
  EXPECT_EQ(data.Cell(2, 1).Latitude, 25);
  // Must be fatal, because the next check indexes the first entry.
  ASSERT_EQ(log.Errors().size(), 1);
  EXPECT_TRUE(log.Errors()[0].startsWith("TMapPos.ReadData:"));
}

TEST(MapPosDataTest, AMissingTableIsLogged) {
  TLogCapture log;
  TMapPosData data("/nonexistent/MapPos.csv");
  EXPECT_EQ(data.GetMapPos({139.7, 35.7}), 0);
  EXPECT_EQ(log.Errors().size(), 1);
}

TEST(MapPosDataTest, ShippedTable) {
  if (!QFile::exists(":/MapPos")) GTEST_SKIP() << "no embedded map positions";
  TLogCapture log;
  TMapPosData data;
  EXPECT_TRUE(log.Errors().isEmpty());
  for (int i = 0; i < TMapPosData::LatCells; ++i)
    for (int j = 0; j < TMapPosData::LonCells; ++j) {
      const TMapPosCell& c = data.Cell(j, i);
      ASSERT_EQ(c.Longitude, 122 + j);
      ASSERT_EQ(c.Latitude, 24 + i);
      ASSERT_GE(c.Region, 0);
      ASSERT_LE(c.Region, 14);
      // Region 6 is ruled out for every cell although it lies inside the range 0 to 14.
      ASSERT_NE(c.Region, 6);
    }
  EXPECT_LT(data.GetMapPos({139.69, 35.69}), 14) << "Tokyo has a preset";
  EXPECT_LT(data.GetMapPos({141.35, 43.06}), 14) << "Sapporo has a preset";
}
