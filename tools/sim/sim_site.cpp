#include "sim/sim_site.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "sim/sim_eew.h"

namespace {

constexpr size_t CacheSize = 256;

TDateTime ParseSecond(const QString& text) {
  if (text.size() != 14) return {};
  return TDateTime::Encode(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt(),
                           text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt());
}

TSimAnswer Text(int status, const QByteArray& body) {
  TSimAnswer a;
  a.Status = status;
  a.Body = body;
  return a;
}

}  // namespace

QByteArray TSimRequest::Header(const QByteArray& name) const {
  for (const auto& [k, v] : Headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

TSimSite::TSimSite(std::shared_ptr<const TSimLevels> levels, int publishDelayMs)
    : levels_(std::move(levels)), publishDelayMs_(publishDelayMs) {}

bool TSimSite::KindFromName(const QString& name, TKyoshinIndex& kind) {
  for (int i = 0; i < KyoshinIndexCount; ++i)
    if (KyoshinIndexName(TKyoshinIndex(i)) == name) {
      kind = TKyoshinIndex(i);
      return true;
    }
  return false;
}

TSimAnswer TSimSite::NotFound() {
  TSimAnswer a = Text(404, "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>");
  a.ContentType = "text/html; charset=iso-8859-1";
  return a;
}

bool TSimSite::Published(TDateTime stamp, TDateTime arrival) const {
  return arrival >= stamp + std::chrono::milliseconds(publishDelayMs_.load());
}

QByteArray TSimSite::Image(TKyoshinIndex kind, TDateTime second) {
  const auto key = std::make_pair(int(kind), second.TruncSecond().Ms());
  {
    std::lock_guard lock(cacheMutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  QByteArray gif = renderer_.Render(levels_->Stations(), levels_->Levels(kind, second));
  std::lock_guard lock(cacheMutex_);
  if (cache_.emplace(key, gif).second) {
    cacheOrder_.push_back(key);
    if (cacheOrder_.size() > CacheSize) {
      cache_.erase(cacheOrder_.front());
      cacheOrder_.pop_front();
    }
  }
  return gif;
}

TSimAnswer TSimSite::Handle(const TSimRequest& request) {
  const QByteArray path = request.Target.left(request.Target.indexOf('?') < 0 ? request.Target.size()
                                                                             : request.Target.indexOf('?'));
  if (path.startsWith("/_sim/")) return Control(request);

  TSimTarget target = TSimTarget::Other;
  TDateTime stamp;
  QByteArray kindWord;
  TSimAnswer answer = Route(request, target, stamp, kindWord);

  if (const auto fault = faults_.Take(target)) {
    switch (fault->Kind) {
      case TSimFaultKind::NotFound: answer = NotFound(); break;
      case TSimFaultKind::ServerError:
        answer = Text(500, "<html><body><h1>500 Internal Server Error</h1></body></html>");
        answer.ContentType = "text/html";
        break;
      case TSimFaultKind::Reset: answer.Action = TSimAnswer::aReset; break;
      case TSimFaultKind::Stall:
        answer.Action = TSimAnswer::aStall;
        answer.StallMs = fault->Ms;
        break;
      case TSimFaultKind::Truncate: answer.Action = TSimAnswer::aTruncate; break;
      case TSimFaultKind::GarbageJson:
        answer.Status = 200;
        answer.Body = "{\"result\":{\"status\":\"success\",\"message\":\"\x83\x66\x81";  // cut short, not UTF-8
        break;
      default: break;
    }
  }

  TSimLogEntry e;
  e.Arrival = request.Arrival;
  e.Method = request.Method;
  e.Path = request.Target;
  e.Target = target;
  e.Stamp = stamp;
  e.Kind = kindWord;
  switch (answer.Action) {
    case TSimAnswer::aReset: e.Answer = QStringLiteral("reset"); break;
    case TSimAnswer::aStall: e.Answer = QStringLiteral("stall"); break;
    case TSimAnswer::aTruncate: e.Answer = QStringLiteral("truncated"); e.Bytes = answer.Body.size() / 2; break;
    default: e.Answer = QString::number(answer.Status); e.Bytes = answer.Body.size(); break;
  }
  log_.Add(e);
  return answer;
}

TSimAnswer TSimSite::Route(const TSimRequest& request, TSimTarget& target, TDateTime& stamp, QByteArray& kindWord) {
  static const QRegularExpression imageRe(QStringLiteral(
      R"((?:^|/)data/(?:[^/]+/)?map_img/RealTimeImg/([a-z0-9_]+)/(\d{8})/(\d{14})\.([a-z0-9_]+)\.gif$)"));
  static const QRegularExpression extraRe(
      QStringLiteral(R"((?:^|/)map_img/(?:EstShindoImg|PSWaveImg|LongPeriodImg)/[^?]*/(\d{8})/(\d{14})\.[a-z0-9_.]+\.gif$)"));
  static const QRegularExpression eewRe(QStringLiteral(R"((?:^|/)webservice/hypo/eew/(\d{14})\.json$)"));
  static const QRegularExpression loginRe(QStringLiteral(R"(/login/form/?$|/logout/?$)"));

  const int q = request.Target.indexOf('?');
  const QString path = QString::fromUtf8(q < 0 ? request.Target : request.Target.left(q));

  if (const auto m = imageRe.match(path); m.hasMatch()) {
    target = request.Header("Pragma").toLower().contains("no-cache") ? TSimTarget::Probe : TSimTarget::Image;
    kindWord = m.captured(1).toLatin1();
    stamp = ParseSecond(m.captured(3));
    TKyoshinIndex kind;
    if (stamp.IsZero() || m.captured(1) != m.captured(4) || !m.captured(3).startsWith(m.captured(2)) ||
        !KindFromName(m.captured(1), kind) || request.Method != "GET")
      return NotFound();
    if (!Published(stamp, request.Arrival)) return NotFound();
    TSimAnswer a;
    a.ContentType = "image/gif";
    a.Body = Image(kind, stamp);
    return a;
  }
  if (const auto m = extraRe.match(path); m.hasMatch()) {
    target = TSimTarget::Image;
    stamp = ParseSecond(m.captured(2));
    if (stamp.IsZero() || !Published(stamp, request.Arrival)) return NotFound();
    TSimAnswer a;
    a.ContentType = "image/gif";
    a.Body = EmptyGif();
    return a;
  }
  if (const auto m = eewRe.match(path); m.hasMatch()) {
    target = TSimTarget::Eew;
    stamp = ParseSecond(m.captured(1));
    if (stamp.IsZero() || !Published(stamp, request.Arrival)) return NotFound();
    TSimAnswer a;
    a.ContentType = "application/json; charset=utf-8";
    a.Body = SimEewDocument(*levels_, stamp);
    return a;
  }
  if (loginRe.match(path).hasMatch()) return LongPeriodLogin(request);
  if (path == QLatin1String("/version/")) {
    TSimAnswer a = Text(200, "<html><head><meta charset=\"utf-8\"><title>Soriva</title></head><body>"
                             "<p>Soriva <span id=\"lastversion\">" SORIVA_VERSION ".0</span></p></body></html>");
    a.ContentType = "text/html; charset=utf-8";
    return a;
  }
  return NotFound();
}

TSimAnswer TSimSite::LongPeriodLogin(const TSimRequest& request) {
  TSimAnswer a = Text(200, "<html><body>long-period monitor (simulated)</body></html>");
  a.ContentType = "text/html; charset=utf-8";
  if (request.Target.contains("logout")) return a;
  if (request.Method == "GET") {
    a.Headers.emplace_back("Set-Cookie", "csrftoken=simcsrftoken; Path=/");
  } else if (request.Method == "POST") {
    if (!request.Body.contains("simcsrftoken")) return Text(403, "CSRF verification failed");
    a.Headers.emplace_back("Set-Cookie", QByteArray("lmoniid2018=") + DefaultLmoniId + "; Path=/");
  }
  return a;
}

TSimAnswer TSimSite::Control(const TSimRequest& request) {
  const int q = request.Target.indexOf('?');
  const QByteArray path = q < 0 ? request.Target : request.Target.left(q);
  const QUrlQuery query(QString::fromUtf8(q < 0 ? QByteArray() : request.Target.mid(q + 1)));
  if (path == "/_sim/log") {
    return Text(200, log_.Text(size_t(query.queryItemValue(QStringLiteral("from")).toLongLong())));
  }
  if (path == "/_sim/status") {
    QByteArray s = "scenario\t" + levels_->Scenario().Name.toUtf8() + "\n";
    s += "start\t" + levels_->Start().ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toLatin1() + "\n";
    s += "delay_ms\t" + QByteArray::number(publishDelayMs_.load()) + "\n";
    s += "requests\t" + QByteArray::number(qulonglong(log_.Count())) + "\n";
    for (const TSimFault& f : faults_.Active()) s += "fault\t" + SimFaultText(f).toUtf8() + "\n";
    return Text(200, s);
  }
  if (path == "/_sim/clear") {
    faults_.Clear();
    return Text(200, "ok\n");
  }
  if (path == "/_sim/delay") {
    bool ok = false;
    const int ms = query.queryItemValue(QStringLiteral("ms")).toInt(&ok);
    if (!ok || ms < 0) return Text(400, "delay needs ms=N\n");
    publishDelayMs_ = ms;
    return Text(200, "ok\n");
  }
  if (path == "/_sim/fault") {
    QString faultText = query.queryItemValue(QStringLiteral("set"), QUrl::FullyDecoded);
    if (faultText.isEmpty()) {
      faultText = query.queryItemValue(QStringLiteral("kind"));
      for (const char* key : {"count", "rate", "target", "ms"}) {
        const QString v = query.queryItemValue(QString::fromLatin1(key));
        if (!v.isEmpty()) faultText += QStringLiteral(",%1=%2").arg(QLatin1String(key), v);
      }
      if (query.hasQueryItem(QStringLiteral("always"))) faultText += QStringLiteral(",always");
    }
    QString error;
    const auto fault = ParseSimFault(faultText, &error);
    if (!fault) return Text(400, error.toUtf8() + "\n");
    faults_.Add(*fault);
    return Text(200, SimFaultText(*fault).toUtf8() + "\n");
  }
  return Text(404, "unknown control path\n");
}
