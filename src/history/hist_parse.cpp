/*
 * Turns Hi-net, AQUA and JMA pages and JMA's JSON documents into earthquake records; fetching is
 * left to the caller. The HTML parsers consume their text: CutBefore removes everything up to a
 * marker, so fields must be read in page order. They set Rec only once origin time and position
 * have been read, while Key can be set without it. Image links taken from pages go through
 * SameHostUrl before they reach MapUrl. The JSON parsers look fields up by name and share
 * ParseIso6709, JstFromIso and MagnitudeText.
 */
#include "history/hist_parse.h"

#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QUrl>

namespace {

const QString Quote = QStringLiteral("\"");

// Fails on empty text as well, which is how the page parsers notice that a coordinate was not
// found.
bool ToNumber(const QString& text, double& value) {
  bool ok = false;
  value = text.trimmed().toDouble(&ok);
  return ok;
}

// Index of the first line at or after from that contains marker; -1 when none.
int SkipTo(const QStringList& lines, const QString& marker, int from = 0) {
  for (int i = from; i < lines.size(); ++i)
    if (lines[i].contains(marker)) return i;
  return -1;
}

// The AQUA kinds in the order of TEqHistSite after asNone, asHinet and asKisho.
const char* const SiteTypeNames[] = {"", "Hinet", "JMA", "AQUA-REAL", "AQUA-RAPID", "AQUA-HYPO", "AQUA-MT", "AQUA-CMT"};

}  // namespace

// Returns what precedes the delimiter and removes both from text: "10km</td>rest" cut at "</td>"
// returns "10km" and leaves "rest". Without the delimiter it returns everything and empties text,
// so later cuts yield empty strings rather than values from the wrong place.
QString CutBefore(QString& text, const QString& delimiter) {
  const int at = text.indexOf(delimiter);
  if (at < 0) {
    QString all = text;
    text.clear();
    return all;
  }
  QString before = text.left(at);
  text.remove(0, at + delimiter.size());
  return before;
}

TDateTime HistTextToDateTime(const QString& s) {
  static const QRegularExpression re(
      QStringLiteral(R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,3}))?\d*$)"));
  const auto m = re.match(s.trimmed());
  if (!m.hasMatch()) return {};
  // Padding on the right makes the digits a decimal fraction: ".5" becomes 500 ms and ".05"
  // becomes 50 ms. No fraction gives 0, and digits after the third are ignored.
  const QString ms = (m.captured(7) + QStringLiteral("000")).left(3);
  return TDateTime::Encode(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                           m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
}

TDateTime HistTextToDateTime2(const QString& s) {
  static const QRegularExpression re(QStringLiteral(R"(^\d{17}$)"));
  if (!re.match(s).hasMatch()) return {};
  return TDateTime::Encode(s.mid(0, 4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(), s.mid(8, 2).toInt(),
                           s.mid(10, 2).toInt(), s.mid(12, 2).toInt(), s.mid(14, 3).toInt());
}

TDateTime JstFromIso(const QString& s) {
  const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
  if (!dt.isValid()) return {};
  // The offset in the text is honoured and the time is then expressed in UTC+9, so 07:10Z becomes
  // 16:10.
  return TDateTime::FromQDateTime(dt.toOffsetFromUtc(9 * 3600));
}

QString ToHalfWidth(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    // The full-width forms lie 0xFEE0 above their ASCII counterparts: 0xFF2D (Ｍ) becomes 0x4D (M).
    // The full-width brackets fall below this range and stay as they are; ParseJmaDetail relies on
    // that when it looks for "（北緯" and "ド）は".
    if (u >= 0xFF10 && u <= 0xFF5A) c = QChar(char16_t(u - 0xFEE0));
    else if (u == 0x3000) c = QLatin1Char(' ');
    else if (u == 0xFF0E) c = QLatin1Char('.');
  }
  return out;
}

QString DecodeEucJp(const QByteArray& bytes) {
  QTextCodec* codec = QTextCodec::codecForName("EUC-JP");
  return codec ? codec->toUnicode(bytes) : QString();
}

QString SiteRoot(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")) || u.host().isEmpty())
    return {};
  QUrl root;
  root.setScheme(u.scheme());
  root.setHost(u.host());
  // port() is -1 when the address names none, and setting -1 keeps it unset, so the default port
  // is not written out.
  root.setPort(u.port());
  return root.toString() + QLatin1Char('/');
}

// Joins the two as plain text and then compares the parsed results, because a path can alter more
// than the path: after a base without a closing slash, one starting with "." or "@" would change
// the host. Scheme, host and port must match the base and no user name may appear; otherwise the
// result is empty.
QString SameHostUrl(const QString& base, const QString& path) {
  const QUrl b(base, QUrl::StrictMode);
  const QUrl u(base + path, QUrl::StrictMode);
  if (!b.isValid() || !u.isValid() || b.host().isEmpty() || path.contains(QLatin1Char('\\'))) return {};
  if (b.scheme() != QLatin1String("http") && b.scheme() != QLatin1String("https")) return {};
  if (u.scheme() != b.scheme() || u.host().compare(b.host(), Qt::CaseInsensitive) != 0 || u.port() != b.port() ||
      !u.userInfo().isEmpty())
    return {};
  return u.toString();
}

THistParse ParseHinetPage(const QString& page, const QString& imageUrl) {
  THistParse out;
  if (!page.contains(QStringLiteral("震源地"))) return out;
  QString t = page;
  const QString cell = QStringLiteral("\"td3\">");
  const QString cellEnd = QStringLiteral("</td>");
  CutBefore(t, QStringLiteral("震源地"));
  CutBefore(t, cell);
  const QString name = CutBefore(t, cellEnd).trimmed();
  CutBefore(t, QStringLiteral("震源時"));
  CutBefore(t, cell);
  const QString timeText = CutBefore(t, cellEnd).trimmed();
  // Set before the checks below, so the caller gets the key even if the page yields no record.
  out.Key = timeText;

  TEqHistRec rec;
  rec.EqHistSite = asHinet;
  rec.EpiCenterName = name;
  rec.OccurDateTime = HistTextToDateTime(timeText);
  if (rec.OccurDateTime.IsZero()) return out;
  double lat = 0, lon = 0;
  CutBefore(t, QStringLiteral("震央緯度"));
  CutBefore(t, cell);
  if (!ToNumber(CutBefore(t, QStringLiteral("N</td>")), lat)) return out;
  CutBefore(t, QStringLiteral("震央経度"));
  CutBefore(t, cell);
  if (!ToNumber(CutBefore(t, QStringLiteral("E</td>")), lon)) return out;
  rec.EpiCenterPos = QPointF(lon, lat);
  CutBefore(t, QStringLiteral("震源深さ"));
  CutBefore(t, cell);
  rec.Depth = CutBefore(t, cellEnd).trimmed();
  CutBefore(t, QStringLiteral("マグニチュード"));
  CutBefore(t, cell);
  rec.Magnitude = CutBefore(t, cellEnd).trimmed();
  // Tested first because cutting at an absent marker would return the rest of the page as the
  // image path.
  if (t.contains(QStringLiteral("/recentmap/"))) {
    CutBefore(t, QStringLiteral("/recentmap/"));
    rec.MapUrl = SameHostUrl(imageUrl, CutBefore(t, QStringLiteral("\" class=")));
  }
  out.Rec = rec;
  return out;
}

THistParse ParseAquaPage(const QString& page, const QString& siteRoot) {
  THistParse out;
  const int from = page.indexOf(QStringLiteral("class=\"map\""));
  const int tableEnd = from < 0 ? -1 : page.indexOf(QStringLiteral("</table>"), from);
  if (from < 0 || tableEnd < 0) return out;
  // The 8 is the length of "</table>"; up to 20 characters after it are kept too. Limiting the
  // text to this table keeps the cuts below from reading values further down the page.
  QString t = page.mid(from, tableEnd + 8 + 20 - from);
  CutBefore(t, QStringLiteral("img src=\""));
  const QString mapPath = CutBefore(t, Quote);
  CutBefore(t, QStringLiteral("\"aqt\">"));
  const QString kind = CutBefore(t, QStringLiteral("</td>")).trimmed();
  int site = -1;
  for (int i = 0; i < int(std::size(SiteTypeNames)); ++i)
    if (kind.compare(QLatin1String(SiteTypeNames[i]), Qt::CaseInsensitive) == 0) site = i;
  // The index doubles as the TEqHistSite value. This turns away unknown kinds (-1), an empty kind,
  // which matches entry 0, and the two names that are not AQUA solutions.
  if (site < int(asAquaReal)) return out;
  const QString val = QStringLiteral("\"val\">");
  CutBefore(t, val);
  const QString timeText = CutBefore(t, QStringLiteral("</td>")).trimmed();
  TEqHistRec rec;
  rec.EqHistSite = TEqHistSite(site);
  rec.OccurDateTime = HistTextToDateTime(timeText);
  if (rec.OccurDateTime.IsZero()) return out;
  // The kind is part of the key because several AQUA solutions can carry the same origin time.
  // EpiCenterName is not filled in here; ParseAquaEpicentre reads a name from the Hi-net page.
  out.Key = QString::fromLatin1(SiteTypeNames[site]) + QLatin1Char(' ') + timeText;
  double lat = 0, lon = 0;
  CutBefore(t, val);
  if (!ToNumber(CutBefore(t, QStringLiteral("N<")), lat)) return out;
  CutBefore(t, val);
  if (!ToNumber(CutBefore(t, QStringLiteral("E<")), lon)) return out;
  rec.EpiCenterPos = QPointF(lon, lat);
  CutBefore(t, val);
  rec.Depth = CutBefore(t, QStringLiteral("</td>")).trimmed();
  CutBefore(t, val);
  rec.Magnitude = CutBefore(t, QStringLiteral("</td>")).trimmed();
  // The map path is absolute on the Hi-net site.
  rec.MapUrl = mapPath.isEmpty() ? QString() : SameHostUrl(siteRoot, mapPath.startsWith(QLatin1Char('/')) ? mapPath.mid(1) : mapPath);
  out.Rec = rec;
  return out;
}

QString ParseAquaEpicentre(const QString& hinetPage) {
  const QString unknown = QStringLiteral("不明");
  int at = hinetPage.indexOf(QStringLiteral("top_aqua"));
  if (at < 0) return unknown;
  at = hinetPage.indexOf(QStringLiteral("\"td2\""), at);
  if (at < 0) return unknown;
  QString t = hinetPage.mid(at);
  if (!t.contains(QStringLiteral("頃，"))) return unknown;
  CutBefore(t, QStringLiteral("頃，"));
  const QString name = CutBefore(t, QStringLiteral(" または")).trimmed();
  // If " または" is absent, CutBefore returns the whole rest of the page; the length limit turns that
  // into "不明" instead of a huge name.
  return name.isEmpty() || name.size() > 20 ? unknown : name;
}

QString ParseJmaIndex(const QString& page) {
  const QString marker = QStringLiteral("nowrap><a href=./");
  const QStringList lines = page.split(QLatin1Char('\n'));
  const int i = SkipTo(lines, marker);
  if (i < 0) return {};
  QString t = lines[i];
  CutBefore(t, marker);
  // Yields the link target after "./", relative to the index page, from the first matching line;
  // empty when there is none.
  return CutBefore(t, QStringLiteral(">")).trimmed();
}

QString JmaDetailsText(const QString& page) {
  const QStringList lines = page.split(QLatin1Char('\n'));
  const int first = SkipTo(lines, QStringLiteral("infobox"));
  if (first < 0) return {};
  QString text;
  // Lines are joined without a separator, so a tag that spans two lines can still be matched
  // below. The line holding "</table>" is left out.
  for (int i = first; i < lines.size() && !lines[i].contains(QStringLiteral("</table>")); ++i)
    text += QString(lines[i]).remove(QLatin1Char('\r'));
  static const QRegularExpression breaks(QStringLiteral("<br>|<br />|<tr>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression tags(QStringLiteral("<.*?>"), QRegularExpression::CaseInsensitiveOption |
                                                                   QRegularExpression::DotMatchesEverythingOption);
  // Must come before the tags are removed, or the line structure of the report would be lost with
  // them.
  text.replace(breaks, QStringLiteral("\r\n"));
  text.remove(QLatin1Char('\t'));
  text.remove(tags);
  return text.trimmed();
}

THistParse ParseJmaDetail(const QString& page, const QString& detailUrl, const QString& quakeFolder) {
  THistParse out;
  out.Key = detailUrl;
  const QString details = JmaDetailsText(page);
  if (details.isEmpty()) return out;
  QString t = ToHalfWidth(details).trimmed();
  // A sentence may be wrapped anywhere, so the breaks go before phrases are searched for.
  // DetailsText keeps them for display.
  t.remove(QStringLiteral("\r\n"));
  t.remove(QLatin1Char('\n'));

  const int at = detailUrl.indexOf(QStringLiteral("/quake/20"));
  if (at < 0) return out;
  // "/quake/20" is 9 characters long; the 15 digits after it, with "20" put back in front, form
  // yyyyMMddhhmmsszzz. The result is in UTC, hence the 9 hours added below.
  const TDateTime publishedUtc = HistTextToDateTime2(QStringLiteral("20") + detailUrl.mid(at + 9, 15));
  if (publishedUtc.IsZero()) return out;
  const TDateTime published = publishedUtc + std::chrono::hours(9);

  TEqHistRec rec;
  rec.EqHistSite = asKisho;
  rec.DetailsText = details;
  if (!t.contains(QStringLiteral("気象庁発表"))) return out;
  CutBefore(t, QStringLiteral("気象庁発表"));
  bool dayOk = false, hourOk = false, minuteOk = false;
  const int day = CutBefore(t, QStringLiteral("日")).trimmed().toInt(&dayOk);
  const int hour = CutBefore(t, QStringLiteral("時")).trimmed().toInt(&hourOk);
  const int minute = CutBefore(t, QStringLiteral("分")).trimmed().toInt(&minuteOk);
  if (!dayOk || !hourOk || !minuteOk) return out;
  const TDateTime::Parts p = published.Decode();
  rec.OccurDateTime = TDateTime::Encode(p.year, p.month, p.day, hour, minute, 0);
  if (rec.OccurDateTime.IsZero()) return out;
  // The text gives only day, hour and minute; year and month come from the publication time. A
  // differing day is taken as the day before: published on 1 March at 00:02 with "28日23時58分" gives
  // 1 March 23:58, less 24 hours, which is 28 February in a common year.
  if (day != p.day) rec.OccurDateTime = rec.OccurDateTime - std::chrono::hours(24);

  if (!t.contains(QStringLiteral("震源地は、"))) return out;
  CutBefore(t, QStringLiteral("震源地は、"));
  rec.EpiCenterName = CutBefore(t, QStringLiteral("（北緯")).trimmed();
  double lat = 0, lon = 0;
  // Latitude has to be cut first, as it stands first in the text; || evaluates left to right and
  // guarantees that order.
  if (!ToNumber(CutBefore(t, QStringLiteral("度、東経")), lat) || !ToNumber(CutBefore(t, QStringLiteral("度")), lon))
    return out;
  rec.EpiCenterPos = QPointF(lon, lat);
  CutBefore(t, QStringLiteral("深さは"));
  // With the digits and letters already half-width, "約１０ｋｍ" ends up as "10km", a form HistDepthKm
  // can read.
  rec.Depth = CutBefore(t, QStringLiteral("、")).remove(QStringLiteral("約")).trimmed();
  CutBefore(t, QStringLiteral("ド）は"));
  rec.Magnitude = CutBefore(t, QStringLiteral("と推定")).trimmed();

  // Searched in the raw page, because the details text has lost its tags and with them the image
  // link.
  const QStringList lines = page.split(QLatin1Char('\n'));
  if (const int m = SkipTo(lines, QStringLiteral("#quakemap")); m >= 0) {
    QString line = lines[m];
    if (line.contains(QStringLiteral("src=\"./"))) {
      CutBefore(line, QStringLiteral("src=\"./"));
      rec.MapUrl = SameHostUrl(quakeFolder, CutBefore(line, Quote));
    }
  }
  out.Rec = rec;
  return out;
}

// Reads latitude, longitude and an optional height in metres: "+37.5+137.2-10000/" gives 137.2 E,
// 37.5 N and "10km". Without a height the depth is "不明"; zero or a height above sea level gives
// "ごく浅い". On failure pos and depth are left untouched.
bool ParseIso6709(const QString& cod, QPointF& pos, QString& depth) {
  static const QRegularExpression re(QStringLiteral(R"(^([+-]\d+(?:\.\d+)?)([+-]\d+(?:\.\d+)?)([+-]\d+)?/$)"));
  const auto m = re.match(cod.trimmed());
  if (!m.hasMatch()) return false;
  const double lat = m.captured(1).toDouble(), lon = m.captured(2).toDouble();
  if (lat < -90 || lat > 90 || lon < -180 || lon > 180) return false;
  pos = QPointF(lon, lat);
  if (m.captured(3).isEmpty()) {
    depth = QStringLiteral("不明");
  } else {
    const long long metres = -m.captured(3).toLongLong();
    depth = metres <= 0 ? QStringLiteral("ごく浅い") : QStringLiteral("%1km").arg(metres / 1000);
  }
  return true;
}

namespace {

// "2.7" stays; "M不明", "Ｍ８を超える巨大地震", "NaN" become the text the pages show.
QString MagnitudeText(const QString& mag) {
  const QString t = ToHalfWidth(mag).trimmed();
  bool ok = false;
  t.toDouble(&ok);
  if (ok && t.compare(QLatin1String("nan"), Qt::CaseInsensitive) != 0) return t;
  if (t.isEmpty() || t.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0) return QStringLiteral("不明");
  QString s = t;
  // The list texts put their own "M" in front, so "M8を超える巨大地震" is stored without it.
  if (s.startsWith(QLatin1Char('M'))) s.remove(0, 1);
  return s.isEmpty() ? QStringLiteral("不明") : s;
}

bool Withdrawn(const QString& ift) { return ift.contains(QStringLiteral("取消")); }

}  // namespace

std::optional<TJmaListEntry> ParseJmaList(const QByteArray& json) {
  static const QRegularExpression safeName(QStringLiteral(R"(^[0-9A-Za-z_]{1,100}\.json$)"));
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isArray()) return std::nullopt;
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    const QString name = o.value(QLatin1String("json")).toString();
    // The name must be a bare file name, without slashes or further dots, since it is handed on in
    // Json. Entries that fail here or below are skipped, and the first one that passes them all is
    // returned.
    if (!safeName.match(name).hasMatch() || Withdrawn(o.value(QLatin1String("ift")).toString())) continue;
    TJmaListEntry e;
    if (!ParseIso6709(o.value(QLatin1String("cod")).toString(), e.Rec.EpiCenterPos, e.Rec.Depth)) continue;
    e.Rec.OccurDateTime = JstFromIso(o.value(QLatin1String("at")).toString());
    e.Rec.EpiCenterName = o.value(QLatin1String("anm")).toString().trimmed();
    if (e.Rec.OccurDateTime.IsZero() || e.Rec.EpiCenterName.isEmpty()) continue;
    e.Rec.EqHistSite = asKisho;
    e.Rec.Magnitude = MagnitudeText(o.value(QLatin1String("mag")).toString());
    e.Json = name;
    e.EventId = o.value(QLatin1String("eid")).toString();
    e.Title = o.value(QLatin1String("ttl")).toString();
    return e;
  }
  return std::nullopt;
}

std::optional<TEqHistRec> ParseJmaQuakeDocument(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  const QJsonObject head = root.value(QLatin1String("Head")).toObject();
  const QJsonObject body = root.value(QLatin1String("Body")).toObject();
  const QJsonObject quake = body.value(QLatin1String("Earthquake")).toObject();
  const QJsonObject area = quake.value(QLatin1String("Hypocenter")).toObject().value(QLatin1String("Area")).toObject();
  TEqHistRec rec;
  rec.EqHistSite = asKisho;
  // Absent objects on the way down read as empty ones, so a document without a hypocentre ends
  // here with an empty coordinate.
  if (!ParseIso6709(area.value(QLatin1String("Coordinate")).toString(), rec.EpiCenterPos, rec.Depth)) return std::nullopt;
  rec.OccurDateTime = JstFromIso(quake.value(QLatin1String("OriginTime")).toString());
  rec.EpiCenterName = area.value(QLatin1String("Name")).toString().trimmed();
  if (rec.OccurDateTime.IsZero() || rec.EpiCenterName.isEmpty()) return std::nullopt;
  rec.Magnitude = MagnitudeText(quake.value(QLatin1String("Magnitude")).toString());
  QStringList text;
  const QString title = head.value(QLatin1String("Title")).toString();
  if (!title.isEmpty()) text << title;
  const QString headline = head.value(QLatin1String("Headline")).toObject().value(QLatin1String("Text")).toString().trimmed();
  if (!headline.isEmpty()) text << headline;
  const QJsonObject comments = body.value(QLatin1String("Comments")).toObject();
  for (const char* key : {"ForecastComment", "VarComment", "FreeFormComment"}) {
    const QJsonValue c = comments.value(QLatin1String(key));
    // A comment may be an object with a Text member or a plain string; anything else becomes empty
    // and is skipped.
    const QString s = c.isObject() ? c.toObject().value(QLatin1String("Text")).toString() : c.toString();
    if (!s.trimmed().isEmpty()) text << s.trimmed();
  }
  rec.DetailsText = text.join(QStringLiteral("\r\n"));
  return rec;
}

QString SafeImageSuffix(const QString& url) {
  static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9]{1,5}$)"));
  // path() leaves out the query, so "map.PNG?x=1" gives "png". A suffix that is not 1 to 5 letters
  // or digits, or that Qt cannot write as an image, is replaced by "png".
  const QString path = QUrl(url).path();
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot < 0 ? QString() : path.mid(dot + 1);
  const QString lower = suffix.toLower();
  const bool image = QImageWriter::supportedImageFormats().contains(lower.toLatin1());
  return re.match(suffix).hasMatch() && image ? lower : QStringLiteral("png");
}
