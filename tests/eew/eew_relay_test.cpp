/*
 * Exercises the early-warning relay from message text to queued report: parsing of stored
 * messages, the retry delays, the address rule, and the live link against a local WebSocket
 * server. The parse tests call RelayParse directly; the link tests start a TEEWRelay on a queue
 * and watch its counters until a condition holds. The test server lives on the test's own thread,
 * so it accepts, sends and answers pings while that thread runs its event loop. Tests that depend
 * on delays set a fake clock before they make the relay and advance it by hand, so minutes of
 * waiting take no real time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "eew/eew_json.h"
#include "eew/eew_relay.h"
#include "geo/tables.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {

// A fixture that cannot be opened is recorded as a failure but does not stop the test: the caller
// then gets empty bytes.
QByteArray Sample(const char* name) {
  QFile f(QStringLiteral(SORIVA_SOURCE_DIR "/tools/sim/fixtures/relays/") + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// Built on the first call and kept for the whole run, so all parse tests share one list.
const std::vector<TEpicenterRec>& Epicenters() {
  static const std::vector<TEpicenterRec> list = PrepareEpicenterList();
  return list;
}

struct ParseCase {
  const char* file;
  TEEWRelayKind kind;
  const char* id;
  int no;
  bool alert, final, cancel;
  const char* occur;  // yyyyMMddhhmmss, "" for none
  // Longitude comes first because Epicenter holds it in x and the latitude in y.
  double lon, lat;
  const char* depth;
  float magnitude;
  const char* maxShindo;
  const char* epicentre;
};

}  // namespace

TEST(EewRelayParse, EachMessageShapeGivesItsReport) {
  // The cancellation row shows what a report without earthquake data holds: zero time, position 0,
  // 0, empty depth and name, magnitude 0, but 不明 rather than an empty text for the intensity.
  const ParseCase cases[] = {
      {"p2p-556-20220811005302-s1.json", TEEWRelayKind::P2P, "20220811005302", 1, true, false, false,
       "20220811005300", 142.1, 44.9, "10km", 5.5f, "5弱", "宗谷地方北部"},
      {"p2p-556-cancel-synthetic.json", TEEWRelayKind::P2P, "20220811005302", 2, true, false, true, "", 0, 0, "", 0,
       "不明", ""},
      {"wolfx-jma-eew-20260718094827-s6.json", TEEWRelayKind::Wolfx, "20260718094827", 6, false, true, false,
       "20260718094824", 129.7, 28.3, "10km", 3.7f, "3", "奄美大島近海"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A new capture for each row, so an error line of one message is not counted against the next.
    TLogCapture log;
    const PEEWRec rec = RelayParse(c.kind, Sample(c.file), Epicenters());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->ReportID, QString::fromLatin1(c.id));
    EXPECT_EQ(rec->ReportNo, c.no);
    EXPECT_EQ(rec->IsAlert, c.alert);
    EXPECT_EQ(rec->IsFinal, c.final);
    EXPECT_EQ(rec->IsCancel, c.cancel);
    EXPECT_FALSE(rec->IsTraining);
    // A zero time becomes an empty text here, so one comparison serves rows with and without an
    // origin time.
    EXPECT_EQ(rec->OccurTime.IsZero() ? QString() : rec->OccurTime.ToString(QStringLiteral("yyyyMMddhhmmss")),
              QString::fromLatin1(c.occur));
    EXPECT_NEAR(rec->Epicenter.x(), c.lon, 1e-9);
    EXPECT_NEAR(rec->Epicenter.y(), c.lat, 1e-9);
    EXPECT_EQ(rec->Depth, QString::fromLatin1(c.depth));
    EXPECT_FLOAT_EQ(rec->Magunitude, c.magnitude);
    EXPECT_EQ(rec->MaxShindo, QString::fromUtf8(c.maxShindo));
    EXPECT_EQ(rec->EpicenterName, QString::fromUtf8(c.epicentre));
    if (*c.epicentre) EXPECT_GT(rec->EpicenterCoder, 0);  // found in the epicentre table
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join("\n").toStdString();
  }
}

TEST(EewRelayParse, OtherTrafficGivesNothingQuietlyAndBrokenMessagesAreLogged) {
  struct Case {
    TEEWRelayKind kind;
    QByteArray text;
    bool logged;
  };
  // Each spoiled message is a good one with a single change. If a fixture no longer held the text
  // to replace, it would stay valid and the row would fail at EXPECT_FALSE below.
  QByteArray noSerial = Sample("wolfx-jma-eew-20260718094827-s6.json");
  noSerial.replace("\"Serial\":6,", "");
  QByteArray textSerial = Sample("p2p-556-20220811005302-s1.json");
  textSerial.replace("\"serial\":\"1\"", "\"serial\":\"one\"");
  QByteArray noQuake = Sample("p2p-556-20220811005302-s1.json");
  noQuake.replace("\"earthquake\"", "\"quake\"");
  const Case cases[] = {
      {TEEWRelayKind::P2P, Sample("p2p-555-areapeers.json"), false},
      {TEEWRelayKind::Wolfx, Sample("wolfx-heartbeat.json"), false},
      {TEEWRelayKind::Wolfx, Sample("wolfx-pong.json"), false},
      {TEEWRelayKind::Wolfx, noSerial, true},
      {TEEWRelayKind::P2P, textSerial, true},
      {TEEWRelayKind::P2P, noQuake, true},  // only a cancellation may come without the earthquake
      {TEEWRelayKind::P2P, "\x01garbage{{", true},
      {TEEWRelayKind::Wolfx, "[1,2,3]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.left(60).toStdString());
    TLogCapture log;
    EXPECT_FALSE(RelayParse(c.kind, c.text, Epicenters()));
    // The count is exact: a broken message leaves one line under this place, and ordinary traffic
    // such as a heartbeat leaves none.
    EXPECT_EQ(log.CountPlace(QStringLiteral("TEEWRelay.Parse")), c.logged ? 1 : 0);
  }
}

TEST(EewRelayParse, UnknownPositionAndIntensityFormsAreReadAsUnknownOrConverted) {
  QByteArray p2p = Sample("p2p-556-20220811005302-s1.json");
  p2p.replace("\"latitude\":44.9,\"longitude\":142.1,\"depth\":10.0,\"magnitude\":5.5",
              "\"latitude\":-200,\"longitude\":-200,\"depth\":-1,\"magnitude\":-1");
  // The fixture's 45 reads as 5弱 in the first test; 55 has to read as 6弱.
  p2p.replace("\"scaleFrom\":45.0", "\"scaleFrom\":55.0");
  const PEEWRec a = RelayParse(TEEWRelayKind::P2P, p2p, Epicenters());
  ASSERT_TRUE(a);
  // isNull holds when both coordinates are 0, so neither -200 may come through as a position.
  EXPECT_TRUE(a->Epicenter.isNull());
  EXPECT_EQ(a->Depth, QString());
  EXPECT_EQ(a->Magunitude, 0.0f);
  EXPECT_EQ(a->MaxShindo, QStringLiteral("6弱"));

  for (const auto& [given, read] : std::vector<std::pair<QByteArray, QString>>{
           {"5-", QStringLiteral("5弱")}, {"5+", QStringLiteral("5強")}, {"6+", QStringLiteral("6強")}, {"7", "7"}}) {
    QByteArray wolfx = Sample("wolfx-jma-eew-20260718094827-s6.json");
    // The unchanged fixture has intensity 3, which none of the four rows expects, so a replacement
    // that found nothing would show as a failure.
    wolfx.replace("\"MaxIntensity\":\"3\"", "\"MaxIntensity\":\"" + given + "\"");
    const PEEWRec b = RelayParse(TEEWRelayKind::Wolfx, wolfx, Epicenters());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->MaxShindo, read);
  }
}

TEST(EewRelayBackoff, DoublesFromOneSecondUpToAMinuteAndStartsAgainAfterASuccess) {
  TRelayBackoff backoff;
  std::vector<int64_t> waits;
  // Six calls reach 32000; doubling again would give 64000, which is held at 60000, and the last
  // two calls show that it stays there.
  for (int i = 0; i < 9; ++i) waits.push_back(backoff.Next().count());
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  backoff.Reset();
  EXPECT_EQ(backoff.Next().count(), 1000);
}

TEST(EewRelayUrl, OnlyTlsOrThisMachine) {
  // Any host will do with wss, but plain ws is taken only for loopback, by name, IPv4 or IPv6. An
  // address of the local network is refused, as are the http schemes and a URL without a host.
  const std::pair<const char*, bool> cases[] = {
      {"wss://api.p2pquake.net/v2/ws", true},  {"wss://ws-api.wolfx.jp/jma_eew", true},
      {"ws://127.0.0.1:8765/v2/ws", true},     {"ws://localhost:8765/", true},
      {"ws://[::1]:8765/", true},              {"ws://api.p2pquake.net/v2/ws", false},
      {"ws://192.168.1.10:80/", false},        {"http://127.0.0.1/", false},
      {"https://api.p2pquake.net/v2/ws", false}, {"", false},
      {"wss:///nohost", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(RelayUrlAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
}

namespace {

// A relay stand-in on the test's thread; the test pumps its events while it waits.
class TestRelayServer {
 public:
  // Port 0 lets the system choose a free port; a given port lets a server appear at an address
  // that a relay is already trying.
  explicit TestRelayServer(uint16_t port = 0) : FServer(QStringLiteral("test"), QWebSocketServer::NonSecureMode) {
    Listen(port);
    QObject::connect(&FServer, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* s = FServer.nextPendingConnection()) FClients.emplace_back(s);
    });
  }
  bool Listen(uint16_t port) { return FServer.listen(QHostAddress::LocalHost, port); }
  // abort drops the sockets at once without a closing handshake, so the relay sees a lost
  // connection.
  void Close() {
    FServer.close();
    for (auto& c : FClients) c->abort();
    FClients.clear();
  }
  uint16_t Port() const { return FServer.serverPort(); }
  QString Url() const { return QStringLiteral("ws://127.0.0.1:%1/v2/ws").arg(FPort ? FPort : Port()); }
  void Send(const QByteArray& text) {
    for (auto& c : FClients) c->sendTextMessage(QString::fromUtf8(text));
  }
  // Counts the connections accepted since the last Close. A dropped one stays in the list, so
  // after one reconnection the count is 2.
  int Clients() const { return int(FClients.size()); }
  uint16_t FPort = 0;

 private:
  QWebSocketServer FServer;
  // Declared after FServer so that it is destroyed first. The sockets are children of the server;
  // in the other order the server would delete them and these pointers would delete them again.
  std::vector<std::unique_ptr<QWebSocket>> FClients;
};

// The relay's outage lines since the last call: "down" and "up" in order.
QStringList Outages(TLogCapture& log) {
  QStringList out;
  for (const QString& line : log.TakeLines()) {
    // A reason follows the colon, so only the start is compared; the line for the return is fixed
    // and must match whole.
    if (line.startsWith(QStringLiteral("TEEWRelay.Wolfx|down:"))) out << QStringLiteral("down");
    if (line == QStringLiteral("TEEWRelay.Wolfx|connected again")) out << QStringLiteral("up");
  }
  return out;
}

template <class F>
bool Pump(F condition, std::chrono::milliseconds limit = 30s) {
  // The limit runs in real time, so a test whose fake clock stands still cannot wait here for
  // ever.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(EewRelayLink, ReportsReachTheQueueMarkedWithTheirSource) {
  TestRelayServer server;
  // Declared before the relay that puts reports into it, so it is destroyed after the relay.
  TEEWQueue queue;
  TEEWRelay relay(queue, {TEEWRelayKind::P2P, server.Url()});
  relay.Start();
  // Both ends must be ready: the relay can be up before the server has stored its socket, and Send
  // would then reach nobody.
  ASSERT_TRUE(Pump([&] { return relay.Up() && server.Clients() == 1; }));
  server.Send(Sample("p2p-555-areapeers.json"));
  server.Send(Sample("p2p-556-20220811005302-s1.json"));
  // The count includes the area message that gives no report, so 2 means both have been handled.
  // The second Pop below then shows that only one was queued.
  ASSERT_TRUE(Pump([&] { return relay.Messages() == 2; }));
  const PEEWRec rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->Source, QStringLiteral("P2P地震情報"));
  EXPECT_EQ(rec->ReportID, QStringLiteral("20220811005302"));
  EXPECT_FALSE(rec->DateTime.IsZero());
  EXPECT_FALSE(queue.Pop());
}

TEST(EewRelayLink, ReconnectsAfterOneTwoFourSecondsUpToAMinuteAndLogsTheOutageOnce) {
  TScopedFakeClock clock;
  TLogCapture log;
  uint16_t port = 0;
  {
    TestRelayServer probe;  // a port that nothing listens on once it has gone
    port = probe.Port();
  }
  TEEWQueue queue;
  TEEWRelay relay(queue, {TEEWRelayKind::Wolfx, QStringLiteral("ws://127.0.0.1:%1/jma_eew").arg(port)});
  relay.Start();
  std::vector<int64_t> waits;
  for (int tries = 1; tries <= 9; ++tries) {
    ASSERT_TRUE(Pump([&] { return relay.Failures() == tries && relay.NextAttemptMs() > 0; })) << tries;
    // NextAttemptMs is a point on the monotonic clock, not a length. The fake clock stands still
    // between advances, so the difference is the exact delay.
    const int64_t wait = relay.NextAttemptMs() - clock->MonotonicMs();
    waits.push_back(wait);
    EXPECT_EQ(relay.Attempts(), tries);
    // Advancing by exactly the delay makes one more try due, which keeps attempts and failures in
    // step with the loop.
    clock->Advance(std::chrono::milliseconds(wait));
  }
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  EXPECT_EQ(Outages(log), QStringList({"down"}));  // the outage, once

  // The relay comes back: the next try connects, and the next loss waits one second again.
  TestRelayServer server(port);
  ASSERT_TRUE(Pump([&] { return relay.Up(); }));
  EXPECT_EQ(relay.Attempts(), 10);
  server.Close();
  // Failures is a running total: nine refused tries and this loss make 10. The success in between
  // resets the delay only, hence 1000 ms below and not 60000.
  ASSERT_TRUE(Pump([&] { return relay.Failures() == 10 && relay.NextAttemptMs() > 0; }));
  EXPECT_EQ(relay.NextAttemptMs() - clock->MonotonicMs(), 1000);
  EXPECT_EQ(Outages(log), QStringList({"up", "down"}));
}

TEST(EewRelayLink, AnOversizedMessageOrASilentServerDropsTheConnection) {
  TScopedFakeClock clock;
  TLogCapture log;
  TestRelayServer server;
  TEEWQueue queue;
  TEEWRelay relay(queue, {TEEWRelayKind::Wolfx, server.Url()});
  relay.Start();
  ASSERT_TRUE(Pump([&] { return relay.Up() && server.Clients() == 1; }));
  // One byte over the limit is the smallest message that has to be refused; it is neither counted
  // nor queued.
  server.Send(QByteArray(int(RelayMaxMessageBytes) + 1, 'x'));
  ASSERT_TRUE(Pump([&] { return relay.Failures() == 1; }));
  EXPECT_EQ(relay.Messages(), 0);
  EXPECT_EQ(queue.Count(), 0);

  // The first retry is due after one second.
  clock->Advance(1s);
  ASSERT_TRUE(Pump([&] { return relay.Connects() == 2 && server.Clients() == 2; }));
  // Pongs keep a quiet connection: the server's socket answers each ping while the test pumps.
  for (int i = 1; i <= 3; ++i) {
    clock->Advance(RelaySilenceLimit - 1ms);
    // The pong has to arrive before the next advance, or two steps would add up to more than the
    // limit. Three steps of almost the full limit also show that silence is measured from the last
    // answer, not from the connection.
    ASSERT_TRUE(Pump([&] { return relay.Pongs() == i; })) << i;
  }
  EXPECT_EQ(relay.Failures(), 1);
  // Without pumping the server answers nothing: the relay gives up after the silence limit.
  clock->Advance(RelaySilenceLimit);
  ASSERT_TRUE(Eventually([&] { return relay.Failures() == 2; }));
  EXPECT_FALSE(relay.Up());
  EXPECT_EQ(Outages(log), QStringList({"down", "up", "down"}));
}

TEST(EewRelayLink, AServerWhoseCertificateIsNotTrustedIsRefused) {
  QFile certFile(FixturePath(QStringLiteral("selfsigned-localhost.crt")));
  QFile keyFile(FixturePath(QStringLiteral("selfsigned-localhost.key")));
  ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
  tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
  // This concerns the server's side only: it asks its client for no certificate. The relay's own
  // check of the server is what is tested.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  QWebSocketServer server(QStringLiteral("tls"), QWebSocketServer::SecureMode);
  server.setSslConfiguration(tls);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int accepted = 0;
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    while (QWebSocket* s = server.nextPendingConnection()) {
      ++accepted;
      s->deleteLater();
    }
  });
  // With the clock standing still no retry comes due, so the counts below belong to a single
  // attempt.
  TScopedFakeClock clock;
  TLogCapture log;
  TEEWQueue queue;
  TEEWRelay relay(queue, {TEEWRelayKind::P2P, QStringLiteral("wss://127.0.0.1:%1/v2/ws").arg(server.serverPort())});
  relay.Start();
  ASSERT_TRUE(Pump([&] { return relay.Failures() == 1; }));
  EXPECT_EQ(relay.Connects(), 0);
  EXPECT_EQ(accepted, 0);
  QStringList down;
  for (const QString& line : log.TakeLines())
    if (line.startsWith(QStringLiteral("TEEWRelay.P2P地震情報|down:"))) down << line;
  ASSERT_EQ(down.size(), 1);
  // The reason has to name the certificate, otherwise a refused port or a wrong address would pass
  // this test too.
  EXPECT_TRUE(down[0].contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << down[0].toStdString();
}
