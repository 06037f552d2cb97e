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

TDateTime At(int seconds) { return Start + std::chrono::seconds(seconds); }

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
    scenario->RepeatSec = 0;
    levels = std::make_unique<TSimLevels>(*scenario, std::vector<TSimStation>{}, *table, Start);
  }
  QJsonObject Sample(const QString& name) {
    QFile f(QDir(DataDir()).filePath(QStringLiteral("feed-samples/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return Parse(f.readAll());
  }
  std::unique_ptr<TSojihyo> table;
  std::optional<TSimScenario> scenario;
  std::unique_ptr<TSimLevels> levels;
};

}  // namespace

TEST_F(SimEewTest, ReportsFollowTheScheduleAndTheHold) {
  // Origin 45 s after the start; reports 6.2 s .. 70 s after it; the last stays 60 s.
  const struct {
    int second;
    int report;  // 0: no data
  } cases[] = {{0, 0}, {50, 0}, {51, 1}, {52, 2}, {53, 3}, {75, 11}, {114, 13}, {115, 14}, {175, 14}, {176, 0}};
  for (const auto& c : cases) {
    const QJsonObject o = Parse(SimEewDocument(*levels, At(c.second)));
    EXPECT_EQ(o["request_time"].toString(), At(c.second).ToString("yyyyMMddhhmmss"));
    if (c.report == 0) {
      EXPECT_EQ(o["result"].toObject()["message"].toString(), QStringLiteral("データがありません")) << c.second;
      continue;
    }
    EXPECT_EQ(o["report_num"].toString(), QString::number(c.report)) << c.second;
    EXPECT_EQ(o["origin_time"].toString(), At(45).ToString("yyyyMMddhhmmss"));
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
  EXPECT_EQ(first["magunitude"].toString(), QStringLiteral("5.9"));
  EXPECT_EQ(first["calcintensity"].toString(), QStringLiteral("4"));
  const QJsonObject eleventh = Parse(SimEewDocument(*levels, At(75)));
  EXPECT_EQ(eleventh["magunitude"].toString(), QStringLiteral("7.4"));
  EXPECT_EQ(eleventh["depth"].toString(), QStringLiteral("20km"));
  EXPECT_EQ(eleventh["calcintensity"].toString(), QStringLiteral("6弱"));
}

TEST_F(SimEewTest, DocumentsHaveTheShapeOfTheRealOnes) {
  if (DataDir().isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR not set";
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(80)))),
            Shape(Sample(QStringLiteral("kmoni-eew-warning-20181026033619-r11.json"))));
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(52)))),
            Shape(Sample(QStringLiteral("kmoni-eew-forecast-20151202010723-r4-final.json"))));
  EXPECT_EQ(Shape(Parse(SimEewDocument(*levels, At(10)))),
            Shape(Sample(QStringLiteral("kmoni-eew-nodata-20240102114930.json"))));
}

TEST_F(SimEewTest, RegionNamesAreEscaped) {
  TSimQuake q = *scenario->Quake;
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
  ASSERT_EQ(scenario->Quake->Reports.size(), 15u);
  const TSimLevels levels(*scenario, {}, *table, Start);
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
