/*
 * Turns the scenario's quakes into the JSON warning document for one moment. SimEewDocument asks
 * SimReportAt which report is on show and passes it to SimReportDocument, or falls back to
 * SimNoDataDocument when there is none. No state is kept between calls.
 */
#include "sim/sim_eew.h"

#include <QCryptographicHash>
#include <QString>
#include <cmath>

namespace {

QByteArray JsonText(const QString& s) {
  QByteArray out = "\"";
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')).toLatin1();
        else out += QString(c).toUtf8();
    }
  }
  return out + "\"";
}

QByteArray Stamp(TDateTime t) { return t.ToString(QStringLiteral("yyyyMMddhhmmss")).toLatin1(); }

// Trailing zeros are dropped: after the caller's rounding to one decimal, 142.86 gives "142.9" and
// 143.02 gives "143".
QByteArray Number(double v) { return QByteArray::number(v, 'g', 6); }

std::chrono::milliseconds Seconds(double s) { return std::chrono::milliseconds(std::llround(s * 1000)); }

}  // namespace

std::optional<TSimShownReport> SimReportAt(const TSimLevels& levels, TDateTime t) {
  const std::vector<TSimQuake>& quakes = levels.Scenario().Quakes;
  std::optional<TSimShownReport> shown;
  for (size_t i = 0; i < quakes.size(); ++i) {
    const TSimQuake& q = quakes[i];
    const auto origin = levels.OriginFor(t, i);
    if (!origin || q.Reports.empty()) continue;
    const TSimReport* latest = nullptr;
    // The last report that is due wins, so a quake's reports must stand in order of time. Both
    // sides are cut to whole seconds: an origin at 12:00:00.7 and a report 5.5 seconds later make
    // 12:00:06.2, shown from 12:00:06 on.
    for (const TSimReport& r : q.Reports)
      if ((*origin + Seconds(r.AfterOriginSec)).TruncSecond() <= t.TruncSecond()) latest = &r;
    if (!latest) continue;
    // The hold counts from the last report: with that at 60 seconds and a hold of 180, the quake
    // is shown until 240 seconds after its origin.
    if (t.TruncSecond() > *origin + Seconds(q.Reports.back().AfterOriginSec + q.HoldSec)) continue;
    // The latest origin wins, and on a tie the quake further down the scenario. The result points
    // into the scenario, so it must not outlive the levels.
    if (!shown || *origin >= shown->Origin) shown = TSimShownReport{&q, latest, *origin};
  }
  return shown;
}

// Built from the first report's time, so the ID stays the same through all reports of a quake.
// There must be at least one report.
QString SimEventId(const TSimQuake& quake, TDateTime origin) {
  return QString::fromLatin1(Stamp((origin + Seconds(quake.Reports.front().AfterOriginSec)).TruncSecond()));
}

QByteArray SimReportDocument(const TSimQuake& quake, const TSimReport& report, TDateTime origin, TDateTime t) {
  const TDateTime reportTime = (origin + Seconds(report.AfterOriginSec)).TruncSecond();
  // The requested time affects only this field and the hash; the rest comes from the report and
  // its origin.
  const QByteArray requestTime = Stamp(t);
  const QByteArray hash = QCryptographicHash::hash("sim" + requestTime, QCryptographicHash::Md5).toHex();
  auto boolean = [](bool b) -> QByteArray { return b ? "true" : "false"; };
  QByteArray j;
  j += R"({"result":{"status":"success","message": "","is_auth":true},)";
  j += R"("report_time":)" + JsonText(reportTime.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))) + ",";
  j += R"("region_code":"",)";
  j += R"("request_time":")" + requestTime + "\",";
  j += R"("region_name":)" + JsonText(quake.Region) + ",";
  j += R"("longitude":")" + Number(std::round(report.Epicentre.x() * 10) / 10) + "\",";
  j += R"("is_cancel":)" + boolean(report.Cancel) + ",";
  j += R"("depth":")" + QByteArray::number(report.Depth) + "km\",";
  j += R"("calcintensity":)" + JsonText(report.Intensity) + ",";
  j += R"("is_final":)" + boolean(report.Final) + ",";
  j += R"("is_training":)" + boolean(report.Training) + ",";
  j += R"("latitude":")" + Number(std::round(report.Epicentre.y() * 10) / 10) + "\",";
  j += R"("origin_time":")" + Stamp(origin.TruncSecond()) + "\",";
  j += R"("security":{"realm":"/kyoshin_monitor/static/jsondata/eew_est/","hash":")" + hash + "\"},";
  j += R"("magunitude":")" + QByteArray::number(double(report.Magnitude), 'f', 1) + "\",";
  j += R"("report_num":")" + QByteArray::number(report.Number) + "\",";
  j += R"("request_hypo_type":"eew",)";
  j += R"("report_id":")" + SimEventId(quake, origin).toLatin1() + "\",";
  j += R"("alertflg":)" + JsonText(report.Warning ? QStringLiteral("警報") : QStringLiteral("予報")) + "}";
  return j;
}

// The status is still "success", and the flags are empty strings here, not booleans, so a reader
// has to accept both. The hash is SHA-1 with 40 hex digits, against 32 from the MD5 above.
QByteArray SimNoDataDocument(TDateTime t) {
  const QByteArray requestTime = Stamp(t);
  const QByteArray hash = QCryptographicHash::hash("sim" + requestTime, QCryptographicHash::Sha1).toHex();
  return R"({"result":{"status":"success","message":"データがありません","is_auth":true},)"
         R"("report_time":"","region_code":"","request_time":")" +
         requestTime +
         R"(","region_name":"","longitude":"","is_cancel":"","depth":"","calcintensity":"","is_final":"",)"
         R"("is_training":"","latitude":"","origin_time":"","security":{"realm":"/webservice/hypo/eew/","hash":")" +
         hash + R"("},"magunitude":"","report_num":"","request_hypo_type":"eew","report_id":""})";
}

QByteArray SimEewDocument(const TSimLevels& levels, TDateTime t) {
  const auto shown = SimReportAt(levels, t);
  if (!shown) return SimNoDataDocument(t);
  return SimReportDocument(*shown->Quake, *shown->Report, shown->Origin, t);
}
