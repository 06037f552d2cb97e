/*
 * Checks how incoming earthquake records are sorted into groups and how groups and records are
 * worded. Records go one at a time through AddToList, which compares a record with what is already
 * listed, so the order of the calls is part of each case. A group is either one earthquake seen by
 * several reports or a misc collection of unrelated ones. The current time is passed in with each
 * call, which lets the tests age records without a clock.
 */
#include <gtest/gtest.h>

#include "geo/geodesy.h"
#include "history/hist_groups.h"

namespace {

const TDateTime Now = TDateTime::Encode(2026, 12, 14, 12, 0, 0);

struct TIn {
  int agoSec;  // origin before Now
  double lat, lon;
  TEqHistSite site = asHinet;
  const char* depth = "10km";
};

// The insertion number goes into the name and magnitude, so the second record is E1 with M4.1 and
// can be recognised in shapes and headers. The acquisition time grows with it too, while the
// origin depends on agoSec alone.
THistRecPtr Rec(const TIn& in, int order) {
  auto r = std::make_shared<TEqHistRec>();
  r->EqHistSite = in.site;
  r->OccurDateTime = Now - std::chrono::seconds(in.agoSec);
  r->AcquisitionTime = Now + std::chrono::seconds(order);
  r->EpiCenterPos = QPointF(in.lon, in.lat);
  r->EpiCenterName = QStringLiteral("E%1").arg(order);
  r->Depth = QString::fromUtf8(in.depth);
  r->Magnitude = QStringLiteral("4.%1").arg(order);
  return r;
}

// Each group as "m" (misc) or "g" (one earthquake) followed by the names of its items.
std::vector<std::string> Shape(const TEqHistList& list) {
  std::vector<std::string> out;
  for (const auto& g : list.Groups()) {
    std::string s = g->IsMisc() ? "m" : "g";
    for (const auto& r : g->Items()) s += " " + r->EpiCenterName.toStdString();
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(HistGroups, GroupingTable) {
  struct Case {
    const char* what;
    std::vector<TIn> in;
    std::vector<std::string> shape;
  } cases[] = {
      {"first record ever", {{100, 38.3, 142.4}}, {"m E0"}},
      // 0.36 degrees of latitude is about 40 km.
      {"Hi-net and JMA, 40 km and 60 s apart", {{100, 38.3, 142.4}, {40, 38.66, 142.4, asKisho}}, {"g E0 E1"}},
      {"90 km apart", {{100, 38.3, 142.4}, {40, 39.11, 142.4, asKisho}}, {"m E0 E1"}},
      {"181 s apart", {{300, 38.3, 142.4}, {119, 38.3, 142.4}}, {"m E0 E1"}},
      {"the same place, 40 km deeper", {{100, 38.3, 142.4, asHinet, "10km"}, {90, 38.3, 142.4, asAquaReal, "50"}}, {"g E0 E1"}},
      {"the same place, 90 km deeper", {{100, 38.3, 142.4, asHinet, "10km"}, {90, 38.3, 142.4, asAquaReal, "100km"}}, {"m E0 E1"}},
      {"three unrelated, then a fourth near the third",
       {{3000, 33.8, 135.2}, {2000, 43.0, 145.0}, {1000, 38.3, 142.4}, {990, 38.4, 142.4, asKisho}},
       {"m E0 E1", "g E2 E3"}},
      {"a fifth unrelated after a group", {{1000, 38.3, 142.4}, {990, 38.4, 142.4}, {500, 33.8, 135.2}}, {"g E0 E1", "m E2"}},
      {"a report of the group after an unrelated one starts a new group",
       {{1000, 38.3, 142.4}, {990, 38.4, 142.4}, {500, 33.8, 135.2}, {980, 38.3, 142.4}},
       {"g E0 E1", "m E3 E2"}},  // a misc group is sorted by origin
  };
  // Limits of 180 s, 80 km and 24 hours. The rows lie on both sides of them: origins 300 s and 119
  // s ago are 181 s apart and stay misc, and 0.81 degrees of latitude is about 90 km.
  const THistGroupSettings s{180, 80, 24};
  for (const Case& c : cases) {
    TEqHistList list;
    for (size_t i = 0; i < c.in.size(); ++i) list.AddToList(Rec(c.in[i], int(i)), Now, s);
    EXPECT_EQ(Shape(list), c.shape) << c.what;
  }
}

TEST(HistGroups, Headers) {
  const THistGroupSettings s;
  TEqHistList list;
  list.AddToList(Rec({100, 38.3, 142.4}, 0), Now, s);
  // 100 s before 12:00:00 is 11:58:20, shown to the minute. With a single record the range has no
  // end yet.
  EXPECT_EQ(list.Groups()[0]->Header(), QStringLiteral("12/14 11:58 -"));
  list.AddToList(Rec({3000, 33.8, 135.2}, 1), Now, s);
  EXPECT_EQ(list.Groups()[0]->Header(), QStringLiteral("12/14 11:10 - 12/14 11:58"));  // sorted by origin
  TEqHistList group;
  group.AddToList(Rec({100, 38.3, 142.4}, 0), Now, s);
  group.AddToList(Rec({70, 38.3, 142.5, asKisho, "20km"}, 1), Now, s);
  // Both origins, 11:58:20 and 11:58:50, print as 11:58. Magnitude, depth and name are those of
  // the second record.
  EXPECT_EQ(group.Groups()[0]->Header(), QStringLiteral("12/14 11:58 M4.1 20km E1"));
}

TEST(HistGroups, OnlyRecentReportsAreAnnounced) {
  const THistGroupSettings s;
  TEqHistList list;
  // The result tells whether to announce the record, not whether it was stored: both end up in
  // Records().
  EXPECT_FALSE(list.AddToList(Rec({11 * 60, 38.3, 142.4}, 0), Now, s));
  EXPECT_TRUE(list.AddToList(Rec({9 * 60, 33.8, 135.2}, 1), Now, s));
  EXPECT_EQ(list.Records().size(), 2u);
}

TEST(HistGroups, RetentionDropsOldGroupsAtTheNextRecord) {
  const THistGroupSettings s{180, 80, 24};
  TEqHistList list;
  const int day = 24 * 3600;
  list.AddToList(Rec({day + 100, 38.3, 142.4}, 0), Now, s);  // a single-item group: never dropped
  list.AddToList(Rec({day - 100, 33.8, 135.2}, 1), Now, s);
  list.AddToList(Rec({day - 110, 33.8, 135.3}, 2), Now, s);
  ASSERT_EQ(Shape(list), (std::vector<std::string>{"m E0", "g E1 E2"}));
  // At 200 s later E1 is a day and 100 s old and E2 a day and 90 s, so their group goes. Before
  // this call both were still under 24 hours.
  list.AddToList(Rec({10, 43.0, 145.0}, 3), Now + std::chrono::seconds(200), s);
  EXPECT_EQ(Shape(list), (std::vector<std::string>{"m E0", "m E3"}));
}

TEST(HistGroups, DepthTexts) {
  struct Case {
    const char* text;
    double km;
  } cases[] = {{"10km", 10}, {"10", 10}, {"21.4km", 21.4}, {"ごく浅い", 0}, {"不明", 0}, {"", 0}, {"約10km", 0}};
  // A text that does not start with a number counts as depth 0, so an unknown depth compares like
  // a very shallow one.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(HistDepthKm(QString::fromUtf8(c.text)), c.km) << c.text;
}

TEST(HistGroups, ItemTexts) {
  TEqHistRec r;
  r.EqHistSite = asHinet;
  r.OccurDateTime = TDateTime::Encode(2026, 12, 14, 9, 8, 7);
  r.EpiCenterName = QStringLiteral("宮城県沖");
  r.EpiCenterPos = QPointF(142.4213, 38.3);
  r.Depth = QStringLiteral("21.4km");
  r.Magnitude = QStringLiteral("7.3");
  EXPECT_EQ(HistItemText(r), QStringLiteral("09:08:07  宮城県沖"));
  EXPECT_EQ(HistItemDetail(r), QStringLiteral("M7.3 / 142.421E, 38.300N / 21.4km"));
  // For asKisho the time loses its seconds and gains 頃, and the position has one decimal instead
  // of three: 142.4213 becomes 142.4E, not 142.421E.
  r.EqHistSite = asKisho;
  EXPECT_EQ(HistItemText(r), QStringLiteral("09:08頃  宮城県沖"));
  EXPECT_EQ(HistItemDetail(r), QStringLiteral("M7.3 / 142.4E, 38.3N / 21.4km"));
}
