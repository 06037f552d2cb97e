/*
 * Answers requests to four map and location services from fixed data or simple arithmetic.
 * SimLocateAnswer is the way in: it matches the path, checks the query values, and hands them to
 * one builder, which returns a finished TSimAnswer. Address search and reverse geocoding both read
 * the Places table, so a title found by the first can be located again by the second. Nothing is
 * stored between calls, so the same path and query give the same answer.
 */
#include "sim/sim_locate.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

namespace {
struct TKnownPlace {
  const char* Title;
  double Latitude, Longitude;
  const char* MuniCode;  // as GSI writes it: no leading zero
  const char* Lv01;
};
// ReverseGeocoder returns the first entry that fits, so order matters if two places ever lie close
// enough for their boxes to overlap.
const TKnownPlace Places[] = {
    {"東京都新宿区西新宿二丁目", 35.689488, 139.691711, "13104", "西新宿二丁目"},
    {"宮崎県児湯郡木城町大字高城", 32.164300, 131.470000, "45404", "大字高城"},
    {"長崎県佐世保市宇久町平", 33.262100, 129.123100, "42202", "宇久町平"},
    {"北海道札幌市中央区北一条西二丁目", 43.062100, 141.354400, "1101", "北一条西二丁目"},
};

TSimAnswer Json(const QJsonDocument& doc) {
  TSimAnswer a;
  a.ContentType = "application/json; charset=utf-8";
  a.Body = doc.toJson(QJsonDocument::Compact);
  return a;
}

// A plain tile: a pale ground with a darker border, a little darker with each zoom step so that
// levels can be told apart. Painted pixel by pixel: the simulator has no GUI application (fonts).
TSimAnswer Tile(int z, int, int) {
  QImage image(256, 256, QImage::Format_RGB32);
  // Zoom 0 gives 236 and zoom 18 gives 182. The clamp is needed because the path pattern lets
  // through zooms up to 99, which would drive the shade below zero.
  const int shade = 236 - 3 * std::clamp(z, 0, 18);
  image.fill(QColor(shade, shade - 4, shade - 16));
  const QRgb border = qRgb(190, 180, 160);
  // Only the top and left edges are drawn; the neighbouring tiles supply the other two, so the
  // grid lines stay one pixel wide.
  for (int i = 0; i < 256; ++i) {
    image.setPixel(i, 0, border);
    image.setPixel(0, i, border);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  TSimAnswer a;
  a.ContentType = "image/png";
  a.Body = buffer.data();
  return a;
}

TSimAnswer AddressSearch(const QString& q) {
  QJsonArray hits;
  for (const TKnownPlace& place : Places) {
    const QString title = QString::fromUtf8(place.Title);
    // Matching works both ways: a fragment such as 西新宿 finds the longer title, and a full address
    // with a house number finds the title inside it. An empty text is contained in every title, so
    // it is ruled out first.
    if (q.isEmpty() || !(title.contains(q) || q.contains(title))) continue;
    // GeoJSON puts longitude before latitude, the reverse of the table's order.
    hits.append(QJsonObject{
        {QStringLiteral("geometry"), QJsonObject{{QStringLiteral("coordinates"), QJsonArray{place.Longitude, place.Latitude}},
                                                 {QStringLiteral("type"), QStringLiteral("Point")}}},
        {QStringLiteral("type"), QStringLiteral("Feature")},
        {QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), title}}}});
  }
  return Json(QJsonDocument(hits));
}

// The known place within 0.3° of the point, like a municipality around it; outside them "{}"
// as the real service answers at sea.
TSimAnswer ReverseGeocoder(double lat, double lon) {
  for (const TKnownPlace& place : Places) {
    if (std::abs(place.Latitude - lat) <= 0.3 && std::abs(place.Longitude - lon) <= 0.3)
      return Json(QJsonDocument(QJsonObject{
          {QStringLiteral("results"), QJsonObject{{QStringLiteral("muniCd"), QString::fromLatin1(place.MuniCode)},
                                                  {QStringLiteral("lv01Nm"), QString::fromUtf8(place.Lv01)}}}}));
  }
  return Json(QJsonDocument(QJsonObject()));
}

// ARV 1.00 to 2.99, a fixed function of the 250 m mesh the point lies in.
TSimAnswer MeshInfo(double lon, double lat) {
  // Rows are 1/480° high and columns 1/320° wide; floor gives all points of one cell the same
  // number. For 35.689488, 139.691711 the row is 17130 and the column 44701, so mesh is 164611,
  // the remainder 11, ARV 1.11 and AVS 360.
  const long mesh = std::lround(std::floor(lat * 480)) * 7 + std::lround(std::floor(lon * 320));
  // The second remainder keeps the result within 0 to 199 even for a negative mesh number.
  const double arv = 1.0 + double((mesh % 200 + 200) % 200) / 100.0;
  TSimAnswer a;
  a.ContentType = "application/xml; charset=utf-8";
  a.Body = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\" "
                          "xmlns:jshis=\"http://www.j-shis.bosai.go.jp/map/api\">"
                          "<gml:featureMember xmlns:gml=\"http://www.opengis.net/gml\"><jshis:SurfaceMesh>"
                          "<jshis:AVS>%1</jshis:AVS><jshis:ARV>%2</jshis:ARV></jshis:SurfaceMesh></gml:featureMember>"
                          "</wfs:FeatureCollection>\n")
               .arg(int(400 / arv))
               .arg(arv, 0, 'f', 2)
               .toUtf8();
  return a;
}

TSimAnswer Status(int status, const QByteArray& text) {
  TSimAnswer a;
  a.Status = status;
  a.Body = text;
  return a;
}
}  // namespace

std::optional<TSimAnswer> SimLocateAnswer(const QString& path, const QString& query) {
  static const QRegularExpression tileRe(QStringLiteral(R"(^/xyz/std/(\d{1,2})/(\d+)/(\d+)\.png$)"));
  const QUrlQuery q(query);
  if (const auto m = tileRe.match(path); m.hasMatch())
    return Tile(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (path == QLatin1String("/address-search/AddressSearch"))
    return AddressSearch(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
  if (path == QLatin1String("/reverse-geocoder/LonLatToAddress")) {
    bool okLat = false, okLon = false;
    const double lat = q.queryItemValue(QStringLiteral("lat")).toDouble(&okLat);
    const double lon = q.queryItemValue(QStringLiteral("lon")).toDouble(&okLon);
    // A missing parameter reads as an empty string, which fails the conversion and so ends here
    // too.
    if (!okLat || !okLon) return Status(400, "bad lat/lon");
    return ReverseGeocoder(lat, lon);
  }
  static const QRegularExpression meshRe(QStringLiteral(R"(^/map/api/sstrct/V[1-4]/meshinfo\.gml$)"));
  if (meshRe.match(path).hasMatch()) {
    // The position is written longitude first. value() yields an empty string for an absent part,
    // so a text without a comma is refused below instead of being indexed out of range.
    const QStringList xy = q.queryItemValue(QStringLiteral("position")).split(QLatin1Char(','));
    bool okLon = false, okLat = false;
    const double lon = xy.value(0).toDouble(&okLon), lat = xy.value(1).toDouble(&okLat);
    if (xy.size() != 2 || !okLon || !okLat || lon < 122 || lon > 154 || lat < 20 || lat > 46)
      return Status(400, "bad position");
    return MeshInfo(lon, lat);
  }
  return std::nullopt;
}
