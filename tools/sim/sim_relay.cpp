/*
 * Plays a scenario's early-warning reports to local WebSocket clients as JSON, in the shapes of
 * two public relays. Start() launches a TServer thread and blocks until that thread says whether
 * the servers listen. The thread owns the servers, sockets and timer; a timer tick asks Due() for
 * messages that have come due and writes them to the clients of that relay. Due() passes them
 * through TakeFault(), which may hold back or spoil them. The two sides share atomics for ports,
 * delays and counts, and a mutex guards the fault list and silence times.
 */
#include "sim/sim_relay.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cmath>
#include <future>
#include <set>
#include <tuple>

#include "common/clock.h"
#include "sim/sim_eew.h"
#include "sim/sim_ini.h"

namespace {

// The tick is how often due reports are looked for, so a report leaves up to about this long after
// its due time.
constexpr int TickMs = 10;
constexpr int64_t HeartbeatMs = 60000;
// A report whose time has passed longer ago than this is not sent any more (a start part-way).
constexpr int64_t StaleMs = 5000;

QString Time(TDateTime t) { return t.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")); }
double Tenth(double v) { return std::round(v * 10) / 10; }
// Rounding to the nearest millisecond keeps a product that falls a hair under a whole number from
// losing one.
std::chrono::milliseconds Seconds(double s) { return std::chrono::milliseconds(std::llround(s * 1000)); }

// P2P's intensity scale for the scenario's intensity text.
int P2PScale(const QString& text) {
  // Matching is exact. Text not in the table, such as the scenario parser's default "不明", gives
  // -1, which P2PMessage() writes into scaleFrom and scaleTo as it is.
  static const std::pair<const char*, int> scales[] = {{"1", 10}, {"2", 20}, {"3", 30}, {"4", 40}, {"5弱", 45},
                                                       {"5強", 50}, {"6弱", 55}, {"6強", 60}, {"7", 70}};
  for (const auto& [name, scale] : scales)
    if (text == QString::fromUtf8(name)) return scale;
  return -1;
}

// Wolfx's intensity text ("5-", "5+") for the scenario's ("5弱", "5強").
QString WolfxIntensity(QString text) {
  // "5弱" becomes "5-" and "6強" becomes "6+"; text without these signs passes through unchanged.
  text.replace(QStringLiteral("弱"), QStringLiteral("-"));
  text.replace(QStringLiteral("強"), QStringLiteral("+"));
  return text;
}

QByteArray Compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray P2PMessage(const TSimQuake& quake, const TSimReport& report, TDateTime origin, const QString& eventId,
                      TDateTime sentAt) {
  // Shared by all TSimRelays objects, whose threads may build messages at once, hence atomic. The
  // number is used up when a message is built, so a report that a fault then drops leaves a gap in
  // the ids.
  static std::atomic<int> serial{0};
  // Times are cut to whole seconds after adding, not before: origin 12:00:00.400 plus 8.3 s is
  // 12:00:08.700 and is written as 12:00:08. The relay's own delay is not part of it; that shows
  // in "time".
  const TDateTime reportTime = (origin + Seconds(report.AfterOriginSec)).TruncSecond();
  QJsonObject o{{"id", QStringLiteral("sim%1").arg(++serial, 20, 10, QLatin1Char('0'))},
                {"code", 556},
                {"time", sentAt.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"))},
                {"test", report.Training},
                {"issue", QJsonObject{{"time", Time(reportTime)}, {"eventId", eventId},
                                      {"serial", QString::number(report.Number)}}},
                {"cancelled", report.Cancel}};
  // A cancellation carries neither an earthquake nor areas, just the issue that names the event
  // and its serial.
  if (!report.Cancel) {
    o.insert("earthquake",
             QJsonObject{{"originTime", Time(origin.TruncSecond())},
                         {"arrivalTime", Time(origin.TruncSecond() + std::chrono::seconds(1))},
                         {"condition", ""},
                         {"hypocenter", QJsonObject{{"name", quake.Region},
                                                    {"reduceName", quake.Region},
                                                    {"latitude", Tenth(report.Epicentre.y())},
                                                    {"longitude", Tenth(report.Epicentre.x())},
                                                    {"depth", double(report.Depth)},
                                                    {"magnitude", Tenth(report.Magnitude)}}}});
    // One forecast area standing in for JMA's list: the epicentre's region at the maximum.
    const int scale = P2PScale(report.Intensity);
    o.insert("areas", QJsonArray{QJsonObject{{"pref", quake.Region},
                                             {"name", quake.Region},
                                             {"scaleFrom", double(scale)},
                                             {"scaleTo", double(scale)},
                                             {"kindCode", "10"},
                                             {"arrivalTime", QJsonValue::Null}}});
  }
  return Compact(o);
}

QByteArray WolfxMessage(const TSimQuake& quake, const TSimReport& report, TDateTime origin, const QString& eventId) {
  const TDateTime reportTime = (origin + Seconds(report.AfterOriginSec)).TruncSecond();
  const QString title = report.Warning ? QStringLiteral("緊急地震速報（警報）") : QStringLiteral("緊急地震速報（予報）");
  // Unlike the P2P message, a cancellation here keeps the hypocentre and magnitude and is told
  // apart by isCancel. Accuracy, MaxIntChange, WarnArea, isSea and isAssumption are constants that
  // do not follow the scenario.
  return Compact(QJsonObject{
      {"type", "jma_eew"},
      {"Title", title},
      {"CodeType", QStringLiteral("Ｍ、最大予測震度及び主要動到達予測時刻の緊急地震速報")},
      {"Issue", QJsonObject{{"Source", QStringLiteral("東京")},
                            {"Status", report.Training ? QStringLiteral("訓練") : QStringLiteral("通常")}}},
      {"EventID", eventId},
      {"Serial", report.Number},
      {"AnnouncedTime", Time(reportTime)},
      {"OriginTime", Time(origin.TruncSecond())},
      {"Hypocenter", quake.Region},
      {"Latitude", Tenth(report.Epicentre.y())},
      {"Longitude", Tenth(report.Epicentre.x())},
      {"Magunitude", Tenth(report.Magnitude)},
      {"Depth", report.Depth},
      {"MaxIntensity", WolfxIntensity(report.Intensity)},
      {"Accuracy", QJsonObject{{"Epicenter", ""}, {"Depth", ""}, {"Magnitude", ""}}},
      {"MaxIntChange", QJsonObject{{"String", ""}, {"Reason", ""}}},
      {"WarnArea", QJsonArray{}},
      {"isSea", true},
      {"isTraining", report.Training},
      {"isAssumption", false},
      {"isWarn", report.Warning},
      {"isFinal", report.Final},
      {"isCancel", report.Cancel},
      {"OriginalText", ""},
  });
}

}  // namespace

QString SimRelayName(TSimRelayKind kind) { return kind == TSimRelayKind::P2P ? QStringLiteral("p2p") : QStringLiteral("wolfx"); }

// Exact and case-sensitive; the words must stay the same as those SimRelayName() gives.
std::optional<TSimRelayKind> SimRelayFromName(const QString& name) {
  if (name == QLatin1String("p2p")) return TSimRelayKind::P2P;
  if (name == QLatin1String("wolfx")) return TSimRelayKind::Wolfx;
  return std::nullopt;
}

std::optional<QByteArray> SimRelayMessage(TSimRelayKind kind, const TSimQuake& quake, const TSimReport& report,
                                          TDateTime origin, const QString& eventId, TDateTime sentAt) {
  if (kind == TSimRelayKind::P2P) {
    // Due() sees the empty result before it asks for a fault, so a forecast does not use up a
    // fault meant for the next P2P message.
    if (!report.Warning && !report.Cancel) return std::nullopt;  // code 556: warnings only
    return P2PMessage(quake, report, origin, eventId, sentAt);
  }
  return WolfxMessage(quake, report, origin, eventId);
}

QByteArray SimWolfxHeartbeat(TDateTime now) {
  return Compact(QJsonObject{{"type", "heartbeat"},
                             {"ver", "sim"},
                             {"id", "soriva-sim"},
                             {"timestamp", QString::number(now.Ms())},
                             {"message", ""}});
}

std::optional<TSimRelayFault> ParseSimRelayFault(const QString& text, QString* error) {
  auto fail = [&](const QString& why) -> std::optional<TSimRelayFault> {
    if (error) *error = QStringLiteral("relay fault \"%1\": %2").arg(text, why);
    return std::nullopt;
  };
  // Empty parts are skipped, so "garbage,,relay=wolfx,count=2" reads as garbage for Wolfx, two
  // messages, with Ms left at 10000. Keys are accepted whatever the kind, and a repeated key takes
  // the last value.
  const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return fail(QStringLiteral("empty"));
  TSimRelayFault f;
  const QString kind = parts[0].trimmed();
  if (kind == QLatin1String("drop")) f.Kind = TSimRelayFaultKind::Drop;
  else if (kind == QLatin1String("silence")) f.Kind = TSimRelayFaultKind::Silence;
  else if (kind == QLatin1String("garbage")) f.Kind = TSimRelayFaultKind::Garbage;
  else if (kind == QLatin1String("oversized")) f.Kind = TSimRelayFaultKind::Oversized;
  else return fail(QStringLiteral("unknown kind"));
  for (int i = 1; i < parts.size(); ++i) {
    const QString key = parts[i].section(QLatin1Char('='), 0, 0).trimmed();
    // A part without "=" gives an empty value, which fails the conversions below and so is
    // reported as bad.
    const QString value = parts[i].section(QLatin1Char('='), 1).trimmed();
    bool ok = true;
    if (key == QLatin1String("relay")) {
      f.Relay = SimRelayFromName(value);
      ok = f.Relay.has_value();
    } else if (key == QLatin1String("count")) {
      f.Count = value.toInt(&ok);
      ok = ok && f.Count > 0;
    } else if (key == QLatin1String("ms")) {
      f.Ms = value.toInt(&ok);
      ok = ok && f.Ms >= 0;
    } else {
      ok = false;
    }
    if (!ok) return fail(QStringLiteral("bad \"%1\"").arg(parts[i]));
  }
  return f;
}

// The servers and the schedule, on a thread of their own.
class TSimRelays::TServer : public QThread {
 public:
  TServer(TSimRelays& owner, const TSimRelayPlan (&plans)[SimRelayCount]) : FOwner(owner) {
    for (int i = 0; i < SimRelayCount; ++i) FPlans[i] = plans[i];
  }
  // Set exactly once in run(), on the first failure or when all is listening; Start() waits on it,
  // so a new way out of run() before that point must set it too.
  std::promise<QString> Ready;  // empty, or why a server could not listen

 protected:
  void run() override {
    std::unique_ptr<QWebSocketServer> servers[SimRelayCount];
    // Declared after the servers so that it is destroyed before them. A pending socket is a child
    // of its server, which would otherwise delete it first and leave these pointers to delete it
    // again.
    std::vector<std::unique_ptr<QWebSocket>> clients[SimRelayCount];
    for (int i = 0; i < SimRelayCount; ++i) {
      if (!FPlans[i].On) continue;
      servers[i] = std::make_unique<QWebSocketServer>(QStringLiteral("soriva-sim"), QWebSocketServer::NonSecureMode);
      if (!servers[i]->listen(QHostAddress::LocalHost, FPlans[i].Port)) {
        Ready.set_value(SimRelayName(TSimRelayKind(i)) + QStringLiteral(": ") + servers[i]->errorString());
        return;
      }
      // With port 0 the system picks one, so the real port is read back. It is stored before Ready
      // is set, which lets Url() be used as soon as Start() returns.
      FOwner.FPorts[i] = servers[i]->serverPort();
      QWebSocketServer* server = servers[i].get();
      auto* list = &clients[i];
      connect(server, &QWebSocketServer::newConnection, server, [this, server, list, i] {
        // One signal may stand for several waiting connections, so the queue is emptied. This runs
        // on the same thread as the tick, so the client lists need no lock.
        while (QWebSocket* s = server->nextPendingConnection()) {
          list->emplace_back(s);
          ++FOwner.FClients[i];
          // A new Wolfx client hears a heartbeat at once instead of waiting up to a minute for the
          // next one.
          if (TSimRelayKind(i) == TSimRelayKind::Wolfx) s->sendTextMessage(QString::fromUtf8(SimWolfxHeartbeat(Now())));
        }
      });
    }
    QTimer timer;
    connect(&timer, &QTimer::timeout, &timer, [&] {
      // Polling the flag also ends the loop when Stop() called quit() before exec() had begun.
      if (isInterruptionRequested()) {
        quit();
        return;
      }
      for (int i = 0; i < SimRelayCount; ++i) {
        if (!servers[i]) continue;
        auto& list = clients[i];
        // Closed sockets are removed here rather than in a signal of their own, so none is deleted
        // while it is still emitting. The client count goes down with the list.
        std::erase_if(list, [&](const std::unique_ptr<QWebSocket>& s) {
          const bool gone = s->state() == QAbstractSocket::UnconnectedState;
          if (gone) --FOwner.FClients[i];
          return gone;
        });
        // Due() runs even with no client connected: reports are then marked and counted all the
        // same, and a client that connects later does not get them.
        for (const QByteArray& message : Due(TSimRelayKind(i)))
          for (auto& s : list) s->sendTextMessage(QString::fromUtf8(message));
      }
    });
    timer.start(TickMs);
    Ready.set_value(QString());
    // Start() may have returned as soon as Ready was set, and Stop() may have followed before this
    // point.
    if (!isInterruptionRequested()) exec();
    for (auto& list : clients)
      for (auto& s : list) s->abort();
  }

 private:
  TDateTime Now() const { return FOwner.FClock.Now(); }

  // The messages of one relay that have come due since the last tick, as the faults leave them.
  std::vector<QByteArray> Due(TSimRelayKind kind) {
    const int k = int(kind);
    const TDateTime now = Now();
    std::vector<QByteArray> out;
    const std::vector<TSimQuake>& quakes = FOwner.FLevels->Scenario().Quakes;
    for (size_t q = 0; q < quakes.size(); ++q) {
      // The origin belongs to the current time, so a quake that comes round again has another
      // origin, and its reports get new keys in FSent.
      const auto origin = FOwner.FLevels->OriginFor(now, q);
      if (!origin || quakes[q].Reports.empty()) continue;
      const QString eventId = SimEventId(quakes[q], *origin);
      for (size_t r = 0; r < quakes[q].Reports.size(); ++r) {
        const TSimReport& report = quakes[q].Reports[r];
        // The delay is read afresh on each tick, so SetDelayMs() also moves reports not yet sent.
        // A report at 8.3 s with a delay of 500 ms is due 8.8 s after the origin.
        const TDateTime due = *origin + Seconds(report.AfterOriginSec) + std::chrono::milliseconds(FOwner.FDelayMs[k].load());
        const int64_t late = (now - due).count();
        // An early report is left unmarked for a later tick. One exactly 5000 ms late still goes
        // out; at 5001 ms it is passed over.
        if (late < 0 || late > StaleMs) continue;
        // A report stays inside the 5 s window for some 500 ticks, so this mark is what makes it
        // go out once. It is set before the fault is taken, so a dropped or silenced report is
        // lost, not retried on the next tick.
        if (!FSent.insert({k, origin->Ms(), q, r}).second) continue;
        const auto message = SimRelayMessage(kind, quakes[q], report, *origin, eventId, now);
        if (!message) continue;
        const auto fault = FOwner.TakeFault(kind, Clock().MonotonicMs());
        if (fault == TSimRelayFaultKind::Drop || fault == TSimRelayFaultKind::Silence) continue;
        // The raw control character and the missing end make it invalid JSON. The hex escape stops
        // at "g", which is no hex digit; a letter from a to f there would be read as part of the
        // escape.
        if (fault == TSimRelayFaultKind::Garbage) out.push_back("{\"code\":556,\"issue\":\x01garbage");
        else if (fault == TSimRelayFaultKind::Oversized) out.push_back(QByteArray(SimOversizedBytes, ' ') + *message);
        else out.push_back(*message);
        // Counts a message once however many clients there are; garbage and oversized ones count,
        // dropped and silenced ones and heartbeats do not.
        ++FOwner.FSent[k];
      }
    }
    if (kind == TSimRelayKind::Wolfx && now.Ms() - FLastHeartbeat >= HeartbeatMs) {
      // Noted before the fault check, so a heartbeat that falls into a silence is skipped.
      // Otherwise it would be tried on each tick and go out the moment the silence ended.
      FLastHeartbeat = now.Ms();
      if (!FOwner.TakeFault(kind, -1)) out.push_back(SimWolfxHeartbeat(now));
    }
    return out;
  }

  TSimRelays& FOwner;
  TSimRelayPlan FPlans[SimRelayCount];
  // Relay, origin in ms, quake index and report index of the reports already handled. It belongs
  // to one server run: after Stop() and Start() it is empty, and a report still inside the window
  // goes out again.
  std::set<std::tuple<int, int64_t, size_t, size_t>> FSent;
  int64_t FLastHeartbeat = 0;
};

TSimRelays::TSimRelays(std::shared_ptr<const TSimLevels> levels, TSimClock clock)
    : FLevels(std::move(levels)), FClock(clock) {}

// The thread works on this object's fields through a reference, so it must have ended before they
// are destroyed.
TSimRelays::~TSimRelays() { Stop(); }

bool TSimRelays::Start(const TSimRelayPlan (&plans)[SimRelayCount], QString* error) {
  // While the servers run, another call changes nothing and its plans are ignored; Stop() comes
  // first.
  if (FServer) return true;
  for (int i = 0; i < SimRelayCount; ++i) FDelayMs[i] = plans[i].DelayMs;
  FServer = std::make_unique<TServer>(*this, plans);
  std::future<QString> ready = FServer->Ready.get_future();
  FServer->start();
  // Blocks until run() has either opened all the servers or given up on one.
  const QString why = ready.get();
  if (why.isEmpty()) return true;
  if (error) *error = why;
  Stop();
  return false;
}

void TSimRelays::Stop() {
  if (!FServer) return;
  // The flag goes up before quit(), so the thread sees the stop whether or not its event loop has
  // started. A QThread must have finished before it is destroyed, hence the wait.
  FServer->requestInterruption();
  FServer->quit();
  FServer->wait();
  FServer.reset();
}

QString TSimRelays::Url(TSimRelayKind kind) const {
  return QStringLiteral("ws://127.0.0.1:%1/%2")
      .arg(Port(kind))
      .arg(kind == TSimRelayKind::P2P ? QStringLiteral("v2/ws") : QStringLiteral("jma_eew"));
}

void TSimRelays::AddFault(const TSimRelayFault& fault) {
  std::lock_guard lock(FMutex);
  FFaults.push_back(fault);
}

// nowMs < 0: a heartbeat, which only a silence holds back.
std::optional<TSimRelayFaultKind> TSimRelays::TakeFault(TSimRelayKind kind, int64_t nowMs) {
  std::lock_guard lock(FMutex);
  const int k = int(kind);
  // Silences are measured on the monotonic clock, not the world clock. Of nowMs just the sign
  // matters.
  const int64_t mono = Clock().MonotonicMs();
  // While a silence lasts, the waiting faults stay untouched, so their counts are still whole
  // afterwards.
  if (mono < FSilentUntilMs[k]) return TSimRelayFaultKind::Silence;
  for (auto it = FFaults.begin(); it != FFaults.end(); ++it) {
    if (it->Relay && *it->Relay != kind) continue;
    if (it->Kind == TSimRelayFaultKind::Silence) {
      // The silence starts when a message first meets it, not when it was added: taken at 5000
      // with ms=10000, it holds until 15000.
      FSilentUntilMs[k] = mono + it->Ms;
      FFaults.erase(it);
      return TSimRelayFaultKind::Silence;
    }
    // A heartbeat passes over the other faults without using them up and goes on looking for a
    // silence further down the list.
    if (nowMs < 0) continue;
    const TSimRelayFaultKind hit = it->Kind;
    // With count=2 the first hit leaves 1 and the second reaches 0 and removes the fault. The kind
    // is copied first because erasing invalidates the iterator.
    if (--it->Count <= 0) FFaults.erase(it);
    return hit;
  }
  return std::nullopt;
}

std::vector<TIniSetting> SimRelaySettings(const TSimRelays& relays, const TSimRelayPlan (&plans)[SimRelayCount]) {
  std::vector<TIniSetting> out;
  const auto add = [&](TSimRelayKind kind, const char* on, const char* url) {
    // A relay that is off still gets its switch, as "0", but no address. The address holds the
    // live port, so this is to be called after Start().
    const bool served = plans[int(kind)].On;
    out.push_back({QStringLiteral("EEW"), QLatin1String(on), served ? QStringLiteral("1") : QStringLiteral("0")});
    if (served) out.push_back({QStringLiteral("EEW"), QLatin1String(url), relays.Url(kind)});
  };
  add(TSimRelayKind::P2P, "RelayP2P", "RelayP2PURL");
  add(TSimRelayKind::Wolfx, "RelayWolfx", "RelayWolfxURL");
  return out;
}
