/*
 * Checks the loaders for the station, code-name and prefecture tables against fixture files, and
 * the conversion between longitude/latitude and map pixels. SetKMList2 returns the number of
 * records it read and fills a pool with the requested copies plus a master list, so its result and
 * the pool's count are separate checks. The loaders differ in how they treat a bad line: the
 * station list stops there, while the prefecture table skips it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "geo/map_coords.h"
#include "geo/tables.h"
#include "support/test_paths.h"

TEST(SetKMList2, LoadsOnlyEnabledUnsuspendedNineteenFieldLines) {
  THandOverList<TKMList> pool;
  EXPECT_EQ(SetKMList2(pool, 2, FixturePath("SpotList.csv")), 2);
  ASSERT_EQ(pool.Count(), 3) << "two copies and the master list";
  auto list = pool.Pop();
  ASSERT_EQ(list->Items.size(), 2u);
  const TKyoshinRec& a = list->Items[0];
  EXPECT_EQ(a.Index, 0);
  EXPECT_EQ(a.Name, "新宿");
  EXPECT_EQ(a.NameAlpha, "shinjuku");
  EXPECT_EQ(a.AreaCode, 350);
  EXPECT_EQ(a.PrefCode, 13);
  EXPECT_EQ(a.PrefIndex, 27);
  EXPECT_DOUBLE_EQ(a.GeoPoint.x(), 139.693);
  EXPECT_DOUBLE_EQ(a.GeoPoint.y(), 35.696);
  EXPECT_EQ(a.ScanPoint, QPoint(251, 221));
  // The display position is derived from the coordinates, whereas the scan point is expected as
  // literal pixels.
  EXPECT_EQ(a.DispPoint, LonLatToMapPos(a.GeoPoint));
  EXPECT_EQ(a.Scale, NoScale);
  EXPECT_EQ(a.Trace64Index, 12);
  EXPECT_EQ(list->Items[1].Index, 1) << "a trimmed line is accepted";
  EXPECT_EQ(list->Items[1].ScanPoint, QPoint(300, 61));
}

TEST(SetKMList2, WithNoCopiesThePoolHoldsOnlyTheMaster) {
  THandOverList<TKMList> pool;
  SetKMList2(pool, 0, FixturePath("SpotList.csv"));
  EXPECT_EQ(pool.Count(), 1);
}

TEST(SetKMList2, ABrokenLineEndsLoadingButKeepsWhatWasRead) {
  THandOverList<TKMList> pool;
  EXPECT_EQ(SetKMList2(pool, 1, FixturePath("SpotListBroken.csv")), 1);
  // One copy plus the master, although loading stopped early.
  EXPECT_EQ(pool.Count(), 2);
}

TEST(SetKMList2, MissingOrShortTableLoadsNothing) {
  THandOverList<TKMList> pool;
  EXPECT_EQ(SetKMList2(pool, 3, FixturePath("no-such-file.csv")), 0);
  // Three copies were requested, yet not even the master is added when no record loads. A request
  // for zero copies of a good table still leaves one list.
  EXPECT_EQ(pool.Count(), 0);
}

TEST(CopyKMList, CopiesAllButNameAlphaAndRefusesOtherLengths) {
  TKMList from, to;
  from.Items.resize(2);
  to.Items.resize(2);
  from.Items[1].Scale = 42;
  from.Items[1].NameAlpha = "a";
  to.Items[1].NameAlpha = "b";
  EXPECT_TRUE(CopyKMList(from, to));
  EXPECT_EQ(to.Items[1].Scale, 42);
  EXPECT_EQ(to.Items[1].NameAlpha, "b");
  // Two records against three: the copy is refused when the lengths differ.
  to.Items.resize(3);
  EXPECT_FALSE(CopyKMList(from, to));
}

TEST(Tables, CodeNameListsAndRandomPicks) {
  const auto list = PrepareEpicenterList(FixturePath("CodeNames.csv"));
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Code, 100);
  EXPECT_EQ(list[0].Name, "石狩地方北部");
  EXPECT_EQ(list[1].Code, 0x1F) << "hexadecimal after $";
  EXPECT_EQ(list[2].Code, 999);
  EXPECT_EQ(list[2].Name, "") << "no comma: empty name";
  EXPECT_EQ(list[3].Name, "東京都２３区,余り") << "everything after the first comma";
  // The pick is random, so the test can only require that each result is a member of the list.
  for (int i = 0; i < 20; ++i) {
    const TAreaRec r = RandomArea(list);
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const TAreaRec& x) { return x.Code == r.Code; }));
  }
  // An empty list gives a record with code 0 instead of an out-of-range pick.
  EXPECT_EQ(RandomEpicenter({}).Code, 0);
}

TEST(Tables, PrefDataSkipsLinesOfOtherFieldCounts) {
  const auto list = PreparePrefData(FixturePath("PrefData.csv"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Code, 10);
  EXPECT_EQ(list[0].Name, "北海道中部");
  EXPECT_FLOAT_EQ(list[0].GeoPoint.x(), 141.3543);
  EXPECT_EQ(list[1].DispPoint, QPoint(480, 483));
}

TEST(MapCoords, ForwardAndInverse) {
  EXPECT_EQ(LonLatToMapPos(QPointF(135.57, 35.7)), QPoint(480, 483));
  // The forward conversion includes a 2 pixel vertical shift that the inverse leaves in, so the
  // latitude comes back up to 0.06 degrees too far north while the longitude returns unchanged.
  const QPointF back = MapPosToLonLat(QPoint(480, 483));
  EXPECT_NEAR(back.x(), 135.57, 1e-6);
  EXPECT_GT(back.y(), 35.7) << "the inverse does not add back the 2 pixels";
  EXPECT_LT(back.y(), 35.76);
}
