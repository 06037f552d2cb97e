/*
 * Checks the rules behind the quick settings and the info texts without any window: the mapping
 * between an image index and its two list choices, the zoom entries, the version check and the
 * wording of history notices. The list functions supply the visible texts, while the conversion
 * functions work on positions, so the tests look up texts by converted positions to show that the
 * two agree. For the version check, the string cut from the page goes into the comparison with the
 * running version. Missing choices come back as -1 and unreadable versions as an exception.
 */
#include <gtest/gtest.h>

#include "app/quick_settings.h"
#include "common/records.h"

TEST(QuickSettings, IndexListsFollowTheImageKinds) {
  // Every image kind below the long-period ones maps to (sensor, quantity) and back.
  for (int index = 0; index < 16; ++index) {
    // The sensor alternates with the index: even ones are 地表 and odd ones 地中. Converting back must
    // give the same index, so no two of the sixteen may share a pair.
    const TIndexSelection s = IndexToSelection(index);
    EXPECT_EQ(SelectionToIndex(s), index);
    EXPECT_EQ(FirstIndexItems(false)[s.First], index % 2 ? "地中" : "地表");
  }
  // Index 5 is the borehole peak velocity, index 3 the borehole real-time intensity.
  EXPECT_EQ(SecondIndexItems(1)[IndexToSelection(vcmap_b).Second], "最大速度");
  EXPECT_EQ(SecondIndexItems(1)[IndexToSelection(jma_b).Second], "リアルタイム震度");
  EXPECT_EQ(SelectionToIndex({0, 2}), vcmap_s) << "地表 + 最大速度";
  // The sixteen kinds of the first two sensors come first, so the third sensor's entry 3 is 16 + 3
  // = 19.
  EXPECT_EQ(SelectionToIndex({2, 3}), 19);
  EXPECT_EQ(IndexToSelection(abrsp3s_s).First, 2);
  // A sensor without a quantity is no image kind. This is the pair the pop-up is in just after the
  // sensor has been changed.
  EXPECT_EQ(SelectionToIndex({0, -1}), -1);
  EXPECT_EQ(FirstIndexItems(false).size(), 2);
  EXPECT_EQ(FirstIndexItems(true).size(), 3);
  EXPECT_EQ(SecondIndexItems(2).size(), 8);
  EXPECT_EQ(SecondIndexItems(2)[7], "周期7秒台");
}

TEST(QuickSettings, MagnificationEntries) {
  EXPECT_EQ(MapMagItems().first(), "x1.0");
  EXPECT_EQ(MapMagItems().last(), "x2.0");
  // The entry counts tenths above 1.0, so 1.3 is entry 3 and 2.0 is entry 10. A zoom between two
  // entries, such as 1.65, or past the last one gives -1 instead of the nearest entry.
  EXPECT_EQ(MapMagEntry(1.0), 0);
  EXPECT_EQ(MapMagEntry(1.3), 3);
  EXPECT_EQ(MapMagEntry(2.0f), 10) << "a single-precision zoom still matches";
  EXPECT_EQ(MapMagEntry(1.65), -1);
  EXPECT_EQ(MapMagEntry(2.5), -1);
}

TEST(QuickSettings, VersionCheck) {
  EXPECT_EQ(ParseNewestVersion("<p>x</p><span id=\"lastversion\">1.2.3.45</span>"), "1.2.3.45");
  // A page without the marker gives an empty string, which CompareVersions() rejects with an
  // exception, so such a page cannot pass for an up-to-date program.
  EXPECT_EQ(ParseNewestVersion("<html>no marker</html>"), "");
  EXPECT_EQ(CompareVersions("1.0.0.5", "1.0.0.5").Text, "最新バージョンを使用中");
  const TVersionVerdict update = CompareVersions("1.0.0.6", "1.0.0.5");
  EXPECT_EQ(update.Text, "アップデートできます");
  EXPECT_EQ(update.Color, QColor(255, 0, 0));
  EXPECT_EQ(CompareVersions("1.0.0.4", "1.0.0.5").Text, "テストバージョン使用中");
  EXPECT_THROW(CompareVersions("garbage", "1.0.0.5"), std::runtime_error);
}

// Versions compare number by number; a missing part counts as 0, so the program's own
// three-part version meets the page's four-part one.
TEST(QuickSettings, VersionComparisonTable) {
  const struct {
    const char* newest;
    const char* running;
    const char* verdict;
  } cases[] = {
      {"0.1.0.0", "0.1.0", "最新バージョンを使用中"},
      {"0.1.0", "0.1.0", "最新バージョンを使用中"},
      {" 0.1.0.0\n", "0.1.0", "最新バージョンを使用中"},
      {"0.1.0.7", "0.1.0", "アップデートできます"},
      {"0.1.1", "0.1.0.9", "アップデートできます"},
      {"0.2.0.0", "0.1.0.12", "アップデートできます"},
      {"1.0", "0.9.9.9", "アップデートできます"},
      {"0.1.0.10", "0.1.0.9", "アップデートできます"},
      {"0.1.0", "0.1.0.3", "テストバージョン使用中"},
      {"0.0.9.40", "0.1.0", "テストバージョン使用中"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareVersions(QString::fromUtf8(c.newest), QString::fromUtf8(c.running)).Text,
              QString::fromUtf8(c.verdict))
        << c.newest << " against " << c.running;
  for (const char* bad : {"", "garbage", "0.1.x", "0..1", "v0.1.0", "0.1.-1"})
    EXPECT_THROW(CompareVersions(QString::fromLatin1(bad), "0.1.0"), std::runtime_error) << bad;
}

// The source decides the precision. For asKisho, 16:10:22 becomes 16:10頃 and 137.27 is rounded to
// 137.3; for asHinet, the seconds and three decimals stay. The point holds longitude as x and
// latitude as y.
TEST(QuickSettings, HistoryNoticeTexts) {
  TEqHistRec rec;
  rec.EqHistSite = asKisho;
  rec.OccurDateTime = TDateTime::Encode(2024, 1, 1, 16, 10, 22);
  rec.EpiCenterName = "石川県能登地方";
  rec.EpiCenterPos = QPointF(137.27, 37.5);
  rec.Depth = "10km";
  rec.Magnitude = "7.6";
  TEqNoticeText t = EqNoticeText(rec);
  EXPECT_EQ(t.Occurred, "地震発生：16:10頃  石川県能登地方");
  EXPECT_EQ(t.Position, "震源情報：137.3E, 37.5N / 10km");
  EXPECT_EQ(t.Magnitude, "マグニチュード：7.6");
  rec.EqHistSite = asHinet;
  t = EqNoticeText(rec);
  EXPECT_EQ(t.Occurred, "地震発生：16:10:22  石川県能登地方");
  EXPECT_EQ(t.Position, "震源情報：137.270E, 37.500N / 10km");
}
