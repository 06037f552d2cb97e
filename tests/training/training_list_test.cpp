/*
 * Checks how TTrainingList filters, orders and empties the loaded earthquakes, and the two text
 * lines shown for an item. Load takes the earthquakes over, Search picks those a TTrainingFilter
 * admits, and Sort reorders that pick. Listed holds plain pointers to the loaded earthquakes, so
 * the two have to be emptied together.
 */
#include <gtest/gtest.h>

#include "training/training_list.h"
#include "training_test_support.h"

namespace {
// Four earthquakes: id, origin, epicentre code, magnitude, last report's intensity.
TTrainingList Fixture() {
  // The text order B, A, D, C matches none of the four sort orders, so the expected orders have to
  // come from sorting.
  const QString text = QuakeText("B", "2020/05/02-23:30:00", 390, 5.7, "6-", {3, 8}) +
                       QuakeText("A", "2020/05/01-10:00:00", 288, 7.2, "5+", {5}) +
                       QuakeText("D", "2020/05/03-08:00:00", 100, 3.1, "2", {4}) +
                       QuakeText("C", "2020/05/02-00:00:00", 288, 4.0, "4", {6});
  TEEWDataRead read = ReadData(text);
  EXPECT_TRUE(read.Ok()) << read.Error.toStdString();
  TTrainingList list;
  list.Load(std::move(read.Earthquakes));
  return list;
}

QString Ids(const TTrainingList& list) {
  QString ids;
  for (const TMainListRec* eq : list.Listed()) ids += eq->ID;
  return ids;
}

TTrainingFilter Period(QDate from, QDate to) {
  // Magnitude, intensity and epicentre keep their defaults, which admit all four earthquakes of
  // the fixture.
  TTrainingFilter f;
  f.From = from;
  f.To = to;
  return f;
}
}  // namespace

TEST(TrainingList, SearchAdmitsByPeriodMagnitudeIntensityAndEpicentre) {
  const QDate may1(2020, 5, 1), may2(2020, 5, 2), may3(2020, 5, 3);
  // C at 00:00 and B at 23:30 test both ends of May 2. Intensity 5 admits A (5+) and B (6-), while
  // intensity 6 admits neither.
  const struct {
    const char* name;
    TTrainingFilter filter;
    const char* ids;
  } cases[] = {
      {"whole period", Period(may1, may3), "ACBD"},
      {"the end day is admitted whole", Period(may2, may2), "CB"},
      {"before the period", Period(may3, may3), "D"},
      {"magnitude 5.0 and above", [&] { auto f = Period(may1, may3); f.MinMagnitude = 5; return f; }(), "AB"},
      {"magnitude 4.0 admits 4.0", [&] { auto f = Period(may1, may3); f.MinMagnitude = 4; return f; }(), "ACB"},
      {"intensity 5 and above (5弱 is 4.5)", [&] { auto f = Period(may1, may3); f.MinShindo = 5; return f; }(), "AB"},
      {"intensity 6 (6強) leaves out 6弱", [&] { auto f = Period(may1, may3); f.MinShindo = 6; return f; }(), ""},
      {"epicentre 288", [&] { auto f = Period(may1, may3); f.Epicenter = 288; return f; }(), "AC"},
      {"all four", [&] { auto f = Period(may1, may2); f.Epicenter = 288; f.MinMagnitude = 5; f.MinShindo = 5; return f; }(),
       "A"},
  };
  // One list serves all cases, so a search has to replace the previous result, not narrow it.
  TTrainingList list = Fixture();
  for (const auto& c : cases) {
    list.Search(c.filter, tsTime);
    EXPECT_EQ(Ids(list), QString::fromLatin1(c.ids)) << c.name;
  }
}

TEST(TrainingList, TheFourOrders) {
  const struct {
    TTrainingSort order;
    // Epicentre codes rise: D 100, A and C 288, B 390, with A ahead of C as in time order.
    // Intensity and magnitude fall, the latter as 7.2, 5.7, 4.0, 3.1.
    const char* ids;
  } cases[] = {{tsTime, "ACBD"}, {tsEpicenter, "DACB"}, {tsShindo, "BACD"}, {tsMagnitude, "ABCD"}};
  TTrainingList list = Fixture();
  list.Search(Period(QDate(2020, 1, 1), QDate(2020, 12, 31)), tsTime);
  for (const auto& c : cases) {
    list.Sort(c.order);
    EXPECT_EQ(Ids(list), QString::fromLatin1(c.ids)) << c.order;
    list.Search(Period(QDate(2020, 1, 1), QDate(2020, 12, 31)), c.order);
    EXPECT_EQ(Ids(list), QString::fromLatin1(c.ids)) << "a search lists in the order: " << c.order;
  }
}

TEST(TrainingList, EmptyingEmptiesTheEarthquakesAndTheListThatRefersToThem) {
  TTrainingList list = Fixture();
  const TTrainingFilter all = Period(QDate(2020, 1, 1), QDate(2020, 12, 31));
  list.Search(all, tsTime);
  ASSERT_EQ(list.Listed().size(), 4u);
  list.Clear();
  EXPECT_TRUE(list.Listed().empty());
  EXPECT_TRUE(list.Earthquakes().empty());
  list.Search(all, tsTime);
  EXPECT_TRUE(list.Listed().empty());

  // A load starts afresh in the same way.
  list = Fixture();
  list.Search(all, tsTime);
  // No search follows, so a pointer left over from the old earthquakes would show up here.
  list.Load({});
  EXPECT_TRUE(list.Listed().empty());
}

TEST(TrainingList, TheTwoLinesOfAnItem) {
  TEEWDataRead read = ReadEEWDataFile(ShippedEEWData(), Epicenters());
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(ListText1(*read.Earthquakes[0]), "2011/03/11 14:46:18  三陸沖");
  // Magnitude and depth are the earthquake's own, 9.0 and 24km, not the 8.1 and 10km of its last
  // report.
  EXPECT_EQ(ListText2(*read.Earthquakes[0]), "M9.0  深さ:24km  最大震度:6弱");
  EXPECT_EQ(ListText2(*read.Earthquakes[1]), "M5.7  深さ:10km  最大震度:5強");
}
