/*
 * Checks the simulated warning relays from two sides. Messages built directly from a scenario are
 * compared with recorded ones by member names and JSON types, so their values may differ, and are
 * then read by the program's own parser. After that, two live relays on loopback feed the
 * program's relay clients while faults are active. The fixed Start serves only as data in the
 * message test; the live test takes its start from the clock, because its reports come due while
 * it waits.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

#include "common/clock.h"
#include "eew/eew_relay.h"
#include "geo/tables.h"
#include "sim/sim_eew.h"
#include "sim/sim_relay.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

// Member names with the JSON type of each value, nested objects included.
std::map<QString, QJsonValue::Type> Shape(const QByteArray& text, const QString& prefix = {}) {
  // A nested object is entered itself and then its members: {"a":{"b":1}} gives "a" as Object and
  // "a.b" as Double. An array is entered by its type alone, without a look at its elements. Text
  // that is not a JSON object gives an empty map.
  std::map<QString, QJsonValue::Type> shape;
  const QJsonObject o = QJsonDocument::fromJson(text).object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    shape[prefix + it.key()] = it.value().type();
    if (it.value().isObject())
      shape.merge(Shape(QJsonDocument(it.value().toObject()).toJson(), prefix + it.key() + "."));
  }
  return shape;
}

// An unreadable file is reported with EXPECT because ASSERT cannot be used in a function that
// returns a value; the caller's shape comparison still runs.
QByteArray Fixture(const char* name) {
  QFile f(QStringLiteral(SORIVA_SOURCE_DIR "/tools/sim/fixtures/relays/") + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// Whatever is not P2P is taken for Wolfx, so a further relay kind needs its own branch here.
TEEWRelayKind Program(TSimRelayKind kind) { return kind == TSimRelayKind::P2P ? TEEWRelayKind::P2P : TEEWRelayKind::Wolfx; }

}  // namespace

TEST(SimRelay, MessagesHaveTheRecordedShapesAndTheProgramReadsEveryReportOf2011) {
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/tohoku2011.scn"));
  ASSERT_TRUE(scenario);
  const TSimQuake& quake = scenario->Quakes.at(0);
  // The same origin goes into the event id and into every message, so the parsed OccurTime and
  // ReportID can be compared exactly.
  const TDateTime origin = Start + 5s;
  const QString id = SimEventId(quake, origin);
  const std::vector<TEpicenterRec> epicentres = PrepareEpicenterList();
  TLogCapture log;
  for (const TSimRelayKind kind : {TSimRelayKind::P2P, TSimRelayKind::Wolfx}) {
    SCOPED_TRACE(SimRelayName(kind).toStdString());
    std::vector<int> numbers;
    for (const TSimReport& report : quake.Reports) {
      const auto message = SimRelayMessage(kind, quake, report, origin, id, origin + 60s);
      // A report the relay does not carry is left out of numbers; the comparison after the loop
      // notices one withheld or sent by mistake.
      if (!message) continue;
      // One recording per relay stands for all reports, so the set of members and their types must
      // stay the same from the first report to the last.
      EXPECT_EQ(Shape(*message), Shape(Fixture(kind == TSimRelayKind::P2P ? "p2p-556-20220811005302-s1.json"
                                                                          : "wolfx-jma-eew-20260718094827-s6.json")));
      const PEEWRec rec = RelayParse(Program(kind), *message, epicentres);
      ASSERT_TRUE(rec);
      numbers.push_back(rec->ReportNo);
      EXPECT_EQ(rec->ReportID, id);
      EXPECT_EQ(rec->OccurTime, origin);
      EXPECT_FLOAT_EQ(rec->Magunitude, report.Magnitude);
      EXPECT_EQ(rec->MaxShindo, report.Intensity);
      EXPECT_EQ(rec->IsAlert, report.Warning);
      // A P2P message is not read as final even when the report is the last one; the mark is
      // expected from Wolfx alone.
      EXPECT_EQ(rec->IsFinal, kind == TSimRelayKind::Wolfx && report.Final);
      EXPECT_NEAR(rec->Epicenter.x(), report.Epicentre.x(), 1e-9);
      EXPECT_EQ(rec->EpicenterName, QStringLiteral("三陸沖"));
      EXPECT_GT(rec->EpicenterCoder, 0);
    }
    // P2P carries the warnings only: reports 4 to 15.
    const std::vector<int> expected = kind == TSimRelayKind::P2P ? std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}
                                                                 : std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(numbers, expected);
  }
  EXPECT_EQ(Shape(SimWolfxHeartbeat(Start)), Shape(Fixture("wolfx-heartbeat.json")));
  // The capture began before the first message, so an error logged for any report of either relay
  // fails the test here.
  EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join("\n").toStdString();
}

TEST(SimRelay, FaultSwitches) {
  // A kind alone is enough. An unknown kind or relay name, a count of 0 and a negative ms are
  // refused.
  const std::pair<const char*, bool> cases[] = {
      {"drop", true},           {"drop,relay=p2p,count=3", true}, {"silence,ms=5000,relay=wolfx", true},
      {"garbage,count=2", true}, {"oversized", true},              {"drop,relay=jma", false},
      {"drop,count=0", false},   {"silence,ms=-1", false},         {"flood", false},
      {"", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(ParseSimRelayFault(QString::fromLatin1(text)).has_value(), ok) << text;
  const auto f = ParseSimRelayFault(QStringLiteral("drop,relay=p2p,count=3"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Kind, TSimRelayFaultKind::Drop);
  EXPECT_EQ(f->Relay, TSimRelayKind::P2P);
  EXPECT_EQ(f->Count, 3);
}

// Both relays on loopback play a short sequence to the program's relay clients; a report dropped
// by one relay is carried by the other, garbage is logged and skipped, an oversized message costs
// a reconnection.
TEST(SimRelay, BothRelaysCarryASequenceToTheProgramThroughFaults) {
  // Report times count from the origin at second 1, so the reports come at 1.5, 2, 4 and 6
  // seconds. All four are warnings, since P2P would not carry the others.
  const auto scenario = ParseSimScenario(QStringLiteral(
      "name: short\nduration: 600\nquake: lat 38.1 lon 142.9 depth 24 mag 7.0 origin 1 region 三陸沖\n"
      "report: 1 at 0.5 mag 6.0 int 4 warning\nreport: 2 at 1.0 mag 6.5 int 5弱 warning\n"
      "report: 3 at 3.0 mag 6.8 int 5強 warning\nreport: 4 at 5.0 mag 7.0 int 5強 warning final\n"));
  ASSERT_TRUE(scenario);
  const auto levels = LoadSimLevels(*scenario, Clock().NowJst());
  ASSERT_TRUE(levels);
  TSimRelays relays(levels, TSimClock());
  // Without a count each fault strikes once. The two for P2P hit different messages: drop takes
  // report 1 and oversized takes report 2.
  relays.AddFault(*ParseSimRelayFault(QStringLiteral("drop,relay=p2p")));
  relays.AddFault(*ParseSimRelayFault(QStringLiteral("garbage,relay=wolfx")));
  relays.AddFault(*ParseSimRelayFault(QStringLiteral("oversized,relay=p2p")));
  const TSimRelayPlan plans[SimRelayCount] = {{true, 0, 200}, {true, 0, 0}};
  ASSERT_TRUE(relays.Start(plans));
  TLogCapture log;
  TEEWQueue queue;
  TEEWRelay p2p(queue, {TEEWRelayKind::P2P, relays.Url(TSimRelayKind::P2P)});
  TEEWRelay wolfx(queue, {TEEWRelayKind::Wolfx, relays.Url(TSimRelayKind::Wolfx)});
  p2p.Start();
  wolfx.Start();
  ASSERT_TRUE(Eventually([&] { return p2p.Up() && wolfx.Up(); }));
  // Wolfx: 1 garbage, then 2 to 4; P2P: 1 dropped, 2 oversized (a reconnection), then 3 and 4.
  ASSERT_TRUE(Eventually([&] { return wolfx.RecordsQueued() == 3 && p2p.RecordsQueued() == 2; }, 20s));
  // The records are grouped by source because the order in which two independent relays deliver is
  // not fixed; within one source it must be.
  std::map<QString, std::vector<int>> bySource;
  while (PEEWRec rec = queue.Pop()) bySource[rec->Source].push_back(rec->ReportNo);
  EXPECT_EQ(bySource[QStringLiteral("Wolfx")], (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(bySource[QStringLiteral("P2P地震情報")], (std::vector<int>{3, 4}));
  // Only the oversized message counts as a failure of the connection; the client is not aware of
  // the dropped one.
  EXPECT_EQ(p2p.Failures(), 1);
  EXPECT_EQ(log.CountPlace(QStringLiteral("TEEWRelay.Parse")), 1);
}
