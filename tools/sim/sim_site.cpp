/*
 * Answers one simulated HTTP request at a time, with no sockets of its own. Handle passes /_sim/
 * paths to Control, which reads or changes the simulator's state; other requests go through Route,
 * then past the fault switches, which may replace or spoil the answer, and into the log. Route
 * tries the services in a fixed order and ends in a 404. Whether a second's image or warning
 * document exists yet follows from the request's arrival time, the publish delay and a hash of the
 * second, so no timer or list of published seconds is kept. Delay and jitter are atomics and the
 * image cache has its own mutex, since requests may read them while a control request changes
 * them.
 */
#include "sim/sim_site.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include "common/clock.h"
#include "sim/sim_board.h"
#include "sim/sim_echo.h"
#include "sim/sim_oauth.h"
#include "sim/sim_eew.h"
#include "sim/sim_history.h"
#include "sim/sim_volcano.h"
#include "sim/sim_locate.h"

namespace {

// Limit on rendered images kept. The oldest insertion goes first; a cache hit does not renew an
// entry.
constexpr size_t CacheSize = 256;

// Takes yyyymmddhhnnss. Text of another length gives an empty time, which the callers test with
// IsZero before using it.
TDateTime ParseSecond(const QString& text) {
  if (text.size() != 14) return {};
  return TDateTime::Encode(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt(),
                           text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt());
}

// Leaves the content type at plain text and the action at aSend; callers that send HTML or JSON
// set the type afterwards.
TSimAnswer Text(int status, const QByteArray& body) {
  TSimAnswer a;
  a.Status = status;
  a.Body = body;
  return a;
}

}  // namespace

// Returns the first header of that name, whatever its letter case. A missing header and one with
// an empty value look the same to the caller.
QByteArray TSimRequest::Header(const QByteArray& name) const {
  for (const auto& [k, v] : Headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// FLevels must stay declared before FRenderer and FClock: members are initialised in declaration
// order and both read the scenario through it. The parameter has been moved from by then, so the
// initialisers use FLevels, which must not be null. The jitter comes from the scenario, the delay
// from the caller.
TSimSite::TSimSite(std::shared_ptr<const TSimLevels> levels, int publishDelayMs)
    : FLevels(std::move(levels)),
      FRenderer(FLevels->Stations()),
      FClock(FLevels->Scenario().Roughness.ClockOffsetMs, FLevels->Scenario().Roughness.ClockDriftMsPerMin,
             Clock().NowJst()),
      FPublishDelayMs(publishDelayMs),
      FJitterMs(FLevels->Scenario().Roughness.JitterMs),
      FEcho(std::make_shared<TSimEcho>()),
      FOAuth(std::make_shared<TSimOAuth>()),
      FBoard(std::make_shared<TSimBoard>()) {}

// Compares exactly, letter case included. An unknown name leaves kind untouched, and Handle relies
// on that to keep its fallback kind.
bool TSimSite::KindFromName(const QString& name, TKyoshinIndex& kind) {
  for (int i = 0; i < KyoshinIndexCount; ++i)
    if (KyoshinIndexName(TKyoshinIndex(i)) == name) {
      kind = TKyoshinIndex(i);
      return true;
    }
  return false;
}

// The same page serves unpublished seconds, malformed paths and the injected NotFound fault, so a
// client cannot tell them apart.
TSimAnswer TSimSite::NotFound() {
  TSimAnswer a = Text(404, "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>");
  a.ContentType = "text/html; charset=iso-8859-1";
  return a;
}

bool TSimSite::Missing(TDateTime second) const {
  const uint64_t s = uint64_t(second.TruncSecond().Ms() / 1000);
  return double(SimHash(s ^ 0x4D495353ull) % 100000) < FLevels->Scenario().Roughness.MissingPercent * 1000;
}

// The second's share of the jitter is a hash draw from 0 to the jitter inclusive, hence the + 1.
// With a delay of 1500 and a jitter of 300, a second appears 1500 to 1800 ms after it begins, at
// the same moment for each request while the settings stand.
TDateTime TSimSite::PublicationTime(TDateTime second) const {
  // Read once, so that the test for zero and the modulus see the same value even if a control
  // request changes the jitter in between.
  const int jitter = FJitterMs.load();
  const uint64_t s = uint64_t(second.TruncSecond().Ms() / 1000);
  const int64_t share = jitter > 0 ? int64_t(SimHash(s ^ 0x4A495454ull) % uint64_t(jitter + 1)) : 0;
  return second.TruncSecond() + std::chrono::milliseconds(FPublishDelayMs.load() + share);
}

std::optional<TDateTime> TSimSite::PublishedAt(TDateTime second) const {
  if (Missing(second)) return std::nullopt;
  return PublicationTime(second);
}

// image is false for the warning document, which therefore appears even in seconds whose image is
// missing. A request arriving exactly at the publication time already gets the answer.
bool TSimSite::Published(TDateTime stamp, TDateTime arrival, bool image) const {
  if (image && Missing(stamp)) return false;
  return arrival >= PublicationTime(stamp);
}

// The lock is released while rendering, so requests for cached images need not wait for it. Two
// threads may then render the same picture; emplace keeps the first.
QByteArray TSimSite::Image(TKyoshinIndex kind, TDateTime second) {
  const auto key = std::make_pair(int(kind), second.TruncSecond().Ms());
  {
    std::lock_guard lock(FCacheMutex);
    if (auto it = FCache.find(key); it != FCache.end()) return it->second;
  }
  QByteArray gif = FRenderer.Render(FLevels->Levels(kind, second), second.TruncSecond());
  std::lock_guard lock(FCacheMutex);
  // The key is queued only when the map really took it, so queue and map hold the same keys once
  // each. The 257th insertion pushes out the oldest.
  if (FCache.emplace(key, gif).second) {
    FCacheOrder.push_back(key);
    if (FCacheOrder.size() > CacheSize) {
      FCache.erase(FCacheOrder.front());
      FCacheOrder.pop_front();
    }
  }
  return gif;
}

TSimAnswer TSimSite::BadImage(TSimFaultKind kind, TKyoshinIndex imageKind, TDateTime stamp) {
  TSimAnswer a;
  a.ContentType = "image/gif";
  // The body may share its data with the cached image. QByteArray copies on write, so the damage
  // done below stays in this answer and the cache keeps the good picture.
  a.Body = Image(imageKind, stamp);
  // The hash is OR-ed with 1, so the XOR value is not zero and each byte in the range really
  // changes. The last byte of the file is left as it was.
  if (kind == TSimFaultKind::BadGif) {
    // The picture data garbled from a third of the file on, the length unchanged.
    for (qsizetype i = a.Body.size() / 3; i < a.Body.size() - 1; ++i) a.Body[i] = char(a.Body[i] ^ char(SimHash(uint64_t(i)) | 1));
  } else if (kind == TSimFaultKind::HugeGif) {
    // The screen and the frame declare 65535 x 65535; the data stays that of the small image.
    auto put16 = [&](qsizetype at) { a.Body[at] = a.Body[at + 1] = char(0xFF); };
    // Bytes 6 to 9 of a GIF hold the screen's width and height. With both bytes 0xFF, byte order
    // does not matter.
    put16(6);
    put16(8);
    // The header and screen descriptor take 13 bytes. If the top flag bit is set, a colour table
    // follows: size bits of 7 mean 2 << 7 = 256 colours of 3 bytes, so the first block starts at
    // 13 + 768 = 781.
    qsizetype p = 13 + ((uchar(a.Body[10]) & 0x80) ? 3 * (2 << (uchar(a.Body[10]) & 7)) : 0);
    while (p < a.Body.size() && uchar(a.Body[p]) == 0x21) {  // extensions: label, then sub-blocks
      p += 2;
      while (p < a.Body.size() && uchar(a.Body[p]) != 0) p += 1 + uchar(a.Body[p]);
      ++p;
    }
    // The frame's width and height lie 5 and 7 bytes after its 0x2C marker. The last byte written
    // is p + 8, which the size test covers.
    if (p + 9 <= a.Body.size() && uchar(a.Body[p]) == 0x2C) {
      put16(p + 5);
      put16(p + 7);
    }
  } else {
    // Another picture: 320 x 240 of coloured noise, large enough to pass for an image.
    constexpr int Width = 320, Height = 240;
    std::vector<uint8_t> pixels(size_t(Width) * Height);
    // Uses colour indices 1 to 16, which the palette loop below fills; index 0 does not occur in
    // the picture. The stamp feeds the hash, so a repeated request gets the same noise.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(1 + SimHash(i ^ uint64_t(stamp.Ms())) % 16);
    std::array<uint32_t, 256> palette{};
    for (int i = 1; i <= 16; ++i) palette[size_t(i)] = SimSiteColor(i * 6);
    a.Body = EncodeIndexedGif(Width, Height, pixels, palette, 0);
  }
  return a;
}

TSimAnswer TSimSite::Handle(const TSimRequest& request) {
  const QByteArray path = request.Target.left(request.Target.indexOf('?') < 0 ? request.Target.size()
                                                                             : request.Target.indexOf('?'));
  // Control requests leave here, before faults and log: they use up no fault, add no log entry and
  // still work while faults are active.
  if (path.startsWith("/_sim/")) return Control(request);

  TSimTarget target = TSimTarget::Other;
  TDateTime stamp;
  QByteArray kindWord;
  // Route fills target, stamp and kindWord even for many answers that end in 404, so the fault
  // switches and the log can still tell what was asked for.
  TSimAnswer answer = Route(request, target, stamp, kindWord);

  // The second argument tells the switches whether a GIF is about to be sent, judged before a
  // fault changes the answer.
  const auto fault = FFaults.Take(target, answer.Status == 200 && answer.ContentType == "image/gif");
  const bool badContent = fault && IsBadContentFault(fault->Kind);
  if (fault) {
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
        // The routed answer may be a 404 for an unpublished second; the status is forced to 200 so
        // that the client goes on to read the body.
        answer.Status = 200;
        answer.Body = "{\"result\":{\"status\":\"success\",\"message\":\"\x83\x66\x81";  // cut short, not UTF-8
        break;
      case TSimFaultKind::GarbagePage:  // a maintenance page in the wrong encoding, not JSON either
        answer.Status = 200;
        answer.Body = "<html><body>\x83\x81\x83\x93\x83\x65\x83\x69\x83\x93\x83\x58\x92\x86 <p>\xff\xfe\x00{[</body></html>";
        break;
      case TSimFaultKind::BadGif: case TSimFaultKind::HugeGif: case TSimFaultKind::WrongSizeGif: {
        // Fallback for GIF requests without a kind word, such as the estimate and wave-front
        // images.
        TKyoshinIndex kind = acmap_s;
        KindFromName(QString::fromLatin1(kindWord), kind);
        answer = BadImage(fault->Kind, kind, stamp.IsZero() ? FLevels->Start() : stamp);
        break;
      }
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
  // Bytes records what goes out: a truncated body of 1001 bytes counts as 500, although
  // answer.Body stays whole here. Reset and stall set no byte count.
  switch (answer.Action) {
    case TSimAnswer::aReset: e.Answer = QStringLiteral("reset"); break;
    case TSimAnswer::aStall: e.Answer = QStringLiteral("stall"); break;
    case TSimAnswer::aTruncate: e.Answer = QStringLiteral("truncated"); e.Bytes = answer.Body.size() / 2; break;
    default: e.Answer = QString::number(answer.Status); e.Bytes = answer.Body.size(); break;
  }
  // Such a fault can leave the status at 200, so the log names it to tell it from a good answer.
  if (badContent) e.Answer += QStringLiteral("(%1)").arg(SimFaultKindName(fault->Kind));
  FLog.Add(e);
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
    // The path repeats itself: the folder's kind must equal the one before .gif, and the day
    // folder must be the first eight digits of the stamp. 20240102/20240103000000 is refused.
    if (stamp.IsZero() || m.captured(1) != m.captured(4) || !m.captured(3).startsWith(m.captured(2)) ||
        !KindFromName(m.captured(1), kind) || request.Method != "GET")
      return NotFound();
    if (!Published(stamp, request.Arrival, true)) return NotFound();
    TSimAnswer a;
    a.ContentType = "image/gif";
    a.Body = Image(kind, stamp);
    return a;
  }
  if (const auto m = extraRe.match(path); m.hasMatch()) {
    target = TSimTarget::Image;
    stamp = ParseSecond(m.captured(2));
    if (stamp.IsZero() || !Published(stamp, request.Arrival, true)) return NotFound();
    TSimAnswer a;
    a.ContentType = "image/gif";
    // One empty picture serves these image types; only its presence follows the publication rules.
    a.Body = EmptyGif();
    return a;
  }
  if (const auto m = eewRe.match(path); m.hasMatch()) {
    target = TSimTarget::Eew;
    stamp = ParseSecond(m.captured(1));
    if (stamp.IsZero() || !Published(stamp, request.Arrival, false)) return NotFound();
    TSimAnswer a;
    a.ContentType = "application/json; charset=utf-8";
    a.Body = SimEewDocument(*FLevels, stamp);
    return a;
  }
  if (loginRe.match(path).hasMatch()) return LongPeriodLogin(request);
  // This and the services below return nothing for paths that are not theirs, which lets the next
  // one try.
  if (auto x = FOAuth->Answer(request, path.toUtf8())) return *x;
  if (const auto h = SimHistoryAnswer(*FLevels, path, request.Arrival)) {
    TSimAnswer a = Text(h->Status, h->Body);
    a.ContentType = h->ContentType;
    return a;
  }
  if (const auto v = SimVolcanoAnswer(path, QString::fromUtf8(q < 0 ? QByteArray() : request.Target.mid(q + 1)), request.Arrival)) {
    TSimAnswer a = Text(v->Status, v->Body);
    a.ContentType = v->ContentType;
    return a;
  }
  if (auto located = SimLocateAnswer(path, QString::fromUtf8(q < 0 ? QByteArray() : request.Target.mid(q + 1))))
    return *located;
  if (path == QLatin1String("/version/")) {
    TSimAnswer a = Text(200, "<html><head><meta charset=\"utf-8\"><title>Soriva</title></head><body>"
                             "<p>Soriva <span id=\"lastversion\">" SORIVA_VERSION ".0</span></p></body></html>");
    a.ContentType = "text/html; charset=utf-8";
    return a;
  }
  if (auto board = FBoard->Answer(request, path)) return *board;
  return NotFound();
}

// GET hands out the form token; POST must carry it somewhere in its body, or gets a 403 without a
// session cookie. The session value is fixed, so each login yields the same one. Logout changes no
// cookie.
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
    return Text(200, FLog.Text(size_t(query.queryItemValue(QStringLiteral("from")).toLongLong())));
  }
  if (path == "/_sim/status") {
    QByteArray s = "scenario\t" + FLevels->Scenario().Name.toUtf8() + "\n";
    s += "start\t" + FLevels->Start().ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")).toLatin1() + "\n";
    s += "delay_ms\t" + QByteArray::number(FPublishDelayMs.load()) + "\n";
    s += "jitter_ms\t" + QByteArray::number(FJitterMs.load()) + "\n";
    s += "clock_offset_ms\t" + QByteArray::number(qlonglong(FClock.OffsetMsAt(Clock().NowJst()))) + "\n";
    s += "requests\t" + QByteArray::number(qulonglong(FLog.Count())) + "\n";
    for (const TSimFault& f : FFaults.Active()) s += "fault\t" + SimFaultText(f).toUtf8() + "\n";
    return Text(200, s);
  }
  if (path == "/_sim/echo") return FEcho->Answer(request);
  if (path == "/_sim/x" || path.startsWith("/_sim/x/")) return FOAuth->Control(request, path);
  if (path == "/_sim/clear") {
    const QString kind = query.queryItemValue(QStringLiteral("kind"));
    // Without a kind, the faults are cleared together. A given kind must parse, so a misspelt one
    // gets a 400 instead of clearing everything.
    const auto one = kind.isEmpty() ? std::nullopt : ParseSimFault(kind);
    if (!kind.isEmpty() && !one) return Text(400, "unknown fault kind\n");
    if (one) FFaults.Clear(one->Kind);
    else FFaults.Clear();
    return Text(200, "ok\n");
  }
  if (path == "/_sim/delay") {
    bool ok = false;
    const int ms = query.queryItemValue(QStringLiteral("ms")).toInt(&ok);
    if (!ok || ms < 0) return Text(400, "delay needs ms=N\n");
    // Both numbers are checked before either is stored: ms=2000&jitter=x gets a 400 and leaves the
    // old delay in place. Without a jitter item the present jitter stays.
    int jitter = FJitterMs.load();
    if (query.hasQueryItem(QStringLiteral("jitter"))) {
      jitter = query.queryItemValue(QStringLiteral("jitter")).toInt(&ok);
      if (!ok || jitter < 0) return Text(400, "jitter needs a number of ms\n");
    }
    FPublishDelayMs = ms;
    FJitterMs = jitter;
    return Text(200, "ok\n");
  }
  if (path == "/_sim/fault") {
    // A fault comes either whole in set or in parts, which are joined into the same text form for
    // the one parser: kind=K&count=2&ms=500 becomes "K,count=2,ms=500". For always, presence is
    // enough; its value is ignored.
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
    FFaults.Add(*fault);
    return Text(200, SimFaultText(*fault).toUtf8() + "\n");
  }
  return Text(404, "unknown control path\n");
}
