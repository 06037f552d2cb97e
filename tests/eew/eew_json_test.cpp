/*
 * Checks the path of an earthquake report from the site to the queue: which second to ask for and
 * when, the request's address, the parsing of the JSON answer, and the feed thread that ties these
 * together. The first tests call the free functions directly with tables of cases. The later ones
 * run the feed against a loopback server on a fake clock: the feed parks until its next sending
 * time, the test moves the clock, and the outcome is read from the queue, the log and the server's
 * list of requests. A test must see the feed parked before it moves the clock, or the step may
 * come before the feed has chosen its deadline.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "common/clock.h"
#include "common/globals.h"
#include "eew/eew_json.h"
#include "geo/tables.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {

// A report as the site sends it (the 2018-10-26 宮城県沖 warning, report 11).
const char* const WarningDocument =
    R"({"result":{"status":"success","message": "","is_auth":true},"report_time":"2018/10/26 03:36:42",)"
    R"("region_code":"","request_time":"20181026033646","region_name":"宮城県沖","longitude":"142",)"
    R"("is_cancel":false,"depth":"40km","calcintensity":"4","is_final":false,"is_training":false,)"
    R"("latitude":"38.2","origin_time":"20181026033608","security":{"realm":"/kyoshin_monitor/static/jsondata/eew_est/",)"
    R"("hash":"b61e4d95a8c42e004665825c098a6de4"},"magunitude":"5.8","report_num":"11","request_hypo_type":"eew",)"
    R"("report_id":"20181026033619","alertflg":"警報"})";

// The members a document must have to give a record; MemberRules removes them one at a time. The
// sample's result, request_time and security are not among them.
const char* const Members[] = {"is_cancel",   "is_final",  "is_training", "report_num", "report_id",
                               "report_time", "origin_time", "magunitude", "region_name", "region_code",
                               "longitude",   "latitude",  "depth",       "calcintensity", "request_hypo_type",
                               "alertflg"};

// Built at the first call and then shared, so the table is prepared once for all the tests here.
const std::vector<TEpicenterRec>& Epicenters() {
  static const std::vector<TEpicenterRec> list = PrepareEpicenterList();
  return list;
}

// The warning document with some members replaced (a QJsonValue) or removed (an undefined one).
QString Changed(const std::vector<std::pair<const char*, QJsonValue>>& changes) {
  // Starts from the full warning document, so a case differs from a valid report only in the
  // members it names.
  QJsonObject o = QJsonDocument::fromJson(WarningDocument).object();
  for (const auto& [name, value] : changes) {
    if (value.isUndefined())
      o.remove(QLatin1String(name));
    else
      o[QLatin1String(name)] = value;
  }
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Take() empties the capture, so the count covers the lines since the last call, and lines of
// other kinds are dropped with them.
int ParseErrors(TLogCapture& log) {
  int n = 0;
  for (const TLogRec& rec : log.Take()) n += rec.LogType == ltError && rec.Message1 == "TEEWJson.JsonParse";
  return n;
}

}  // namespace

// The image second is the first whole second strictly after now minus the offset, and the request
// leaves at that second plus the offset plus 500 ms. At 12:00:10.300 with 4000 ms: 06.300 gives
// second 07, sent at 11.500. At 11.500 exactly, 07.500 gives 08, so a feed waking at its sending
// time is already pointed at the next second. The last case carries over into the new year.
TEST(EewJson, NextImageSecondAndSendingTime) {
  const struct {
    TDateTime now;
    int offsetMs;
    TDateTime image, access;
  } cases[] = {
      {TDateTime::Encode(2024, 1, 1, 12, 0, 10, 300), 4000, TDateTime::Encode(2024, 1, 1, 12, 0, 7),
       TDateTime::Encode(2024, 1, 1, 12, 0, 11, 500)},
      {TDateTime::Encode(2024, 1, 1, 12, 0, 10, 0), 4000, TDateTime::Encode(2024, 1, 1, 12, 0, 7),
       TDateTime::Encode(2024, 1, 1, 12, 0, 11, 500)},
      {TDateTime::Encode(2024, 1, 1, 12, 0, 11, 500), 4000, TDateTime::Encode(2024, 1, 1, 12, 0, 8),
       TDateTime::Encode(2024, 1, 1, 12, 0, 12, 500)},
      {TDateTime::Encode(2024, 1, 1, 12, 0, 0, 100), 1200, TDateTime::Encode(2024, 1, 1, 11, 59, 59),
       TDateTime::Encode(2024, 1, 1, 12, 0, 0, 700)},
      {TDateTime::Encode(2024, 12, 31, 23, 59, 59, 999), 0, TDateTime::Encode(2025, 1, 1, 0, 0, 0),
       TDateTime::Encode(2025, 1, 1, 0, 0, 0, 500)},
  };
  for (const auto& c : cases) {
    const TEEWTiming t = EEWNextTiming(c.now, std::chrono::milliseconds(c.offsetMs));
    EXPECT_EQ(t.ImageTime, c.image) << c.now.ToString("hh:mm:ss.zzz").toStdString();
    EXPECT_EQ(t.AccessTime, c.access) << c.now.ToString("hh:mm:ss.zzz").toStdString();
  }
}

// What follows the last second asked for, when the clock now calls for 12:00:10 (due at 14.5).
TEST(EewJson, FollowingSecond) {
  const auto at = [](int m, int s, int ms = 0) { return TDateTime::Encode(2024, 1, 1, 12, m, s, ms); };
  // 13.300 less 4 s is 09.300, so the clock calls for second 10; the cases below vary only the
  // second asked for last.
  const TEEWTiming due = EEWNextTiming(at(0, 13, 300), 4000ms);
  ASSERT_EQ(due.ImageTime, at(0, 10));
  const struct {
    const char* what;
    TDateTime asked;
    TDateTime image, access;
  } cases[] = {
      {"none asked yet", TDateTime(), at(0, 10), at(0, 14, 500)},
      {"the second before", at(0, 9), at(0, 10), at(0, 14, 500)},
      {"two missed: the older at once", at(0, 7), at(0, 8), at(0, 12, 500)},
      {"many missed: the last ten", TDateTime::Encode(2024, 1, 1, 11, 59, 30), at(0, 0), at(0, 4, 500)},
      {"clock stepped back: no second again", at(0, 12), at(0, 13), at(0, 17, 500)},
      {"stepped back ten seconds", at(0, 19), at(0, 20), at(0, 24, 500)},
      {"stepped back further: the clock", at(0, 20), at(0, 10), at(0, 14, 500)},
  };
  for (const auto& c : cases) {
    // The next second is the one after the last asked, but no older than ten seconds before the
    // due one: after 11:59:30, with 12:00:10 due, it is 12:00:00. A last second up to 9 s ahead of
    // the due one still counts on (19 gives 20); at 10 s ahead the clock's own second is taken.
    // The sending time stays the image second plus 4.5 s, so for missed seconds it may already be
    // past.
    const TEEWTiming t = EEWFollowingTiming(c.asked, due);
    EXPECT_EQ(t.ImageTime, c.image) << c.what;
    EXPECT_EQ(t.AccessTime, c.access) << c.what;
  }
}

// The placeholders are matched without regard to case, and "?jQuery" with the counter is added
// even when the template already holds the count. The last case uses the largest 32-bit value,
// which must be printed unsigned.
TEST(EewJson, RequestAddress) {
  const TDateTime second = TDateTime::Encode(2024, 1, 1, 12, 0, 7);
  TEEWFeedSettings plain;
  plain.BaseURL = "http://127.0.0.1:8080/";
  TEEWFeedSettings secure;
  secure.BaseURL = "https://monitor.example.org/kmoni/";
  TEEWFeedSettings ownCase;
  ownCase.BaseURL = "http://127.0.0.1:1/";
  ownCase.EEW = "(baseurl)eew/(DATETIME)/(Count).json";
  const struct {
    const TEEWFeedSettings& settings;
    uint32_t count;
    const char* url;
  } cases[] = {
      {plain, 0, "http://127.0.0.1:8080/webservice/hypo/eew/20240101120007.json?jQuery0"},
      {plain, 17, "http://127.0.0.1:8080/webservice/hypo/eew/20240101120007.json?jQuery17"},
      {secure, 2, "https://monitor.example.org/kmoni/webservice/hypo/eew/20240101120007.json?jQuery2"},
      {ownCase, 4294967295u, "http://127.0.0.1:1/eew/20240101120007/4294967295.json?jQuery4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(EEWRequestUrl(c.settings, second, c.count), QString::fromUtf8(c.url));
}

// A code of 0 means that no entry matched. One trailing space, or only the first part of a known
// name, is enough to miss.
TEST(EewJson, EpicentreCodeByExactName) {
  ASSERT_FALSE(Epicenters().empty());
  const struct {
    const char* name;
    int code;
  } cases[] = {{"宮城県沖", 287}, {"三陸沖", 288}, {"石川県能登地方", 390}, {"東京湾", 477},
               {"宮城県沖 ", 0}, {"宮城県", 0},  {"", 0},              {"どこか", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetEpicenterCode(Epicenters(), QString::fromUtf8(c.name)), c.code) << c.name;
}

TEST(EewJson, ParsesAReport) {
  TLogCapture log;
  const PEEWRec r = JsonParse(QString::fromUtf8(WarningDocument), Epicenters());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->IsCancel);
  EXPECT_FALSE(r->IsFinal);
  EXPECT_FALSE(r->IsTraining);
  EXPECT_EQ(r->ReportNo, 11);
  EXPECT_EQ(r->ReportID, "20181026033619");
  // The two times come in different forms: the report time with slashes and colons, the origin
  // time as fourteen digits.
  EXPECT_EQ(r->ReportTime, TDateTime::Encode(2018, 10, 26, 3, 36, 42));
  EXPECT_EQ(r->OccurTime, TDateTime::Encode(2018, 10, 26, 3, 36, 8));
  EXPECT_FLOAT_EQ(r->Magunitude, 5.8f);
  // The sample's region_code is empty, so this code comes from looking up the region name in the
  // table.
  EXPECT_EQ(r->EpicenterCoder, 287);
  EXPECT_EQ(r->EpicenterName, QStringLiteral("宮城県沖"));
  // The point holds longitude as x and latitude as y.
  EXPECT_EQ(r->Epicenter, QPointF(142, 38.2));
  EXPECT_EQ(r->Depth, "40km");
  EXPECT_EQ(r->MaxShindo, "4");
  EXPECT_EQ(r->HypeType, "eew");
  EXPECT_TRUE(r->IsAlert);
  EXPECT_TRUE(r->DateTime.IsZero()) << "the feed sets it";
  EXPECT_TRUE(r->Json.isEmpty()) << "kept only in debug mode";
  EXPECT_TRUE(log.Take().empty());
}

// Member by member: what each value becomes, and which documents give no record (with one error line).
TEST(EewJson, MemberRules) {
  // Members differ in how strict they are. An unreadable time becomes a zero time, an empty report
  // number becomes 0, and half a position becomes (0, 0), all without an error line. An empty or
  // non-finite magnitude, or text where a number is needed, rejects the whole document.
  const QJsonValue gone(QJsonValue::Undefined);
  const struct {
    const char* what;
    std::vector<std::pair<const char*, QJsonValue>> changes;
    bool record;
    // Looks at the record's changed value; left null where no record is expected, since it is
    // called only when there is one.
    std::function<bool(const TEEWRec&)> check;
  } cases[] = {
      {"region code given", {{"region_code", "350"}}, true, [](const TEEWRec& r) { return r.EpicenterCoder == 350; }},
      {"region name not in the table", {{"region_name", "どこか"}}, true, [](const TEEWRec& r) { return r.EpicenterCoder == 0; }},
      {"longitude without latitude", {{"latitude", ""}}, true, [](const TEEWRec& r) { return r.Epicenter == QPointF(0, 0); }},
      {"latitude without longitude", {{"longitude", ""}}, true, [](const TEEWRec& r) { return r.Epicenter == QPointF(0, 0); }},
      {"empty report number", {{"report_num", ""}}, true, [](const TEEWRec& r) { return r.ReportNo == 0; }},
      {"forecast", {{"alertflg", "予報"}}, true, [](const TEEWRec& r) { return !r.IsAlert; }},
      {"cancel, final, training as booleans", {{"is_cancel", true}, {"is_final", true}, {"is_training", true}}, true,
       [](const TEEWRec& r) { return r.IsCancel && r.IsFinal && r.IsTraining; }},
      {"cancel as text", {{"is_cancel", "true"}}, true, [](const TEEWRec& r) { return r.IsCancel; }},
      {"numbers as JSON numbers", {{"report_num", 3}, {"magunitude", 6.1}}, true,
       [](const TEEWRec& r) { return r.ReportNo == 3 && std::abs(r.Magunitude - 6.1f) < 1e-6f; }},
      {"one-digit hour", {{"report_time", "2018/10/26 3:36:42"}}, true,
       [](const TEEWRec& r) { return r.ReportTime == TDateTime::Encode(2018, 10, 26, 3, 36, 42); }},
      {"unreadable origin time", {{"origin_time", "soon"}}, true, [](const TEEWRec& r) { return r.OccurTime.IsZero(); }},
      {"empty magnitude", {{"magunitude", ""}}, false, nullptr},
      {"magnitude not a number", {{"magunitude", "M5"}}, false, nullptr},
      {"infinite magnitude", {{"magunitude", "inf"}}, false, nullptr},
      {"report number not a number", {{"report_num", "11th"}}, false, nullptr},
      {"region code not a number", {{"region_code", "north"}}, false, nullptr},
      {"longitude not a number", {{"longitude", "east"}}, false, nullptr},
      {"a member that is an object", {{"depth", QJsonObject{{"km", 40}}}}, false, nullptr},
  };
  for (const auto& c : cases) {
    TLogCapture log;
    const PEEWRec r = JsonParse(Changed(c.changes), Epicenters());
    EXPECT_EQ(bool(r), c.record) << c.what;
    if (r) {
      EXPECT_TRUE(c.check(*r)) << c.what;
    }
    EXPECT_EQ(ParseErrors(log), c.record ? 0 : 1) << c.what;
  }
  // Every member is needed: without any one of them there is no record, and one error line.
  for (const char* member : Members) {
    // A fresh capture for each member, so that one member's error line cannot stand in for
    // another's.
    TLogCapture log;
    EXPECT_FALSE(JsonParse(Changed({{member, gone}}), Epicenters())) << member;
    EXPECT_EQ(ParseErrors(log), 1) << member;
  }
}

// These give no record and no error line. Even "{}" is quiet, although it lacks every member,
// whereas a document that lacks just one costs a line in MemberRules.
TEST(EewJson, DocumentsWithoutAReport) {
  TLogCapture log;
  EXPECT_FALSE(JsonParse("", Epicenters()));
  EXPECT_FALSE(JsonParse("jQuery0({\"a\":1})", Epicenters()));
  EXPECT_FALSE(JsonParse("{}", Epicenters()));
  EXPECT_TRUE(log.Take().empty());
  // An array is valid JSON but not an object, and the parser throws instead of returning nothing.
  // The caller has to catch it: in FaultyAnswers the same kind of answer ends as an AccessNow2
  // line.
  EXPECT_THROW(JsonParse("[1, 2]", Epicenters()), std::runtime_error);
}

TEST(EewJson, DebugModeKeepsTheDocument) {
  TLogCapture log(/*debug=*/true);
  const PEEWRec r = JsonParse(QString::fromUtf8(WarningDocument), Epicenters());
  ASSERT_TRUE(r);
  // The text is kept exactly as received, not written again from the parsed object.
  EXPECT_EQ(r->Json, QString::fromUtf8(WarningDocument));
}

// The site's input is untrusted: control characters and direction marks never reach a text, and
// a position far from Japan is read as unknown with one line in the error log.
TEST(EewJson, UntrustedTextsAndPositions) {
  {
    TLogCapture log;
    // Covers the ASCII control characters including NUL, tab and escape, the later control U+0085,
    // the line separator U+2028 and two direction marks. They are removed, not replaced, and
    // without an error line.
    const PEEWRec r = JsonParse(Changed({{"region_name", "宮城\u0001県\u202e沖\r\n"},
                                         {"depth", "40km\u001b[2J"},
                                         {"calcintensity", "5\u0085弱\u2028"},
                                         {"report_id", "2018\t1026"},
                                         {"request_hypo_type", QJsonValue(QStringLiteral("eew\u200f") + QChar(u'\0'))}}),
                                Epicenters());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->EpicenterName, QStringLiteral("宮城県沖"));
    EXPECT_EQ(r->EpicenterCoder, 287) << "looked up by the clean name";
    // Only the escape character goes; the printable rest of the sequence stays as plain text.
    EXPECT_EQ(r->Depth, "40km[2J");
    EXPECT_EQ(r->MaxShindo, QStringLiteral("5弱"));
    EXPECT_EQ(r->ReportID, "20181026");
    EXPECT_EQ(r->HypeType, "eew");
    EXPECT_TRUE(log.Take().empty());
  }
  // Longitudes from 100 to 180 and latitudes from 0 to 60 are taken, the ends included. Anything
  // else becomes (0, 0) with one error line, while a position sent as 0, 0 is already the unknown
  // one and costs none. Swapped coordinates, 38.2 and 142, are caught because 38.2 is below 100.
  const struct {
    const char* lon;
    const char* lat;
    QPointF position;
    int errors;
  } positions[] = {
      {"142", "38.2", QPointF(142, 38.2), 0}, {"100", "0", QPointF(100, 0), 0},  {"180", "60", QPointF(180, 60), 0},
      {"0", "0", QPointF(0, 0), 0},           {"99.9", "38", QPointF(0, 0), 1},  {"181", "38", QPointF(0, 0), 1},
      {"142", "60.1", QPointF(0, 0), 1},      {"142", "-38", QPointF(0, 0), 1},  {"-142", "38", QPointF(0, 0), 1},
      {"38.2", "142", QPointF(0, 0), 1},      {"1e300", "38", QPointF(0, 0), 1},
  };
  for (const auto& p : positions) {
    TLogCapture log;
    const PEEWRec r = JsonParse(Changed({{"longitude", p.lon}, {"latitude", p.lat}}), Epicenters());
    ASSERT_TRUE(r) << p.lon << " " << p.lat;
    EXPECT_EQ(r->Epicenter, p.position) << p.lon << " " << p.lat;
    EXPECT_EQ(ParseErrors(log), p.errors) << p.lon << " " << p.lat;
  }
}

// The real documents of the site.
TEST(EewJson, RealSamples) {
  if (DataDir().isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR not set";
  const struct {
    const char* file;
    int reportNo;
    const char* reportId;
    float magnitude;
    int code;
    const char* name;
    QPointF position;
    const char* depth;
    const char* shindo;
    bool alert, final;
  } cases[] = {
      {"kmoni-eew-forecast-20151202010723-r4-final.json", 4, "20151202010723", 4.2f, 301, "茨城県南部", {140.1, 36.1}, "50km", "3", false, true},
      {"kmoni-eew-forecast-20220331205224-r3.json", 3, "20220331205224", 4.6f, 477, "東京湾", {140, 35.6}, "70km", "3", false, false},
      {"kmoni-eew-forecast-20220505145510-r4-final.json", 4, "20220505145510", 3.5f, 289, "福島県沖", {141.7, 37.7}, "40km", "2", false, true},
      {"kmoni-eew-forecast-20230521160327-r2.json", 2, "20230521160327", 3.5f, 289, "福島県沖", {141.5, 37.2}, "20km", "2", false, false},
      {"kmoni-eew-warning-20181026033619-r11.json", 11, "20181026033619", 5.8f, 287, "宮城県沖", {142, 38.2}, "40km", "4", true, false},
  };
  // One capture for all samples: a line from any of them fails the check after the loop.
  TLogCapture log;
  for (const auto& c : cases) {
    const QString text = ReadText(QDir(DataDir()).filePath(QStringLiteral("feed-samples/") + c.file));
    ASSERT_FALSE(text.isEmpty()) << c.file;
    const PEEWRec r = JsonParse(text, Epicenters());
    ASSERT_TRUE(r) << c.file;
    EXPECT_EQ(r->ReportNo, c.reportNo) << c.file;
    EXPECT_EQ(r->ReportID, c.reportId) << c.file;
    EXPECT_FLOAT_EQ(r->Magunitude, c.magnitude) << c.file;
    EXPECT_EQ(r->EpicenterCoder, c.code) << c.file;
    EXPECT_EQ(r->EpicenterName, QString::fromUtf8(c.name)) << c.file;
    EXPECT_EQ(r->Epicenter, c.position) << c.file;
    EXPECT_EQ(r->Depth, c.depth) << c.file;
    EXPECT_EQ(r->MaxShindo, c.shindo) << c.file;
    EXPECT_EQ(r->IsAlert, c.alert) << c.file;
    EXPECT_EQ(r->IsFinal, c.final) << c.file;
    EXPECT_FALSE(r->IsCancel || r->IsTraining) << c.file;
    EXPECT_FALSE(r->OccurTime.IsZero() || r->ReportTime.IsZero()) << c.file;
  }
  // Checked before the no-data document is parsed, because its empty magnitude is an error to the
  // parser.
  EXPECT_TRUE(log.Take().empty());
  // The "no data" document has empty texts for every value: the feed stops at its message, and
  // the parser alone finds no magnitude.
  const QString noData = ReadText(QDir(DataDir()).filePath("feed-samples/kmoni-eew-nodata-20240102114930.json"));
  // Makes sure that the file really is the no-data answer; otherwise the missing record below
  // would prove nothing about it.
  ASSERT_TRUE(noData.contains(QStringLiteral("データがありません")));
  EXPECT_FALSE(JsonParse(noData, Epicenters()));
}

// ---- the feed thread against a loopback site, on the fake clock -------------------------------

namespace {

// Holds what a feed thread works with: the loopback site, the queue, the settings and the fake
// clock. The feeds are made inside the tests, so they end before these members go, as the feed's
// references to the queue and the fixture require.
class EewFeedTest : public testing::Test {
 protected:
  void SetUp() override {
    TimeOffsetMs = 0;
    // With this offset the first request is due 1200 ms after the fixture's start time, which is
    // the step the tests below take.
    KyoshinOffsetMs = 4000;
    settings = std::make_shared<TEEWFeedSettings>();
    settings->BaseURL = server.Url("/");
    settings->UserAgent = "feed-test";
    settings->KyoshinTimeOut = 3000;
  }
  // The offset is global, so it is put back for the tests that follow.
  void TearDown() override { KyoshinOffsetMs = DefaultKyoshinOffsetMs; }
  std::unique_ptr<TEEWJson> Feed() {
    return std::make_unique<TEEWJson>(queue, [this] {
      // The feed calls this while the test may be replacing the pointer. The returned shared
      // pointer keeps its snapshot alive after such a replacement.
      std::lock_guard lock(settingsMutex);
      return TEEWFeedSettingsPtr(settings);
    });
  }
  // Lets the feed reach its next sending time (it is parked until then) and waits for the
  // request's outcome to be handled.
  bool NextRequest(TEEWJson& feed) {
    // Read before the clock moves, or a request that finishes quickly would already be in the
    // count. After a first request at 11.500 the next is due at 12.500, so one step of 1000 ms
    // releases just one request.
    const int done = feed.CyclesDone();
    if (!Eventually([&] { return clock->Waiters() > 0; })) return false;
    clock->Advance(1000ms);
    return Eventually([&] { return feed.CyclesDone() == done + 1; });
  }
  // Includes the counter, so an answer prepared under this path is found only if the feed's count
  // is right as well as its second.
  static QByteArray Path(const char* stamp, int count) {
    return QByteArray("/webservice/hypo/eew/") + stamp + ".json?jQuery" + QByteArray::number(count);
  }

  // 12:00:10.300: the first request asks for 12:00:07 and leaves at 12:00:11.500.
  TScopedFakeClock clock{TDateTime::Encode(2024, 1, 1, 12, 0, 10, 300)};
  TLoopbackServer server;
  TEEWQueue queue;
  std::mutex settingsMutex;
  std::shared_ptr<TEEWFeedSettings> settings;
};

// The feed stops at the message and does not parse this, so the many missing members cost no error
// line.
const QByteArray NoDataDocument =
    R"({"result":{"status":"success","message":"データがありません","is_auth":true},"report_time":"","report_id":""})";

}  // namespace

TEST_F(EewFeedTest, OneRequestPerSecondWithTheCounterThroughFailures) {
  server.Serve(Path("20240101120007", 0), WarningDocument, "application/json");
  server.Serve(Path("20240101120008", 1), TLoopbackResponse::WithStatus(500));
  server.Serve(Path("20240101120009", 2), TLoopbackResponse::WithStatus(404));
  server.Serve(Path("20240101120010", 3), NoDataDocument, "application/json");
  server.Serve(Path("20240101120011", 4), WarningDocument, "application/json");
  TLogCapture log;
  auto feed = Feed();
  feed->Start();
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; }));
  // 10.300 plus 1.199 s is 11.499, one millisecond before the sending time. The real sleep after
  // it gives the feed's thread the chance to send too early, which the fake clock alone would not
  // show.
  clock->Advance(1199ms);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(server.RequestCount(), 0) << "not before 12:00:11.500";
  clock->Advance(1ms);
  ASSERT_TRUE(Eventually([&] { return feed->CyclesDone() == 1; }));
  const TLoopbackRequest first = server.Requests().front();
  EXPECT_EQ(first.Path, Path("20240101120007", 0));
  EXPECT_EQ(first.Header("User-Agent"), "feed-test");
  EXPECT_EQ(first.Header("Accept"), "text/javascript");
  PEEWRec rec = queue.Pop();
  ASSERT_TRUE(rec);
  // The record carries the second that was asked for, not the report's own time from the document.
  EXPECT_EQ(rec->DateTime, TDateTime::Encode(2024, 1, 1, 12, 0, 7));
  EXPECT_EQ(rec->ReportNo, 11);
  EXPECT_EQ(rec->EpicenterCoder, 287);

  // These go out at 12.500, 13.500, 14.500 and 15.500. The counter rises after a failed request
  // too, so it stays in step with the seconds.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(NextRequest(*feed)) << i;
  QByteArrayList paths;
  for (const TLoopbackRequest& r : server.Requests()) paths << r.Path;
  EXPECT_EQ(paths, (QByteArrayList{Path("20240101120007", 0), Path("20240101120008", 1), Path("20240101120009", 2),
                                   Path("20240101120010", 3), Path("20240101120011", 4)}));
  EXPECT_EQ(feed->Requests(), 5u);
  EXPECT_EQ(feed->RecordsQueued(), 2) << "the 500, the 404 and the no-data document give none";
  rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->DateTime, TDateTime::Encode(2024, 1, 1, 12, 0, 11));
  EXPECT_FALSE(queue.Pop());
  QStringList lines;
  for (const TLogRec& r : log.Take())
    if (r.LogType != ltInfo) lines << r.Message1 + "|" + r.Message2;
  EXPECT_EQ(lines, QStringList{"TEEWJson.AccessNow1|HTTP 500"}) << "404 and no data are quiet";
  EXPECT_EQ(feed->HttpClientsCreated(), 2) << "the client is made again after the status error";
}

// A settings change reaches the next request: the snapshot is taken per request.
TEST_F(EewFeedTest, TakesTheSettingsAtEachRequest) {
  auto feed = Feed();
  feed->Start();
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; }));
  clock->Advance(1200ms);
  ASSERT_TRUE(Eventually([&] { return feed->CyclesDone() == 1; }));
  {
    std::lock_guard lock(settingsMutex);
    // A new object takes the place of the old one instead of being changed in place, since the
    // feed may still be reading the snapshot it took.
    auto changed = std::make_shared<TEEWFeedSettings>(*settings);
    changed->UserAgent = "changed";
    changed->EEW = "(BaseURL)other/(datetime).js";
    settings = changed;
  }
  ASSERT_TRUE(NextRequest(*feed));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("User-Agent"), "feed-test");
  EXPECT_EQ(requests[1].Header("User-Agent"), "changed");
  EXPECT_EQ(requests[1].Path, "/other/20240101120008.js?jQuery1");
}

// What the site may send wrong: each gives no record and the line of its kind.
TEST_F(EewFeedTest, FaultyAnswers) {
  QByteArray huge = WarningDocument;
  // The padding goes in before the closing brace, so the document stays valid JSON and only its
  // length, over 70 * 1024 = 71680 bytes against a limit of 65536, is wrong.
  huge.insert(huge.size() - 1, ",\"padding\":\"" + QByteArray(70 * 1024, 'x') + "\"");
  const struct {
    const char* what;
    TLoopbackResponse answer;
    const char* place;  // "" = no line
    // Only the reset connection makes the feed build a new client; an answer with unusable content
    // leaves the old one in use.
    int clients;        // HTTP clients made by the end
  } cases[] = {
      {"longer than 64 KiB", TLoopbackResponse::Ok(huge, "application/json"), "TEEWJson.AccessNow2", 1},
      {"reset", TLoopbackResponse::Reset(), "TEEWJson.AccessNow0", 2},
      {"truncated", TLoopbackResponse::Truncated(QByteArray(WarningDocument).left(100), 500), "TEEWJson.AccessNow2", 1},
      {"not an object", TLoopbackResponse::Ok("[1,2,3]", "application/json"), "TEEWJson.AccessNow2", 1},
      {"not JSON", TLoopbackResponse::Ok("<html>busy</html>", "text/html"), "TEEWJson.AccessNow2", 1},
      {"JSON cut short", TLoopbackResponse::Ok(QByteArray(WarningDocument).left(60), "application/json"),
       "TEEWJson.AccessNow2", 1},
      {"a member missing", TLoopbackResponse::Ok(Changed({{"alertflg", QJsonValue(QJsonValue::Undefined)}}).toUtf8()),
       "TEEWJson.JsonParse", 1},
      {"empty", TLoopbackResponse::Ok(""), "", 1},
  };
  for (const auto& c : cases) {
    TLoopbackServer site;
    site.Serve(Path("20240101120007", 0), c.answer);
    // Changed in place without the lock, which is possible only because no feed is running at this
    // point of the loop.
    settings->BaseURL = site.Url("/");
    TLogCapture log;
    {
      auto feed = Feed();
      feed->Start();
      ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; })) << c.what;
      clock->Advance(1200ms);
      ASSERT_TRUE(Eventually([&] { return feed->CyclesDone() == 1; })) << c.what;
      EXPECT_EQ(feed->RecordsQueued(), 0) << c.what;
      EXPECT_EQ(feed->HttpClientsCreated(), c.clients) << c.what;
    }
    // Read after the feed has ended in the block above, so a line written as it closed is
    // included.
    QStringList places;
    for (const TLogRec& r : log.Take())
      if (r.LogType != ltInfo) places << r.Message1;
    EXPECT_EQ(places, *c.place ? QStringList{c.place} : QStringList{}) << c.what;
    EXPECT_FALSE(queue.Pop()) << c.what;
    // Puts the clock back from 11.500, so that the next case's first request asks for 12:00:07
    // again, the only path its site serves.
    clock->SetNow(TDateTime::Encode(2024, 1, 1, 12, 0, 10, 300));
  }
}

// Ending the feed cancels a request in progress: a site that never answers does not hold it up.
TEST_F(EewFeedTest, EndingTheFeedCancelsAStalledRequest) {
  server.Serve(Path("20240101120007", 0), TLoopbackResponse::Stall());
  // Ten minutes, so that the request's own timeout cannot be what ends it.
  settings->KyoshinTimeOut = 600'000;
  TLogCapture log;
  auto feed = Feed();
  feed->Start();
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; }));
  clock->Advance(1200ms);
  // Waits until the request has reached the site. Without this the feed might still be between
  // waking and sending, and no request in progress would be cancelled.
  ASSERT_TRUE(server.WaitForRequests(1, 30s));
  feed.reset();  // returns only once the thread has ended
  // A cancelled request is not an error, so it leaves nothing but information lines.
  for (const TLogRec& r : log.Take()) EXPECT_EQ(r.LogType, ltInfo) << r.Message1.toStdString();
  EXPECT_FALSE(queue.Pop());
}

// The site publishes second S at S + 4 s by its own time, which the fake clock's monotonic time
// follows; a step moves the program's clock only, and the publishing delay is not measured again
// here. Every second is asked for once, in order, none before it is published, and the report
// reaches the queue once, whether the clock steps or the feed is held up.
TEST_F(EewFeedTest, ClockStepsNeitherLoseNorRepeatSeconds) {
  const struct {
    const char* what;
    int stepMs;      // the program's clock stepped after the first request
    int heldUpMs;    // time passing at once after the first request
    int reportSecond;
    std::vector<int> seconds;  // of 12:00, asked for in this order
  } cases[] = {
      {"no step", 0, 0, 9, {7, 8, 9, 10, 11, 12}},
      {"forward step of 5 s", 5000, 0, 10, {7, 8, 9, 10, 11, 12}},
      {"backward step of 5 s", -5000, 0, 7, {7, 8, 9, 10, 11, 12}},
      {"held up 5 s", 0, 5000, 10, {7, 8, 9, 10, 11, 12}},
      {"held up 30 s: the last ten", 0, 30000, 30, {7, 8, 28, 29, 30, 31}},
  };
  const TDateTime start = TDateTime::Encode(2024, 1, 1, 12, 0, 10, 300);
  for (const auto& c : cases) {
    clock->SetNow(start);
    // The site's time is the start time plus the monotonic time since here, so stepping the
    // program's clock does not move what the site has published.
    const int64_t startMono = clock->MonotonicMs();
    const QByteArray report = TDateTime::Encode(2024, 1, 1, 12, 0, c.reportSecond).ToString("yyyyMMddhhmmss").toLatin1();
    // Counted in the server's handler and read by the test. It is declared before the site, so it
    // outlives the handler that refers to it.
    std::atomic<int> early{0};
    TLoopbackServer site;
    site.SetHandler([&](const TLoopbackRequest& r) {
      // The fourteen digits after the last slash are the stamp; its final two are the second
      // within 12:00.
      const QByteArray stamp = r.Path.mid(r.Path.lastIndexOf('/') + 1, 14);
      const TDateTime second = TDateTime::Encode(2024, 1, 1, 12, 0, stamp.right(2).toInt());
      const TDateTime siteNow = start + std::chrono::milliseconds(r.ArrivalMs - startMono);
      // Second 07 appears at 12:00:11.000. A feed that keeps to its plan asks at 11.500 and so has
      // half a second in hand.
      if (siteNow < second + 4000ms) {
        ++early;
        return TLoopbackResponse::WithStatus(404);
      }
      return TLoopbackResponse::Ok(stamp == report ? QByteArray(WarningDocument) : NoDataDocument, "application/json");
    });
    settings->BaseURL = site.Url("/");
    TEEWQueue reports;
    {
      TEEWJson feed(reports, [this] {
        std::lock_guard lock(settingsMutex);
        return TEEWFeedSettingsPtr(settings);
      });
      feed.Start();
      ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; })) << c.what;
      clock->Advance(1200ms);
      // The feed must be parked for second 08 before the clock is disturbed, so that each case
      // disturbs the same state.
      ASSERT_TRUE(Eventually([&] { return feed.CyclesDone() == 1 && clock->Waiters() > 0; })) << c.what;
      clock->SetNow(clock->NowJst() + std::chrono::milliseconds(c.stepMs));
      if (c.heldUpMs) {
        // For 30 s the clock goes from 11.500 to 41.500. The feed asks for 08, which it was
        // waiting for; the clock then calls for 38, and ten seconds before that is 28, where it
        // goes on. After 5 s the clock calls for 13, so 09 to 12 are all still within reach.
        clock->Advance(std::chrono::milliseconds(c.heldUpMs));  // the second it waited for is due
        ASSERT_TRUE(Eventually([&] { return feed.CyclesDone() >= 2; })) << c.what;
      }
      const int wanted = int(c.seconds.size());
      // Moves the clock a second whenever the feed waits for it, until enough were asked for.
      for (int turn = 0; turn < 60 && feed.CyclesDone() < wanted; ++turn) {
        ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0 || feed.CyclesDone() >= wanted; })) << c.what;
        const int done = feed.CyclesDone();
        clock->Advance(1000ms);
        // A turn may pass without a request, when the feed is parked for a time beyond this
        // second. Waiting for a finished cycle alone would then time out.
        ASSERT_TRUE(Eventually([&] {
          return feed.CyclesDone() > done || clock->NextDeadlineMs() > clock->MonotonicMs();
        })) << c.what;
      }
      ASSERT_GE(feed.CyclesDone(), wanted) << c.what;
    }
    std::vector<int> asked;
    // Twelve digits of the stamp, yyyyMMddhhmm, lie between the slash and the second, hence 13
    // from the slash.
    for (const TLoopbackRequest& r : site.Requests()) asked.push_back(r.Path.mid(r.Path.lastIndexOf('/') + 13, 2).toInt());
    // The feed may have asked for more seconds before it ended, and these are cut off. Taking the
    // smaller size keeps a short list from being filled up with zeros.
    asked.resize(std::min(asked.size(), c.seconds.size()));
    EXPECT_EQ(asked, c.seconds) << c.what;
    EXPECT_EQ(early.load(), 0) << c.what << ": asked for before it was published";
    // Each case has its own queue, so a report left by an earlier case cannot pass for this one.
    PEEWRec rec = reports.Pop();
    ASSERT_TRUE(rec) << c.what << ": the report was lost";
    EXPECT_EQ(rec->DateTime, TDateTime::Encode(2024, 1, 1, 12, 0, c.reportSecond)) << c.what;
    EXPECT_FALSE(reports.Pop()) << c.what << ": the report came twice";
  }
}
