/*
 * Answers requests for earthquake history pages, lists, documents and maps as they would look at a
 * given second. SimHistoryAnswer matches the path, asks SimLocatedEvent for the latest earthquake
 * old enough for that source's delay, and passes it to the page or document builder. A fixed older
 * event stands behind it, so there is something to show from the start. Nothing is stored between
 * requests: names and identifiers are worked out again from the event each time, so the code that
 * writes a link and the code that answers it must use the same helper.
 */
#include "sim/sim_history.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCodec>
#include <cmath>

namespace {

// Rounds to the nearest millisecond, so fractional delays work: 2.5 becomes 2500 ms.
std::chrono::milliseconds Seconds(double s) { return std::chrono::milliseconds(std::llround(s * 1000)); }

QByteArray EucJp(const QString& text) { return QTextCodec::codecForName("EUC-JP")->fromUnicode(text); }

// Full-width forms lie 0xFEE0 above their ASCII characters: "0" (0x30) becomes 0xFF10, and "40km"
// becomes "４０ｋｍ". Other characters, such as the kanji in a date, pass unchanged, so whole phrases
// can be given.
QString FullWidth(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) c = QChar(char16_t(u + 0xFEE0));
    else if (u == '.') c = QChar(char16_t(0xFF0E));
  }
  return out;
}

// Whole seconds only: the fraction of an origin is lost here, and two events within the same
// second would share a stamp.
QString Stamp(TDateTime t) { return t.ToString(QStringLiteral("yyyyMMddhhmmss")); }
QString Iso(TDateTime t) { return t.ToString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QStringLiteral("+09:00"); }
QString Fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

// The positions each source reports: a little apart from the scenario's, as real solutions are.
TSimHistEvent HinetView(TSimHistEvent e) {
  // The event is a copy, so the caller's stays as it was. In Epicentre, x is the longitude and y
  // the latitude.
  e.Epicentre += QPointF(0.043, 0.021);
  e.Magnitude -= 0.1;
  return e;
}
TSimHistEvent AquaView(TSimHistEvent e) {
  e.Epicentre += QPointF(-0.05, 0.08);
  return e;
}

// Latitude, longitude, then the depth in metres with a minus sign: 33.8 north, 135.2 east and 40
// km give "+33.8+135.2-40000/".
QString Iso6709(const TSimHistEvent& e) {
  return QStringLiteral("%1%2%3%4-%5/")
      .arg(e.Epicentre.y() < 0 ? "-" : "+", Fixed(std::abs(e.Epicentre.y()), 1))
      .arg(e.Epicentre.x() < 0 ? "-" : "+", Fixed(std::abs(e.Epicentre.x()), 1))
      .arg(e.Depth * 1000);
}

// The one source of the publication time. File names, list entries and documents all build on it,
// so a change here moves them together and the names still match.
TDateTime JmaPublished(const TSimHistEvent& e) { return (e.Origin + Seconds(JmaDelaySec)).TruncSecond(); }

// Gives 14 digits, "000", a dash and 8 digits, which is the 17 and 8 digits that detailRe in
// SimHistoryAnswer accepts. Change both together.
QString JmaDetailName(const TSimHistEvent& e) {
  // The publication time in UTC with milliseconds, then the origin's day and time.
  const TDateTime utc = JmaPublished(e) - std::chrono::hours(9);
  return utc.ToString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral("000-") + e.Origin.ToString(QStringLiteral("ddhhmmss")) +
         QStringLiteral(".html");
}

// A small map: sea, the epicentre as a red cross in the middle.
QByteArray MapImage(const QString& seed) {
  QImage image(300, 250, QImage::Format_RGB32);
  image.fill(QColor(0x9C, 0xC8, 0xE8));
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xE8, 0xE4, 0xD0));
  // The hash only shifts the land: its centre falls at x 40 to 99 and y 30 to 89, so different
  // names mostly give different pictures.
  const uint h = qHash(seed);
  p.drawEllipse(QPoint(40 + int(h % 60), 30 + int(h / 7 % 60)), 110, 70);
  p.setPen(QPen(QColor(0xE0, 0, 0), 4));
  p.drawLine(140, 115, 160, 135);
  p.drawLine(160, 115, 140, 135);
  // The painter must finish before the image is saved.
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

TSimHistAnswer Html(const QByteArray& body, const QByteArray& charset) {
  return {200, "text/html; charset=" + charset, body};
}
TSimHistAnswer Json(const QByteArray& body) { return {200, "application/json", body}; }
TSimHistAnswer Png(const QString& seed) { return {200, "image/png", MapImage(seed)}; }
TSimHistAnswer NotFound() { return {404, "text/html", "<html><body><h1>Not Found</h1></body></html>"}; }

// Every event a source shows at t, newest first.
std::vector<TSimHistEvent> Shown(const TSimLevels& levels, TDateTime t, double delaySec) {
  // Never empty, because the background event is added whatever t is. Callers rely on this when
  // they take front() unchecked.
  std::vector<TSimHistEvent> events;
  if (auto e = SimLocatedEvent(levels, t, delaySec)) events.push_back(*e);
  events.push_back(SimBackgroundEvent(levels));
  return events;
}

}  // namespace

TSimHistEvent SimBackgroundEvent(const TSimLevels& levels) {
  TSimHistEvent e;
  // Two hours before the simulation starts, on a whole second plus 300 ms, so the Hi-net page has
  // a fraction to show.
  e.Origin = (levels.Start() - std::chrono::hours(2)).TruncSecond() + std::chrono::milliseconds(300);
  e.Epicentre = QPointF(135.2, 33.8);
  e.Depth = 40;
  e.Magnitude = 3.6;
  e.Region = QStringLiteral("紀伊水道");
  return e;
}

// Nothing is returned until the first shaking earthquake is delaySec old. Each source passes its
// own delay, so the same earthquake can be on one page and not yet on another.
std::optional<TSimHistEvent> SimLocatedEvent(const TSimLevels& levels, TDateTime t, double delaySec) {
  // The latest earthquake (of those that shake: a silent one is a false alarm) whose origin is
  // delaySec or more before t.
  const TDateTime at = t - Seconds(delaySec);
  const TSimScenario& scenario = levels.Scenario();
  const TSimQuake* found = nullptr;
  TDateTime foundOrigin;
  for (size_t i = 0; i < scenario.Quakes.size(); ++i) {
    if (scenario.Quakes[i].Silent) continue;
    auto origin = levels.OriginFor(at, i);
    if (!origin) continue;
    // OriginFor can give an origin that is still ahead. In a repeating scenario the round before
    // may already count: with a repeat of 600 s, at 650 s after the start, an origin at 700 s
    // steps back to 100 s. A step to before the start means there was no such round.
    if (*origin > at) {
      if (scenario.RepeatSec <= 0) continue;
      *origin = *origin - Seconds(scenario.RepeatSec);
      if (*origin < levels.Start()) continue;
    }
    // With equal origins the earlier entry of the scenario wins.
    if (!found || *origin > foundOrigin) {
      found = &scenario.Quakes[i];
      foundOrigin = *origin;
    }
  }
  if (!found) return std::nullopt;
  TSimHistEvent e;
  // The fraction is added after the search, so it does not affect when the event appears.
  e.Origin = foundOrigin + std::chrono::milliseconds(400);
  e.Epicentre = found->Epicentre;
  e.Depth = found->Depth;
  e.Magnitude = found->Magnitude;
  e.Region = found->Region.isEmpty() ? QStringLiteral("不明") : found->Region;
  return e;
}

// Shows two solutions of the same event, the Hi-net table and an AQUA line below it. For the
// background event the table says M3.5 and 41.4km, the AQUA line M3.6.
QByteArray SimHinetPage(const TSimHistEvent& event) {
  const TSimHistEvent e = HinetView(event);
  auto row = [](const QString& label, const QString& value) {
    return QStringLiteral("<tr><td class=\"td2\">%1</td><td class=\"td3\">%2</td></tr>\n").arg(label, value);
  };
  QString page = QStringLiteral(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
      "<title>Hi-net 高感度地震観測網</title></head><body>\n<h2>最新の震源情報</h2>\n<table class=\"eqinfo\">\n");
  page += row(QStringLiteral("震源地"), e.Region);
  // Date and time take 19 characters, so 21 keeps the point and one decimal of the second.
  page += row(QStringLiteral("震源時"), e.Origin.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss.z")).left(21));
  page += row(QStringLiteral("震央緯度"), Fixed(e.Epicentre.y(), 3) + QStringLiteral("N"));
  page += row(QStringLiteral("震央経度"), Fixed(e.Epicentre.x(), 3) + QStringLiteral("E"));
  page += row(QStringLiteral("震源深さ"), Fixed(e.Depth + 1.4, 1) + QStringLiteral("km"));
  page += row(QStringLiteral("マグニチュード"), Fixed(e.Magnitude, 1));
  page += QStringLiteral("</table>\n<p><img src=\"/hinet/recentmap/%1.png\" class=\"recentmap\" alt=\"\"></p>\n").arg(Stamp(e.Origin));
  // Starts from the event as given, not from e, or the Hi-net offsets would be added to the AQUA
  // ones.
  const TSimHistEvent a = AquaView(event);
  page += QStringLiteral("<div id=\"top_aqua\"><table><tr><td class=\"td2\">%1頃，%2 または M%3 の地震</td></tr></table></div>\n")
              .arg(a.Origin.ToString(QStringLiteral("MM/dd hh:mm")), a.Region, Fixed(a.Magnitude, 1));
  page += QStringLiteral("</body></html>\n");
  return EucJp(page);
}

// One layout for both solutions: cmt changes only the heading and the map's name, not the values.
QByteArray SimAquaPage(const TSimHistEvent& event, bool cmt) {
  const TSimHistEvent e = AquaView(event);
  const QString kind = cmt ? QStringLiteral("AQUA-CMT") : QStringLiteral("AQUA-REAL");
  auto val = [](const QString& label, const QString& value) {
    return QStringLiteral("<tr><th>%1</th><td class=\"val\">%2</td></tr>\n").arg(label, value);
  };
  QString page = QStringLiteral(
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
      "<title>AQUA メカニズム解</title></head><body>\n");
  page += QStringLiteral("<div class=\"map\"><img src=\"/hinet/AQUA/map/%1_%2.png\" alt=\"\"></div>\n")
              .arg(Stamp(e.Origin), cmt ? QStringLiteral("cmt") : QStringLiteral("real"));
  page += QStringLiteral("<table class=\"aqua\">\n<tr><td class=\"aqt\">%1</td></tr>\n").arg(kind);
  page += val(QStringLiteral("発震時刻"), e.Origin.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
  page += val(QStringLiteral("緯度"), Fixed(e.Epicentre.y(), 2) + QStringLiteral("N"));
  page += val(QStringLiteral("経度"), Fixed(e.Epicentre.x(), 2) + QStringLiteral("E"));
  page += val(QStringLiteral("深さ"), QStringLiteral("%1km").arg(e.Depth));
  // AquaView leaves the magnitude alone, so the 0.1 is taken off here: 3.6 is shown as 3.5, while
  // the AQUA line of the Hi-net page keeps 3.6.
  page += val(QStringLiteral("マグニチュード"), Fixed(e.Magnitude - 0.1, 1));
  page += QStringLiteral("</table>\n</body></html>\n");
  return EucJp(page);
}

QByteArray SimJmaIndexPage(const TSimHistEvent& e) {
  QString page = QStringLiteral("<html><head><meta charset=\"UTF-8\"><title>震源・震度に関する情報</title></head><body>\n<table>\n");
  // The link is relative to /jma/quake/, where detailRe picks it up.
  page += QStringLiteral("<tr><td nowrap><a href=./%1>%2</a></td><td>%3</td><td>M%4</td></tr>\n")
              .arg(JmaDetailName(e), JmaPublished(e).ToString(QStringLiteral("dd日hh時mm分")), e.Region, Fixed(e.Magnitude, 1));
  page += QStringLiteral("</table>\n</body></html>\n");
  return page.toUtf8();
}

// The numbers in the sentences are full-width, so a reader of this page has to convert them before
// parsing. The attributes and the map's name stay ASCII.
QByteArray SimJmaDetailPage(const TSimHistEvent& e) {
  const TDateTime published = JmaPublished(e);
  QString page = QStringLiteral("<html><head><meta charset=\"UTF-8\"><title>地震情報</title></head><body>\n");
  page += QStringLiteral("<table class=\"infobox\">\n<tr><td>\n震源・震度に関する情報<br>\n");
  page += FullWidth(published.ToString(QStringLiteral("yyyy年MM月dd日hh時mm分"))) + QStringLiteral("　気象庁発表<br>\n<br>\n");
  page += FullWidth(e.Origin.ToString(QStringLiteral("dd日hh時mm分"))) + QStringLiteral("ころ、地震がありました。<br>\n");
  page += QStringLiteral("震源地は、%1（北緯%2度、東経%3度）で、<br>\n")
              .arg(e.Region, FullWidth(Fixed(e.Epicentre.y(), 1)), FullWidth(Fixed(e.Epicentre.x(), 1)));
  page += QStringLiteral("震源の深さは約%1、地震の規模（マグニチュード）は%2と推定されます。<br>\n")
              .arg(FullWidth(QStringLiteral("%1km").arg(e.Depth)), FullWidth(Fixed(e.Magnitude, 1)));
  page += QStringLiteral("</td></tr>\n</table>\n");
  // Resolves to /jma/quake/map/, one of the three folders mapRe accepts.
  page += QStringLiteral("<p><a href=\"#quakemap\"><img src=\"./map/%1.png\" alt=\"震央\"></a></p>\n").arg(Stamp(e.Origin));
  page += QStringLiteral("</body></html>\n");
  return page.toUtf8();
}

// Used both for the "json" field of the list and to find the event when that file is asked for, so
// the two cannot drift apart.
QString SimJmaDocumentName(const TSimHistEvent& e) {
  return Stamp(JmaPublished(e)) + QLatin1Char('_') + Stamp(e.Origin) + QStringLiteral("_VXSE53_1.json");
}

// Each event gives two entries with the same "eid": the hypocentre report, then the flash that
// preceded it by 30 seconds. That order keeps the list newest first within an event too.
QByteArray SimJmaList(const std::vector<TSimHistEvent>& newestFirst) {
  QJsonArray list;
  for (const TSimHistEvent& e : newestFirst) {
    const TDateTime published = JmaPublished(e);
    // Integer division drops the seconds: an origin at 12:34:56.4 is listed as 12:34:00.
    const QString at = Iso(TDateTime::FromMs(e.Origin.Ms() / 60000 * 60000));
    const QString region = QString::number(int(e.Epicentre.x() * 10) % 1000);
    QJsonObject hypo{{"ctt", Stamp(published)}, {"eid", Stamp(e.Origin)}, {"rdt", Iso(published)}, {"ttl", "震源・震度情報"},
                     {"ift", "発表"}, {"ser", "1"}, {"at", at}, {"anm", e.Region}, {"acd", region}, {"cod", Iso6709(e)},
                     {"mag", Fixed(e.Magnitude, 1)}, {"maxi", e.Magnitude >= 6 ? "5+" : "2"}, {"int", QJsonArray()},
                     {"json", SimJmaDocumentName(e)}};
    // The intensity flash came first and carries no hypocentre.
    const TDateTime flash = published - std::chrono::seconds(30);
    QJsonObject intensity{{"ctt", Stamp(flash)}, {"eid", Stamp(e.Origin)}, {"rdt", Iso(flash)}, {"ttl", "震度速報"},
                          {"ift", "発表"}, {"ser", "1"}, {"at", at}, {"anm", ""}, {"acd", ""}, {"cod", ""}, {"mag", ""},
                          {"maxi", e.Magnitude >= 6 ? "5+" : "2"}, {"int", QJsonArray()},
                          {"json", Stamp(flash) + QLatin1Char('_') + Stamp(e.Origin) + QStringLiteral("_VXSE51_1.json")}};
    list.append(hypo);
    list.append(intensity);
  }
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray SimJmaDocument(const TSimHistEvent& e) {
  const TDateTime published = JmaPublished(e);
  // This time is in UTC and ends in Z, while the times in Head and Body are local with +09:00.
  // Nine hours are taken off so that both name the same moment.
  QJsonObject control{{"Title", "震源・震度に関する情報"}, {"DateTime", (published - std::chrono::hours(9)).ToString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))},
                      {"Status", "通常"}, {"EditorialOffice", "気象庁本庁"}, {"PublishingOffice", "気象庁"}};
  const QString headline = FullWidth(e.Origin.ToString(QStringLiteral("dd日hh時mm分"))) + QStringLiteral("ころ、地震がありました。");
  QJsonObject head{{"Title", "震源・震度情報"}, {"ReportDateTime", Iso(published)}, {"TargetDateTime", Iso(published)},
                   {"EventID", Stamp(e.Origin)}, {"InfoType", "発表"}, {"Serial", "1"}, {"InfoKind", "地震情報"},
                   {"InfoKindVersion", "1.0_1"}, {"Headline", QJsonObject{{"Text", headline}}}};
  QJsonObject area{{"Name", e.Region}, {"Code", "222"}, {"Coordinate", Iso6709(e)}};
  // The fraction of the origin is cut before formatting, and arrival is given the same second as
  // origin.
  QJsonObject quake{{"OriginTime", Iso(e.Origin.TruncSecond())}, {"ArrivalTime", Iso(e.Origin.TruncSecond())},
                    {"Hypocenter", QJsonObject{{"Area", area}}}, {"Magnitude", Fixed(e.Magnitude, 1)}};
  QJsonObject comments{{"ForecastComment", QJsonObject{{"Text", "この地震による津波の心配はありません。"}, {"Code", "0215"}}}};
  QJsonObject body{{"Earthquake", quake}, {"Comments", comments}};
  return QJsonDocument(QJsonObject{{"Control", control}, {"Head", head}, {"Body", body}}).toJson(QJsonDocument::Compact);
}

// Nothing means the path belongs to neither tree and the caller must answer it. An unknown path
// inside /hinet/ or /jma/ gets a 404 instead.
std::optional<TSimHistAnswer> SimHistoryAnswer(const TSimLevels& levels, const QString& path, TDateTime t) {
  static const QRegularExpression mapRe(QStringLiteral(R"(^/(?:hinet/recentmap|hinet/AQUA/map|jma/quake/map)/[0-9a-z_]+\.png$)"));
  static const QRegularExpression detailRe(QStringLiteral(R"(^/jma/quake/(\d{17}-\d{8}\.html)$)"));
  static const QRegularExpression documentRe(QStringLiteral(R"(^/jma/bosai/quake/data/([0-9A-Za-z_]+\.json)$)"));
  if (!path.startsWith(QLatin1String("/hinet/")) && !path.startsWith(QLatin1String("/jma/"))) return std::nullopt;
  if (path == QLatin1String("/hinet/")) return Html(SimHinetPage(Shown(levels, t, HinetDelaySec).front()), "EUC-JP");
  if (path == QLatin1String("/hinet/AQUA/aqua_eq.php")) {
    // The CMT page is shown only while its event is also the latest one with a REAL solution; a
    // newer earthquake brings the REAL page back until its own CMT is due. The second lookup is
    // dereferenced unchecked, which needs AquaRealDelaySec to be no longer than AquaCmtDelaySec.
    if (auto cmt = SimLocatedEvent(levels, t, AquaCmtDelaySec); cmt && cmt->Origin == SimLocatedEvent(levels, t, AquaRealDelaySec)->Origin)
      return Html(SimAquaPage(*cmt, true), "EUC-JP");
    return Html(SimAquaPage(Shown(levels, t, AquaRealDelaySec).front(), false), "EUC-JP");
  }
  // A map is drawn for any well-formed name, without checking that such an event exists.
  if (mapRe.match(path).hasMatch()) return Png(path);
  // The index, detail pages, list and documents share this selection, so at a given t they agree
  // on what is published.
  const std::vector<TSimHistEvent> jma = Shown(levels, t, JmaDelaySec);
  if (path == QLatin1String("/jma/quake/quake_singendo_index.html")) return Html(SimJmaIndexPage(jma.front()), "UTF-8");
  // The name is not parsed back into times. It is compared with the name of each event on show, so
  // a page gives 404 before its publication and again once a newer earthquake has replaced it.
  if (const auto m = detailRe.match(path); m.hasMatch()) {
    for (const TSimHistEvent& e : jma)
      if (JmaDetailName(e) == m.captured(1)) return Html(SimJmaDetailPage(e), "UTF-8");
    return NotFound();
  }
  if (path == QLatin1String("/jma/bosai/quake/data/list.json")) return Json(SimJmaList(jma));
  if (const auto m = documentRe.match(path); m.hasMatch()) {
    for (const TSimHistEvent& e : jma)
      if (SimJmaDocumentName(e) == m.captured(1)) return Json(SimJmaDocument(e));
    return NotFound();
  }
  return NotFound();
}
