/*
 * Reads earthquake warnings from two WebSocket relays and queues them as TEEWRec reports. Start
 * launches a TThread whose run builds a TLink, so the socket and timer belong to that thread. A
 * tick every 50 ms moves the link between waiting, opening and open, while the socket's signals
 * report success, loss and messages. A text message goes through RelayParse, gets its source and
 * time, and is pushed onto the queue. The parsers throw TParseFault for unreadable fields, and
 * RelayParse turns that into a log line and a null result.
 */
#include "eew/eew_relay.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/date_parse.h"
#include "common/globals.h"
#include "common/log.h"
#include "eew/eew_json.h"
#include "geo/tables.h"

namespace {

const QString ParsePlace = QStringLiteral("TEEWRelay.Parse");

struct TParseFault {
  QString Text;
};

QJsonValue Need(const QJsonObject& o, const char* name) {
  const QJsonValue v = o.value(QLatin1String(name));
  if (v.isUndefined() || v.isNull()) throw TParseFault{QStringLiteral("no member \"%1\"").arg(QLatin1String(name))};
  return v;
}

// Takes a number or a text holding one: 5.5 and "5.5" give the same. The finite test keeps NaN and
// infinity out of the report.
double NeedNumber(const QJsonObject& o, const char* name) {
  const QJsonValue v = Need(o, name);
  bool ok = v.isDouble();
  const double d = ok ? v.toDouble() : v.toString().toDouble(&ok);
  if (!ok || !std::isfinite(d)) throw TParseFault{QStringLiteral("%1 is not a number").arg(QLatin1String(name))};
  return d;
}

QString NeedText(const QJsonObject& o, const char* name) {
  const QJsonValue v = Need(o, name);
  if (!v.isString()) throw TParseFault{QStringLiteral("%1 is not a text").arg(QLatin1String(name))};
  return EEWCleanText(v.toString());
}

TDateTime NeedTime(const QJsonObject& o, const char* name) {
  const TDateTime t = StrToDateTimeEx2(NeedText(o, name));
  if (t.IsZero()) throw TParseFault{QStringLiteral("%1 is not a time").arg(QLatin1String(name))};
  return t;
}

// A position, or (0, 0) when unknown (P2P: -200) or implausible.
QPointF Position(double lon, double lat) {
  if (EEWPlausiblePosition(lon, lat)) return QPointF(lon, lat);
  // -200 in either value is the known mark for an unknown place and stays out of the log.
  if (lon != -200 && lat != -200)
    WriteLog(ltError, ParsePlace, QStringLiteral("epicentre out of range, read as unknown: %1 %2").arg(lon).arg(lat));
  return QPointF();
}

// Cuts the fraction, so 10.9 gives "10km"; a negative depth gives an empty text, which DepthKm
// reads as 0.
QString DepthText(double km) { return km < 0 ? QString() : QString::number(int(km)) + QStringLiteral("km"); }

// P2P's intensity scale (10..70) in the monitor's text form; "不明" for anything else.
QString P2PScaleText(int scale) {
  switch (scale) {
    case 0: return QStringLiteral("0");
    case 10: return QStringLiteral("1");
    case 20: return QStringLiteral("2");
    case 30: return QStringLiteral("3");
    case 40: return QStringLiteral("4");
    case 45: return QStringLiteral("5弱");
    case 50: return QStringLiteral("5強");
    case 55: return QStringLiteral("6弱");
    case 60: return QStringLiteral("6強");
    case 70: return QStringLiteral("7");
    default: return QStringLiteral("不明");
  }
}

// Wolfx's "5-"/"5+" in the monitor's text form ("5弱"/"5強").
QString WolfxIntensityText(QString text) {
  if (text.endsWith(QLatin1Char('-'))) return text.chopped(1) + QStringLiteral("弱");
  if (text.endsWith(QLatin1Char('+'))) return text.chopped(1) + QStringLiteral("強");
  return text;
}

PEEWRec ParseP2P(const QJsonObject& o, const std::vector<TEpicenterRec>& epicenters) {
  // Other codes leave before any member is demanded, so they are dropped without a log entry.
  if (o.value(QStringLiteral("code")).toInt() != 556) return nullptr;
  auto rec = std::make_unique<TEEWRec>();
  const QJsonObject issue = Need(o, "issue").toObject();
  rec->ReportID = NeedText(issue, "eventId");
  bool ok = false;
  rec->ReportNo = NeedText(issue, "serial").trimmed().toInt(&ok);
  if (!ok) throw TParseFault{QStringLiteral("serial is not a whole number")};
  rec->ReportTime = NeedTime(issue, "time");
  rec->IsCancel = o.value(QStringLiteral("cancelled")).toBool();
  rec->IsTraining = o.value(QStringLiteral("test")).toBool();
  rec->IsAlert = true;  // code 556 carries warnings only
  rec->HypeType = QStringLiteral("eew");
  const QJsonValue quake = o.value(QStringLiteral("earthquake"));
  // Only a cancellation may lack the earthquake; its origin time then stays zero, which is what
  // CompleteCancellation looks for.
  if (quake.isObject()) {
    const QJsonObject e = quake.toObject();
    rec->OccurTime = NeedTime(e, "originTime");
    const QJsonObject h = Need(e, "hypocenter").toObject();
    rec->EpicenterName = NeedText(h, "name");
    rec->EpicenterCoder = GetEpicenterCode(epicenters, rec->EpicenterName);
    rec->Epicenter = Position(NeedNumber(h, "longitude"), NeedNumber(h, "latitude"));
    rec->Depth = DepthText(NeedNumber(h, "depth"));
    // A negative magnitude, such as -1, is stored as 0.
    rec->Magunitude = float(std::max(0.0, NeedNumber(h, "magnitude")));
  } else if (!rec->IsCancel) {
    throw TParseFault{QStringLiteral("no member \"earthquake\"")};
  }
  // The highest scaleFrom of the areas is the maximum: 40, 55 and 45 give 55, "6弱". With no areas
  // it stays -1 and reads "不明".
  int top = -1;
  for (const QJsonValue area : o.value(QStringLiteral("areas")).toArray())
    top = std::max(top, int(area.toObject().value(QStringLiteral("scaleFrom")).toDouble(-1)));
  rec->MaxShindo = P2PScaleText(top);
  return rec;
}

PEEWRec ParseWolfx(const QJsonObject& o, const std::vector<TEpicenterRec>& epicenters) {
  const QJsonValue type = o.value(QStringLiteral("type"));
  // A message with no type at all is still read as a report; only another type is passed over.
  if (!type.isUndefined() && type.toString() != QLatin1String("jma_eew")) return nullptr;  // heartbeat, pong
  auto rec = std::make_unique<TEEWRec>();
  rec->ReportID = NeedText(o, "EventID");
  const double serial = NeedNumber(o, "Serial");
  // The range is checked before the cast, since a double outside int32_t has no defined
  // conversion; 3.0 passes, 3.5 does not.
  if (serial != std::floor(serial) || std::abs(serial) > 1e6) throw TParseFault{QStringLiteral("Serial is not a whole number")};
  rec->ReportNo = int32_t(serial);
  rec->ReportTime = NeedTime(o, "AnnouncedTime");
  rec->OccurTime = NeedTime(o, "OriginTime");
  rec->EpicenterName = NeedText(o, "Hypocenter");
  rec->EpicenterCoder = GetEpicenterCode(epicenters, rec->EpicenterName);
  rec->Epicenter = Position(NeedNumber(o, "Longitude"), NeedNumber(o, "Latitude"));
  rec->Magunitude = float(std::max(0.0, NeedNumber(o, "Magunitude")));
  rec->Depth = DepthText(NeedNumber(o, "Depth"));
  rec->MaxShindo = WolfxIntensityText(NeedText(o, "MaxIntensity"));
  rec->IsAlert = o.value(QStringLiteral("isWarn")).toBool();
  rec->IsFinal = o.value(QStringLiteral("isFinal")).toBool();
  rec->IsCancel = o.value(QStringLiteral("isCancel")).toBool();
  rec->IsTraining = o.value(QStringLiteral("isTraining")).toBool();
  rec->HypeType = QStringLiteral("eew");
  return rec;
}

}  // namespace

QString EEWSourceName(TEEWRelayKind kind) {
  return kind == TEEWRelayKind::P2P ? QStringLiteral("P2P地震情報") : QStringLiteral("Wolfx");
}

PEEWRec RelayParse(TEEWRelayKind kind, const QByteArray& text, const std::vector<TEpicenterRec>& epicenters) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    WriteLog(ltError, ParsePlace, EEWSourceName(kind) + QStringLiteral(": not a JSON object"));
    return nullptr;
  }
  // A fault ends only this message: the half-filled record is released as the exception leaves the
  // parser.
  try {
    PEEWRec rec = kind == TEEWRelayKind::P2P ? ParseP2P(doc.object(), epicenters) : ParseWolfx(doc.object(), epicenters);
    if (rec && DebugMode.load()) rec->Json = QString::fromUtf8(text);
    return rec;
  } catch (const TParseFault& fault) {
    WriteLog(ltError, ParsePlace, EEWSourceName(kind) + QStringLiteral(": ") + fault.Text);
    return nullptr;
  }
}

std::chrono::milliseconds TRelayBackoff::Next() {
  const std::chrono::milliseconds wait = FNext;
  FNext = std::min(FNext * 2, Longest);
  return wait;
}

bool RelayUrlAllowed(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("wss")) return true;
  if (url.scheme() != QLatin1String("ws")) return false;
  // QHostAddress only reads numeric addresses, so of host names just localhost gets through
  // without TLS.
  const QHostAddress address(url.host());
  return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

// The connection, on the relay's thread: tries, reads, pings and gives up on silence by the clock.
class TEEWRelay::TLink : public QObject {
 public:
  explicit TLink(TEEWRelay& owner) : FOwner(owner), FUrl(owner.FConfig.Url) {
    FSocket.setMaxAllowedIncomingMessageSize(quint64(RelayMaxMessageBytes));
    FSocket.setMaxAllowedIncomingFrameSize(quint64(RelayMaxMessageBytes));
    connect(&FSocket, &QWebSocket::connected, this, [this] { Opened(); });
    connect(&FSocket, &QWebSocket::disconnected, this, [this] { Lost(FSocket.closeReason()); });
    connect(&FSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { Lost(FSocket.errorString()); });
    connect(&FSocket, &QWebSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      // Never ignored: the handshake fails and the relay counts as down.
      if (!errors.isEmpty()) FLastSslError = errors.first().errorString();
    });
    connect(&FSocket, &QWebSocket::textMessageReceived, this, [this](const QString& text) { Message(text.toUtf8()); });
    // Binary messages are not read, but they show that the peer is alive.
    connect(&FSocket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) { Heard(); });
    connect(&FSocket, &QWebSocket::pong, this, [this] {
      ++FOwner.FPongs;
      Heard();
    });
    connect(&FTimer, &QTimer::timeout, this, [this] {
      if (QThread::currentThread()->isInterruptionRequested()) QThread::currentThread()->quit();
      Tick();
    });
    FTimer.start(RelayTick);
    // A refused address leaves the link in sOff for good: the thread runs on idle until the relay
    // is destroyed.
    if (!RelayUrlAllowed(FUrl)) {
      WriteLog(ltError, Place(), QStringLiteral("address refused (wss:// only, ws:// to this machine only): ") + FUrl.toString());
      FState = sOff;
    }
    // FNextAttempt is still 0, so the first try starts now and not a tick later.
    Tick();
  }

 private:
  // Open leads from sWaiting to sOpening and Opened on to sOpen; Lost leads from both back to
  // sWaiting. Nothing leaves sOff.
  enum TState { sWaiting, sOpening, sOpen, sOff };

  QString Place() const { return QStringLiteral("TEEWRelay.") + FOwner.FName; }
  static int64_t Now() { return Clock().MonotonicMs(); }

  void Tick() {
    const int64_t now = Now();
    switch (FState) {
      case sWaiting:
        if (now >= FNextAttempt) Open(now);
        break;
      case sOpening:
        if (now - FSince >= RelayConnectLimit.count()) Drop(QStringLiteral("no connection within %1 s").arg(RelayConnectLimit.count() / 1000));
        break;
      case sOpen:
        // Silence is tested before the ping is due. A mute peer is pinged about 20 s and 40 s
        // after opening and dropped at 60 s, when a third ping would follow.
        if (now - FHeard >= RelaySilenceLimit.count()) {
          Drop(QStringLiteral("nothing heard for %1 s").arg(RelaySilenceLimit.count() / 1000));
        } else if (now - FPinged >= RelayPingEvery.count()) {
          FPinged = now;
          FSocket.ping();
        }
        break;
      case sOff:
        break;
    }
  }

  void Open(int64_t now) {
    // Set before the socket opens, because Lost ignores errors that arrive in any state but
    // sOpening and sOpen.
    FState = sOpening;
    FSince = now;
    FOwner.FNextAttemptMs = 0;
    ++FOwner.FAttempts;
    FLastSslError.clear();
    FSocket.open(QNetworkRequest(FUrl));
  }

  void Opened() {
    if (FState != sOpening) return;
    FState = sOpen;
    // Both clocks restart here; values left from the last connection could trip the silence limit
    // at the next tick.
    FHeard = FPinged = Now();
    FBackoff.Reset();
    ++FOwner.FConnects;
    FOwner.FUp = true;
    if (FOutage) WriteLog(ltInfo, Place(), QStringLiteral("connected again"));
    FOutage = false;
    WriteDebug(FOwner.FName + QStringLiteral(": connected"));
  }

  // The try or the connection ended: the next try after the backoff; logged once per outage.
  void Lost(const QString& reason) {
    // Counts each end once: a second signal for the same end, or one that abort causes in Drop,
    // finds sWaiting and would otherwise double the wait again.
    if (FState != sOpening && FState != sOpen) return;
    FState = sWaiting;
    FOwner.FUp = false;
    // The next try's time is set before the failure is counted: whoever sees the count sees it.
    const int64_t next = Now() + FBackoff.Next().count();
    FNextAttempt = next;
    FOwner.FNextAttemptMs = next;
    ++FOwner.FFailures;
    const QString why = FLastSslError.isEmpty() ? reason : FLastSslError;
    if (!FOutage) WriteLog(ltNetError, Place(), QStringLiteral("down: ") + (why.isEmpty() ? QStringLiteral("closed") : why));
    FOutage = true;
    WriteDebug(FOwner.FName + QStringLiteral(": down, next try in %1 ms").arg(next - Now()));
  }

  void Drop(const QString& reason) {
    // Lost comes before abort, so the reason given here is logged and not the socket's close
    // reason.
    Lost(reason);
    FSocket.abort();
  }

  void Heard() { FHeard = Now(); }

  void Message(const QByteArray& text) {
    // Every text message counts as a sign of life, even one that RelayParse turns down.
    Heard();
    ++FOwner.FMessages;
    PEEWRec rec = RelayParse(FOwner.FConfig.Kind, text, FOwner.FEpicenterList);
    if (!rec) return;
    rec->Source = FOwner.FName;
    rec->DateTime = CorrectedNow();
    FOwner.FQueue.Push(std::move(rec));
    // Counted after the push, so whoever sees the count raised knows that the report has been
    // handed over.
    ++FOwner.FRecordsQueued;
  }

  // The owner outlives the link, because its destructor waits for the thread; the counters raised
  // through it are atomic for readers on other threads.
  TEEWRelay& FOwner;
  const QUrl FUrl;
  QWebSocket FSocket;
  QTimer FTimer;
  TRelayBackoff FBackoff;
  TState FState = sWaiting;
  int64_t FNextAttempt = 0, FSince = 0, FHeard = 0, FPinged = 0;
  bool FOutage = false;
  QString FLastSslError;
};

class TEEWRelay::TThread : public QThread {
 public:
  explicit TThread(TEEWRelay& owner) : FOwner(owner) { setObjectName(QStringLiteral("TEEWRelay.") + owner.FName); }

 protected:
  void run() override {
    try {
      // Local to run, so that the socket and timer are created, used and destroyed on this thread.
      TLink link(FOwner);
      // A stop asked for before the loop runs is seen here or by the link's next tick.
      if (!isInterruptionRequested()) exec();
    } catch (...) {
      // An exception leaving run would end the whole program.
      WriteLog(ltError, QStringLiteral("TEEWRelay.") + FOwner.FName, ExceptionText(std::current_exception()));
    }
  }

 private:
  TEEWRelay& FOwner;
};

// Starts no thread yet. FName reads FConfig, so FConfig must stay declared before it: members are
// initialised in the order of their declaration.
TEEWRelay::TEEWRelay(TEEWQueue& queue, TEEWRelayConfig config, const QString& epicenterPath)
    : FQueue(queue),
      FConfig(std::move(config)),
      FName(EEWSourceName(FConfig.Kind)),
      FEpicenterList(PrepareEpicenterList(epicenterPath)) {
  WriteLog(ltInfo, QStringLiteral("TEEWRelay.") + FName, QStringLiteral("start thread: ") + FConfig.Url);
}

TEEWRelay::~TEEWRelay() {
  if (FThread) {
    FThread->requestInterruption();
    FThread->quit();
    // The thread uses the members by reference, so they must not be destroyed before it has ended.
    FThread->wait();
  }
  WriteLog(ltInfo, QStringLiteral("TEEWRelay.") + FName, QStringLiteral("end thread"));
}

void TEEWRelay::Start() {
  // A later call changes nothing, even when the thread has already ended.
  if (FThread) return;
  FThread = std::make_unique<TThread>(*this);
  FThread->start();
}
