// The simulator's history pages, read by the program's own readers: both sides of the formats.
#include <gtest/gtest.h>

#include "history/hist_parse.h"
#include "sim/sim_history.h"
#include "sim/sim_scenario.h"

namespace {

// Builds a 600 s scenario that repeats after 600 s, with its quake 45 s into each run. The times
// expected below are counted from start: the first origin is at 45 s, the second at 645 s.
std::shared_ptr<const TSimLevels> Miyagi(TDateTime start) {
  auto scenario = ParseSimScenario(QStringLiteral(
      "name: test\nduration: 600\nrepeat: 600\nquake: lat 38.3 lon 142.4 depth 20 mag 7.4 origin 45 region 宮城県沖\n"
      "report: 1 at 6 mag 6 int 4 forecast final\n"));
  return LoadSimLevels(*scenario, start);
}

// A full minute, which the check of the former JMA page relies on.
const TDateTime Start = TDateTime::Encode(2026, 12, 14, 10, 0, 0);
const QString Base = QStringLiteral("http://127.0.0.1:5000/");

// The caller names the encoding: the Hi-net and AQUA pages are EUC-JP, the JMA pages UTF-8.
QString Text(const TSimHistAnswer& a, bool eucJp) { return eucJp ? DecodeEucJp(a.Body) : QString::fromUtf8(a.Body); }

}  // namespace

TEST(SimHistory, EachSourceShowsTheBackgroundEventFirstThenTheScenarios) {
  auto levels = Miyagi(Start);
  ASSERT_TRUE(levels);
  const TDateTime before = Start + std::chrono::seconds(60);  // 15 s after the origin: nobody has it yet
  // 200 s after the origin, late enough for each source below to show the scenario's quake.
  const TDateTime after = Start + std::chrono::seconds(45 + 200);

  const auto early = ParseHinetPage(DecodeEucJp(SimHistoryAnswer(*levels, "/hinet/", before)->Body), Base + "hinet/recentmap/");
  ASSERT_TRUE(early.Rec);
  // Before the scenario's quake is published, the page shows the background event instead of being
  // empty.
  EXPECT_EQ(early.Rec->EpiCenterName, QStringLiteral("紀伊水道"));

  const auto hinet = SimHistoryAnswer(*levels, "/hinet/", after);
  ASSERT_EQ(hinet->ContentType, QByteArray("text/html; charset=EUC-JP"));
  const THistParse h = ParseHinetPage(Text(*hinet, true), Base + "hinet/recentmap/");
  ASSERT_TRUE(h.Rec);
  EXPECT_EQ(h.Rec->EqHistSite, asHinet);
  EXPECT_EQ(h.Rec->EpiCenterName, QStringLiteral("宮城県沖"));
  // The simulated Hi-net solution differs a little from the scenario: 45.4 s for 45 s, latitude
  // 38.321 for 38.3 and 21.4 km for 20 km. These checks therefore show that the values come from
  // the page.
  EXPECT_EQ(h.Rec->OccurDateTime, Start + std::chrono::milliseconds(45'400));
  EXPECT_NEAR(h.Rec->EpiCenterPos.y(), 38.321, 1e-9);
  EXPECT_EQ(h.Rec->Depth, QStringLiteral("21.4km"));
  EXPECT_TRUE(h.Rec->MapUrl.startsWith(Base + "hinet/recentmap/"));
  // Base ends in a slash; taking one character less keeps that slash, which gives a path such as
  // /hinet/recentmap/... that the simulator can answer.
  const QString mapPath = h.Rec->MapUrl.mid(Base.size() - 1);
  EXPECT_EQ(SimHistoryAnswer(*levels, mapPath, after)->ContentType, QByteArray("image/png"));
  // The page read in the wrong encoding has none of its markers.
  EXPECT_FALSE(ParseHinetPage(QString::fromUtf8(hinet->Body), Base).Rec);
  EXPECT_EQ(ParseAquaEpicentre(Text(*hinet, true)), QStringLiteral("宮城県沖"));

  // The same AQUA page is read twice: 100 s after the origin it holds the first solution, at 200 s
  // the CMT one. Their keys must differ, or the later solution could not be told from the earlier.
  const THistParse real = ParseAquaPage(Text(*SimHistoryAnswer(*levels, "/hinet/AQUA/aqua_eq.php", Start + std::chrono::seconds(45 + 100)), true), Base);
  const THistParse cmt = ParseAquaPage(Text(*SimHistoryAnswer(*levels, "/hinet/AQUA/aqua_eq.php", after), true), Base);
  ASSERT_TRUE(real.Rec && cmt.Rec);
  EXPECT_EQ(real.Rec->EqHistSite, asAquaReal);
  EXPECT_EQ(cmt.Rec->EqHistSite, asAquaCmt);
  EXPECT_NE(real.Key, cmt.Key);
  EXPECT_TRUE(cmt.Rec->MapUrl.startsWith(Base + "hinet/AQUA/map/"));

  const QString link = ParseJmaIndex(Text(*SimHistoryAnswer(*levels, "/jma/quake/quake_singendo_index.html", after), false));
  // The index gives a relative link, so it is resolved against the folder of the index page.
  const QString detailUrl = SameHostUrl(Base + "jma/quake/", link);
  const auto detail = SimHistoryAnswer(*levels, "/jma/quake/" + link, after);
  ASSERT_EQ(detail->Status, 200);
  const THistParse j = ParseJmaDetail(Text(*detail, false), detailUrl, Base + "jma/quake/");
  ASSERT_TRUE(j.Rec);
  // The origin 10:00:45 is cut to 10:00:00, which equals Start.
  EXPECT_EQ(j.Rec->OccurDateTime, Start);  // the former pages give the minute only
  EXPECT_EQ(j.Rec->Depth, QStringLiteral("20km"));
  EXPECT_EQ(j.Rec->Magnitude, QStringLiteral("7.4"));
  EXPECT_TRUE(j.Rec->MapUrl.startsWith(Base + "jma/quake/map/"));

  const auto entry = ParseJmaList(SimHistoryAnswer(*levels, "/jma/bosai/quake/data/list.json", after)->Body);
  ASSERT_TRUE(entry);
  // The ID is the origin time written as digits: 2026-12-14 10:00:45.
  EXPECT_EQ(entry->EventId, QStringLiteral("20261214100045"));
  const auto document = SimHistoryAnswer(*levels, "/jma/bosai/quake/data/" + entry->Json, after);
  ASSERT_EQ(document->Status, 200);
  const auto rec = ParseJmaQuakeDocument(document->Body);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->EpiCenterName, QStringLiteral("宮城県沖"));
  EXPECT_EQ(rec->OccurDateTime, Start + std::chrono::seconds(45));
  // An unknown name in a known folder is answered with 404, while a path outside the history pages
  // gets no answer object at all.
  EXPECT_EQ(SimHistoryAnswer(*levels, "/jma/bosai/quake/data/nothing.json", after)->Status, 404);
  EXPECT_FALSE(SimHistoryAnswer(*levels, "/other/", after));
}

TEST(SimHistory, TheNextRepeatIsANewEvent) {
  auto levels = Miyagi(Start);
  const auto first = SimLocatedEvent(*levels, Start + std::chrono::seconds(300), HinetDelaySec);
  // 900 s is 300 s into the second run, whose origin is at 645 s, so the two origins lie 600 s
  // apart.
  const auto second = SimLocatedEvent(*levels, Start + std::chrono::seconds(900), HinetDelaySec);
  // 660 s is only 15 s after the second origin, so the first quake is still the latest one
  // located.
  const auto between = SimLocatedEvent(*levels, Start + std::chrono::seconds(600 + 60), HinetDelaySec);
  ASSERT_TRUE(first && second && between);
  EXPECT_EQ(second->Origin - first->Origin, std::chrono::seconds(600));
  EXPECT_EQ(between->Origin, first->Origin);  // the repeat's origin is 45 s in; Hi-net needs 40 s more
}
