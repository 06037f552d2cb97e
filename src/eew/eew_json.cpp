/*
 * Fetches one JSON document per second of corrected time over HTTP, converts it to a report record
 * and hands that to a queue. A worker thread repeats the path: SetNextImageTime picks a second and
 * its send time, RunCycle waits for it, AccessNow sends the request, and JsonParse reads the
 * answer. The client, the settings snapshot and the timing fields belong to that thread; other
 * threads read only the atomic counters. FAskedImageTime ties the cycles together, since the next
 * second is worked out from it.
 */
#include "eew/eew_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/clock.h"
#include "common/date_parse.h"
#include "common/globals.h"
#include "common/log.h"
#include "geo/tables.h"

namespace {

const QString ParsePlace = QStringLiteral("TEEWJson.JsonParse");

// A member that is missing or does not convert: the document gives no record.
struct TParseFault {
  // Not derived from std::exception, so AccessNow's handler would not catch it. JsonParse has to,
  // and any new caller of Member, ToInt or ToNumber needs a handler of its own.
  QString Text;
};

// A piece of an untrusted text fit for a log line.
QString Quoted(const QString& text) { return QLatin1Char('"') + EEWCleanText(text).left(32) + QLatin1Char('"'); }

// The text form of a member: a string's content, "true"/"false", a number as written by Qt.
QString Member(const QJsonObject& o, const char* name) {
  const auto it = o.constFind(QLatin1String(name));
  if (it == o.constEnd()) throw TParseFault{QStringLiteral("no member \"%1\"").arg(QLatin1String(name))};
  const QJsonValue v = *it;
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // 17 significant digits bring back the same double when the text is parsed again; a whole 12
    // becomes "12", which ToInt accepts.
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    // A null member counts as present but empty: report_num then reads as 0 and region_code falls
    // back to the name lookup, while a null magunitude fails in ToNumber and drops the record.
    case QJsonValue::Null: return QString();
    default: throw TParseFault{QStringLiteral("member \"%1\" is not a value").arg(QLatin1String(name))};
  }
}

int32_t ToInt(const QString& text, const char* name) {
  bool ok = false;
  const int32_t v = text.trimmed().toInt(&ok);
  if (!ok) throw TParseFault{QStringLiteral("%1 is not a whole number: %2").arg(QLatin1String(name), Quoted(text))};
  return v;
}

double ToNumber(const QString& text, const char* name) {
  bool ok = false;
  // Qt also converts "inf" and "nan" successfully, hence the separate finiteness test below.
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v))
    throw TParseFault{QStringLiteral("%1 is not a number: %2").arg(QLatin1String(name), Quoted(text))};
  return v;
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

std::vector<TEpicenterRec> LoadEpicenterList(const QString& path) {
  std::vector<TEpicenterRec> list = PrepareEpicenterList(path);
  // An empty table does not stop the feed; every lookup by name then gives code 0.
  if (list.empty()) WriteLog(ltError, QStringLiteral("TEEWJson.LoadEpicenterList"), QStringLiteral("no entries in ") + path);
  return list;
}

}  // namespace

TEEWTiming EEWNextTiming(TDateTime now, std::chrono::milliseconds kyoshinOffset) {
  TEEWTiming t;
  // With now 12:00:10.300 and an offset of 1000 ms, the site's time is 12:00:09.300, so the image
  // second is 12:00:10 and the request goes out at 12:00:11.500. The wait is therefore always more
  // than 0.5 s and at most 1.5 s.
  t.ImageTime = (now - kyoshinOffset).TruncSecond() + std::chrono::seconds(1);
  t.AccessTime = t.ImageTime + kyoshinOffset + EEWSafetyDelay;
  return t;
}

TEEWTiming EEWFollowingTiming(TDateTime asked, const TEEWTiming& due) {
  if (asked.IsZero()) return due;
  const std::chrono::seconds catchUp(EEWCatchUpSeconds);
  const TDateTime next = asked + std::chrono::seconds(1);
  const std::chrono::milliseconds offset = due.AccessTime - due.ImageTime;  // offset and safety delay
  // Behind: asked :10 and due :14 gives :11, and the following cycles work up to the due second.
  // With due :30 the limit applies and :20 is next, so :11 to :19 are given up.
  if (next < due.ImageTime) {
    const TDateTime missed = std::max(next, due.ImageTime - catchUp);
    return {missed, missed + offset};  // its time has passed: asked for at once
  }
  // Ahead, after the clock went back: asked :10 and due :05 gives :11 at its own later time, so
  // nothing is asked twice. With due :00, :11 is more than ten seconds ahead and the due second is
  // taken instead.
  if (next > due.ImageTime && next <= due.ImageTime + catchUp) return {next, next + offset};
  return due;
}

QString EEWRequestUrl(const TEEWFeedSettings& settings, TDateTime imageTime, uint32_t count) {
  QString url = settings.EEW + QStringLiteral("?jQuery(count)");
  // Replaced first, so placeholders inside BaseURL are filled in too. No slash is inserted: with
  // the default template BaseURL must end in one.
  url.replace(QStringLiteral("(BaseURL)"), settings.BaseURL, Qt::CaseInsensitive);
  url.replace(QStringLiteral("(datetime)"), imageTime.ToString(QStringLiteral("yyyyMMddhhmmss")), Qt::CaseInsensitive);
  url.replace(QStringLiteral("(count)"), QString::number(count), Qt::CaseInsensitive);
  return url;
}

bool EEWPlausiblePosition(double lon, double lat) {
  return lon >= EEWMinLongitude && lon <= EEWMaxLongitude && lat >= EEWMinLatitude && lat <= EEWMaxLatitude;
}

int32_t GetEpicenterCode(const std::vector<TEpicenterRec>& list, const QString& name) {
  for (const TEpicenterRec& rec : list)
    if (rec.Name == name) return rec.Code;
  return 0;
}

QString EEWCleanText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // This covers CR and LF, so a report's text cannot begin a line of its own in the log. The
    // loop sees UTF-16 units; surrogate halves have another category and stay paired.
    const bool control = c.category() == QChar::Other_Control;  // C0, DEL, C1
    const bool separator = u == 0x2028 || u == 0x2029;
    const bool direction = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
                           (u >= 0x2066 && u <= 0x2069);
    if (!control && !separator && !direction) out += c;
  }
  return out;
}

PEEWRec JsonParse(const QString& text, const std::vector<TEpicenterRec>& epicenters, QString* notJson) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || doc.isNull()) {
    if (notJson) *notJson = QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
    return nullptr;
  }
  // Thrown outside the try block below, so it reaches the caller; AccessNow logs it as a network
  // error.
  if (!doc.isObject()) throw std::runtime_error("the warning document is not a JSON object");
  const QJsonObject o = doc.object();
  if (o.isEmpty()) return nullptr;
  try {
    auto rec = std::make_unique<TEEWRec>();
    // The JSON value true and the string "true" both match; any other value reads as false, but a
    // missing member still drops the whole record.
    rec->IsCancel = Member(o, "is_cancel") == QLatin1String("true");
    rec->IsFinal = Member(o, "is_final") == QLatin1String("true");
    rec->IsTraining = Member(o, "is_training") == QLatin1String("true");
    const QString reportNum = Member(o, "report_num");
    rec->ReportNo = reportNum.isEmpty() ? 0 : ToInt(reportNum, "report_num");
    rec->ReportID = EEWCleanText(Member(o, "report_id"));
    rec->ReportTime = StrToDateTimeEx2(Member(o, "report_time"));
    rec->OccurTime = StrToDateTimeEx(Member(o, "origin_time"));
    rec->Magunitude = float(ToNumber(Member(o, "magunitude"), "magunitude"));
    rec->EpicenterName = EEWCleanText(Member(o, "region_name"));
    const QString regionCode = Member(o, "region_code");
    rec->EpicenterCoder =
        regionCode.isEmpty() ? GetEpicenterCode(epicenters, rec->EpicenterName) : ToInt(regionCode, "region_code");
    const QString lon = Member(o, "longitude");
    const QString lat = Member(o, "latitude");
    if (!lon.isEmpty() && !lat.isEmpty()) {
      const double x = ToNumber(lon, "longitude");
      const double y = ToNumber(lat, "latitude");
      // (0, 0) lies outside the longitude range but already means unknown, so it is let through
      // without a log line.
      if (EEWPlausiblePosition(x, y) || (x == 0 && y == 0))
        rec->Epicenter = QPointF(x, y);
      else
        WriteLog(ltError, ParsePlace, QStringLiteral("epicentre out of range, read as unknown: %1 %2").arg(x).arg(y));
    }
    rec->Depth = EEWCleanText(Member(o, "depth"));
    rec->MaxShindo = EEWCleanText(Member(o, "calcintensity"));
    rec->HypeType = EEWCleanText(Member(o, "request_hypo_type"));
    rec->IsAlert = Member(o, "alertflg") == QStringLiteral("警報");
    if (DebugMode.load()) rec->Json = text;
    return rec;
  } catch (const TParseFault& fault) {
    WriteLog(ltError, ParsePlace, fault.Text);
    return nullptr;
  }
}

QString JsonTestOutText(const TEEWRec& rec) {
  const QString time = QStringLiteral("yyyy/MM/dd hh:mm:ss");
  const QString lines[] = {
      QStringLiteral("-------------"),
      QStringLiteral("DateTime=") + rec.DateTime.ToString(time),
      QStringLiteral("IsCancel=") + QLatin1String(TrueFalse(rec.IsCancel)),
      QStringLiteral("IsFinal=") + QLatin1String(TrueFalse(rec.IsFinal)),
      QStringLiteral("IsTraining=") + QLatin1String(TrueFalse(rec.IsTraining)),
      QStringLiteral("ReportNo=") + QString::number(rec.ReportNo),
      QStringLiteral("ReportID=") + EEWCleanText(rec.ReportID),
      QStringLiteral("ReportTime=") + rec.ReportTime.ToString(time),
      QStringLiteral("OccurTime=") + rec.OccurTime.ToString(time),
      QStringLiteral("Magunitude=") + QString::asprintf("%.1f", double(rec.Magunitude)),
      QStringLiteral("EpicenterCoder=-"),
      QStringLiteral("EpicenterName=") + EEWCleanText(rec.EpicenterName),
      QStringLiteral("Epicenter=") + QString::asprintf("%.1f %.1f", rec.Epicenter.x(), rec.Epicenter.y()),
      QStringLiteral("Depth=") + EEWCleanText(rec.Depth),
      QStringLiteral("MaxShindo=") + EEWCleanText(rec.MaxShindo),
      QStringLiteral("HypeType=") + EEWCleanText(rec.HypeType),
      QStringLiteral("AlertType=") + (rec.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報")),
  };
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  if (!rec.Source.isEmpty()) text += QStringLiteral("Source=") + EEWCleanText(rec.Source) + QStringLiteral("\r\n");
  return text;
}

void JsonTestOut(const TEEWRec& rec) {
  try {
    WriteLogText(ltEEW, JsonTestOutText(rec));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("JsonTestOut"), QString::fromUtf8(e.what()));
  }
}

TEEWJson::TEEWJson(TEEWQueue& queue, TEEWFeedSettingsSource settings, const QString& epicenterPath)
    : FQueue(queue), FSettingsSource(std::move(settings)), FEpicenterList(LoadEpicenterList(epicenterPath)) {
  WriteLog(ltInfo, QStringLiteral("TEEWJson"), QStringLiteral("start thread"));
}

TEEWJson::~TEEWJson() {
  // Must come first: the thread uses the members, which are destroyed after this body.
  FWorker.Stop();
  WriteLog(ltInfo, QStringLiteral("TEEWJson"), QStringLiteral("end thread"));
}

void TEEWJson::Start() { FWorker.Start([this] { Execute(); }); }

void TEEWJson::Execute() {
  CreateHTTP();
  while (FWorker.Cycle([this] { RunCycle(); })) {
  }
  Http.reset();
}

void TEEWJson::RunCycle() {
  SetNextImageTime();
  // A stop or a step of the clock ends the wait; the next cycle times the second again.
  if (FWorker.Wait(TDeadline::Corrected(FNextAccessTime), woNothing) != TWake::Deadline) return;
  // Set only once the wait has run out, so an interrupted wait leaves the second still to be
  // asked. Set before anything that can throw, so a failing cycle moves on instead of repeating
  // the same second.
  FAskedImageTime = FNextImageTime;
  TEEWFeedSettingsPtr settings = FSettingsSource ? FSettingsSource() : nullptr;
  FSettings = settings ? std::move(settings) : std::make_shared<const TEEWFeedSettings>();
  if (!Http) CreateHTTP();
  if (!Http) throw std::runtime_error("no HTTP client");
  AccessNow();
  // Done after AccessNow has returned, because the request runs on the client being replaced.
  if (DoCreateHTTP) CreateHTTP();
  ++FCyclesDone;
}

void TEEWJson::SetNextImageTime() {
  const TEEWTiming t = EEWFollowingTiming(FAskedImageTime, EEWNextTiming(CorrectedNow(), FKyoshinOffset.Offset()));
  FNextImageTime = t.ImageTime;
  FNextAccessTime = t.AccessTime;
}

void TEEWJson::CreateHTTP() {
  try {
    // If construction throws, the assignment never happens: an existing client stays in use and
    // DoCreateHTTP stays set, so RunCycle tries again after the next request.
    Http = std::make_unique<THttpClient>();
    ++FClientsCreated;
    DoCreateHTTP = false;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TEEWJson.CreateHTTP"), QString::fromUtf8(e.what()));
  }
}

void TEEWJson::AccessNow() {
  THttpRequest request;
  request.Url = EEWRequestUrl(*FSettings, FNextImageTime, FCount);
  // Counted whatever the outcome: the first request carries 0.
  FCountSeen = ++FCount;
  request.UserAgent = FSettings->UserAgent.toUtf8();
  // Connecting and reading are limited separately, so one request can outlast this value. Seconds
  // that pass meanwhile are caught up by EEWFollowingTiming.
  request.ConnectTimeoutMs = FSettings->KyoshinTimeOut;
  request.ReadTimeoutMs = FSettings->KyoshinTimeOut;
  request.MaxBytes = EEWMaxBodyBytes;
  request.Cancel = FWorker.CancelFlag();
  request.Headers = {{"Accept", "text/javascript"}, {"Content-Type", "application/json"}};
  try {
    const THttpResult r = Http->Perform(request);
    if (FWorker.Stopping()) return;
    switch (r.Outcome) {
      case THttpOutcome::Ok:
        break;
      case THttpOutcome::NotFound:  // not published yet
      case THttpOutcome::TimedOut:
      case THttpOutcome::ConnectionRefused:
      case THttpOutcome::Cancelled:
        // Ends quietly and keeps the client. The second is already marked as asked, so a document
        // published later than the safety delay allows for is not fetched by a retry.
        return;
      case THttpOutcome::ConnectionReset:
        DoCreateHTTP = true;
        WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow0"), r.Error);
        return;
      case THttpOutcome::HttpStatus:
        DoCreateHTTP = true;  // a fresh client drops the connection
        WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow1"), QStringLiteral("HTTP %1").arg(r.Status));
        return;
      case THttpOutcome::TooLarge:
        WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow2"),
                 QStringLiteral("answer longer than %1 bytes").arg(EEWMaxBodyBytes));
        return;
      default:
        WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow2"),
                 r.Error.isEmpty() ? QString::fromLatin1(HttpOutcomeName(r.Outcome)) : r.Error);
        return;
    }
    const QString text = QString::fromUtf8(r.Body);
    // The Japanese text says there is no data; it is an ordinary answer without a report, so it is
    // not parsed or logged.
    if (text.isEmpty() || text.contains(QStringLiteral("データがありません"))) return;
    QString notJson;
    PEEWRec rec = JsonParse(text, FEpicenterList, &notJson);
    // Garbage in place of the document: noted, as it would be every second while the site sends it.
    if (!notJson.isEmpty()) WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow2"), QStringLiteral("not a JSON document: ") + notJson);
    if (!rec || FWorker.Stopping()) return;
    // The second asked for, not the present time, so a report fetched while catching up carries
    // its own second.
    rec->DateTime = FNextImageTime;
    rec->Source = EEWSourceMonitor;
    // The record must be complete here, as ownership passes to the queue.
    FQueue.Push(std::move(rec));
    ++FRecordsQueued;
  } catch (const std::exception& e) {
    WriteLog(ltNetError, QStringLiteral("TEEWJson.AccessNow2"), QString::fromUtf8(e.what()));
  }
}
