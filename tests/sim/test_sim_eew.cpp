/*
 * Checks the early-warning JSON that the simulator serves for a given second. A scenario file is
 * loaded and turned into TSimLevels anchored at Start; SimEewDocument then picks the report on
 * show at the requested time, and Parse turns its text into an object for the checks. The fixture
 * tests work on one scenario in detail, including its member names and types against recorded
 * samples, while the SimEewScenario tests walk other scenarios through tables of seconds.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "geo/sojihyo.h"
#include "sim/sim_eew.h"
#include "support/test_paths.h"

namespace {

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

// Seconds in the tables count from the start of the scenario, not from an earthquake's origin.
TDateTime At(int seconds) { return Start + std::chrono::seconds(seconds); }

// Malformed text fails the calling test but does not stop it; the empty object returned then makes
// the later lookups come out empty.
QJsonObject Parse(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return doc.object();
}

// Member names with the JSON type of each value, nested objects included.
std::map<QString, QJsonValue::Type> Shape(const QJsonObject& o, const QString& prefix = {}) {
  std::map<QString, QJsonValue::Type> shape;
  for (auto it = o.begin(); it != o.end(); ++it) {
    shape[prefix + it.key()] = it.value().type();
    // Nested members get a dotted path such as "result.message", and the object itself keeps its
    // own entry, so equal names at different depths do not collide.
    if (it.value().isObject()) shape.merge(Shape(it.value().toObject(), prefix + it.key() + "."));
  }
  return shape;
}

class SimEewTest : public testing::Test {
 protected:
  void SetUp() override {
    table = LoadSojihyo();
    scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"));
    ASSERT_TRUE(table && scenario);
    // Cleared before the levels are built from the scenario; the schedule test expects no data
    // once the last report's hold is over.
    scenario->RepeatSec = 0;
    // No stations are needed, as these tests look only at report documents.
    levels = std::make_unique<TSimLevels>(*scenario, std::vector<TSimStation>{}, *table, Start);
  }
  QJsonObject Sample(const QString& name) {
    QFile f(QDir(DataDir()).filePath(QStringLiteral("feed-samples/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return Parse(f.readAll());
  }
  std::unique_ptr<TSojihyo> table;
  std::optional<TSimScenario> scenario;
  // Declared after the table and scenario it is built from, so it is destroyed before them.
  std::unique_ptr<TSimLevels> levels;
};

}  // namespace

// A report appears in the whole second its time falls in: 45 + 6.2 = 51.2, so report 1 shows at
// second 51. The last one comes at 45 + 70 = 115 and its hold includes second 175, leaving 176 as
// the first second without data.
TEST_F(SimEewTest, ReportsFollowTheScheduleAndTheHold) {
  // Origin 45 s after the start; reports 6.2 s .. 70 s after it; the last stays 60 s.
  const struct {
    int second;
    int report;  // 0: no data
  } cases[] = {{0, 0}, {50, 0}, {51, 1}, {52, 2}, {53, 3}, {75, 11}, {114, 13}, {115, 14}, {175, 14}, {176, 0}};
  for (const auto& c : cases) {
    const QJsonObject o = Parse(SimEewDocument(*levels, At(c.second)));
    // The request time is echoed in no-data answers too, so it is checked before the branch.
    EXPECT_EQ(o["request_time"].toString(), At(c.second).ToString("yyyyMMddhhmmss"));
    if (c.report == 0) {
      EXPECT_EQ(o["result"].toObject()["message"].toString(), QStringLiteral("データがありません")) << c.second;
      continue;
    }
    EXPECT_EQ(o["report_num"].toString(), QString::number(c.report)) << c.second;
    EXPECT_EQ(o["origin_time"].toString(), At(45).ToString("yyyyMMddhhmmss"));
    // The id stays at the second of the first report through the whole series, which is what ties
    // later reports to the same earthquake.
    EXPECT_EQ(o["report_id"].toString(), At(51).ToString("yyyyMMddhhmmss"));
    EXPECT_EQ(o["is_final"].toBool(), c.report == 14);
    EXPECT_EQ(o["alertflg"].toString(), c.report >= 3 ? QStringLiteral("警報") : QStringLiteral("予報"));
  }
  const QJsonObject first = Parse(SimEewDocument(*levels, At(51)));
  EXPECT_EQ(first["region_name"].toString(), QStringLiteral("宮城県沖"));
  EXPECT_EQ(first["report_time"].toString(), At(51).ToString("yyyy/MM/dd hh:mm:ss"));
  EXPECT_EQ(first["latitude"].toString(), QStringLiteral("38.2"));
  EXPECT_EQ(first["longitude"].toString(), QStringLiteral("142.2"));
  EXPECT_EQ(first["depth"].toString(), QStringLiteral("10km"));
  // The key is spelt "magunitude" in the document; looking it up under the usual spelling would
  // yield an empty string.
  EXPECT_EQ(first["magunitude"].toString(), QStringLiteral("5.9"));
  EXPECT_EQ(first["calcintensity"].toString(), QStringLiteral("4"));
  // Report 11 carries revised figures, so magnitude, depth and intensity must come from the report
  // on show and not from the first one.
  const QJsonObject eleventh = Parse(SimEewDocument(*levels, At(75)));
  EXPECT_EQ(eleventh["magunitude"].toString(), QStringLiteral("7.4"));
  EXPECT_EQ(eleventh["depth"].toString(), QStringLiteral("20km"));
  EXPECT_EQ(eleventh["calcintensity"].toString(), QStringLiteral("6弱"));
}

// Compares member names and JSON types only, so a missing, extra or retyped member fails while
// differing values do not. Three states are covered: a warning, a forecast and no data.
TEST_F(SimEewTest, DocumentsHaveTheShapeOfTheRealOnes) {
  if (DataDir().isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR not set";
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(80)))),
            Shape(Sample(QStringLiteral("kmoni-eew-warning-20181026033619-r11.json"))));
  // The sample is a final report and second 52 serves report 2, which is not; that makes no
  // difference here because true and false share one JSON type.
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(52)))),
            Shape(Sample(QStringLiteral("kmoni-eew-forecast-20151202010723-r4-final.json"))));
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(10)))),
            Shape(Sample(QStringLiteral("kmoni-eew-nodata-20240102114930.json"))));
}

TEST_F(SimEewTest, RegionNamesAreEscaped) {
  TSimQuake q = scenario->Quakes[0];
  // The name in memory is a"b\c. Unescaped, its quote would end the JSON string early and Parse
  // would report an error.
  q.Region = QStringLiteral("a\"b\\c");
  const QJsonObject o = Parse(SimReportDocument(q, q.Reports[0], At(45), At(52)));
  EXPECT_EQ(o["region_name"].toString(), QStringLiteral("a\"b\\c"));
}

// The 2011 sequence as served: each report at its own second after the origin (5 s after the
// start), with the warning's figures, the warning from report 4 and the final one held 60 s.
TEST(SimEewScenario, Tohoku2011ServesTheRealSequence) {
  const auto table = LoadSojihyo();
  QString error;
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/tohoku2011.scn"), &error);
  ASSERT_TRUE(table && scenario) << error.toStdString();
  ASSERT_EQ(scenario->Quakes[0].Reports.size(), 15u);
  const TSimLevels levels(*scenario, {}, *table, Start);
  // With the origin at second 5, report 1 at 32 is 27 s after it. Report 15 arrives at 144 and is
  // held through 204, so 205 is empty. Report 5 drops to magnitude 6.3 and intensity 4 but keeps
  // the warning flag: once raised at report 4, the warning does not fall back with the figures.
  const struct {
    int second;
    const char* report;  // "" = no data
    const char* mag;
    const char* intensity;
    const char* lon;
    const char* alert;
    bool final;
  } cases[] = {
      {31, "", "", "", "", "", false},
      {32, "1", "4.3", "1", "142.7", "予報", false},
      {34, "3", "6.8", "4", "142.7", "予報", false},
      {35, "4", "7.2", "5弱", "142.7", "警報", false},
      {36, "5", "6.3", "4", "142.7", "警報", false},
      {43, "8", "7.2", "4", "142.9", "警報", false},
      {92, "12", "7.9", "5強", "142.9", "警報", false},
      {143, "14", "8.1", "6弱", "142.9", "警報", false},
      {144, "15", "8.1", "6弱", "142.9", "警報", true},
      {204, "15", "8.1", "6弱", "142.9", "警報", true},
      {205, "", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    const QJsonObject o = Parse(SimEewDocument(levels, At(c.second)));
    // A lookup of a missing member gives an empty string, so this also covers the no-data rows,
    // whose other columns are unused.
    EXPECT_EQ(o["report_num"].toString(), QString::fromUtf8(c.report)) << c.second;
    if (!*c.report) continue;
    EXPECT_EQ(o["magunitude"].toString(), QString::fromUtf8(c.mag)) << c.second;
    EXPECT_EQ(o["calcintensity"].toString(), QString::fromUtf8(c.intensity)) << c.second;
    EXPECT_EQ(o["longitude"].toString(), QString::fromUtf8(c.lon)) << c.second;
    EXPECT_EQ(o["alertflg"].toString(), QString::fromUtf8(c.alert)) << c.second;
    EXPECT_EQ(o["is_final"].toBool(), c.final) << c.second;
    EXPECT_EQ(o["depth"].toString(), QStringLiteral("10km"));
    EXPECT_EQ(o["region_name"].toString(), QStringLiteral("三陸沖"));
    EXPECT_EQ(o["origin_time"].toString(), At(5).ToString("yyyyMMddhhmmss"));
  }
}

// What the warning scenarios serve, second by second: the report on show, whose earthquake it is
// (its report id names the second of its first report), and its flags.
TEST(SimEewScenario, WarningScenariosServeTheirReports) {
  const auto table = LoadSojihyo();
  ASSERT_TRUE(table);
  // Report numbers alone do not identify what is on show. In two_quakes the number goes from 3 to
  // 1 and later to 4 as the page changes earthquake, and only idSecond, 15 or 26, tells which one
  // it is. In cancel_repeat number 2 appears twice and is_cancel makes the difference.
  const struct {
    const char* scenario;
    int second;
    const char* report;  // "" = no data
    const char* region;
    int idSecond;
    bool cancel, training, final;
  } cases[] = {
      // Noto: reports 3 to 5 share 8 s after the origin; the site shows the last of them.
      {"noto2024", 11, "1", "石川県能登地方", 11, false, false, false},
      {"noto2024", 13, "5", "石川県能登地方", 11, false, false, false},
      {"noto2024", 17, "10", "石川県能登地方", 11, false, false, false},
      {"noto2024", 86, "23", "石川県能登地方", 11, false, false, true},
      {"noto2024", 147, "", "", 0, false, false, false},
      // A cancellation with a higher number, held like a last report.
      {"cancel_stored", 15, "2", "茨城県沖", 14, false, false, false},
      {"cancel_stored", 19, "3", "茨城県沖", 14, true, false, false},
      {"cancel_stored", 79, "3", "茨城県沖", 14, true, false, false},
      {"cancel_stored", 80, "", "", 0, false, false, false},
      // A cancellation repeating the number of the report it withdraws.
      {"cancel_repeat", 17, "2", "千葉県南部", 14, false, false, false},
      {"cancel_repeat", 20, "2", "千葉県南部", 14, true, false, false},
      // Two earthquakes: the second one's reports take the page from its first report until its
      // hold ends; then the first one's latest (final) report shows until its own hold ends.
      {"two_quakes", 17, "2", "宮城県沖", 15, false, false, false},
      {"two_quakes", 25, "3", "宮城県沖", 15, false, false, false},
      {"two_quakes", 26, "1", "福島県沖", 26, false, false, false},
      {"two_quakes", 55, "3", "福島県沖", 26, false, false, true},
      {"two_quakes", 61, "3", "福島県沖", 26, false, false, true},
      {"two_quakes", 62, "4", "宮城県沖", 15, false, false, true},
      {"two_quakes", 110, "4", "宮城県沖", 15, false, false, true},
      {"two_quakes", 111, "", "", 0, false, false, false},
      {"training", 16, "1", "東京湾", 15, false, true, false},
      {"training", 25, "3", "東京湾", 15, false, true, true},
  };
  std::map<QString, std::unique_ptr<TSimLevels>> levels;
  for (const auto& c : cases) {
    // Indexing the map inserts a null pointer for a scenario not met before; the reference lets
    // the block below fill that entry, so each scenario file is loaded once however many rows use
    // it.
    auto& l = levels[QString::fromUtf8(c.scenario)];
    if (!l) {
      QString error;
      const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/%1.scn").arg(c.scenario), &error);
      ASSERT_TRUE(scenario) << c.scenario << ": " << error.toStdString();
      l = std::make_unique<TSimLevels>(*scenario, std::vector<TSimStation>{}, *table, Start);
    }
    const QJsonObject o = Parse(SimEewDocument(*l, At(c.second)));
    // Several scenarios share the same seconds, so a failure message needs both the name and the
    // second.
    const std::string where = std::string(c.scenario) + " at " + std::to_string(c.second);
    EXPECT_EQ(o["report_num"].toString(), QString::fromUtf8(c.report)) << where;
    if (!*c.report) continue;
    EXPECT_EQ(o["region_name"].toString(), QString::fromUtf8(c.region)) << where;
    EXPECT_EQ(o["report_id"].toString(), At(c.idSecond).ToString("yyyyMMddhhmmss")) << where;
    EXPECT_EQ(o["is_cancel"].toBool(), c.cancel) << where;
    EXPECT_EQ(o["is_training"].toBool(), c.training) << where;
    EXPECT_EQ(o["is_final"].toBool(), c.final) << where;
  }
}
