/*
 * Builds the request URLs for the ground-amplification, address-search and reverse-geocoding
 * services and extracts the needed values from their answers. It does no network work itself: a
 * caller fetches the URL and passes the body to the matching parser. Malformed answers give an
 * empty result instead of an error.
 */
#include "locate/web_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
QString Decimal(double value) { return QString::number(value, 'f', 6); }

QUrl WithPath(const QString& base, const QString& path) {
  // Trailing slashes are removed because each path begins with one.
  QString b = base;
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  return QUrl(b + path);
}
}  // namespace

std::optional<QUrl> JshisMeshUrl(const QString& base, double latitude, double longitude, int version) {
  // Written as a negated range so that NaN, which fails every comparison, is rejected too.
  if (!(latitude >= 20 && latitude <= 46 && longitude >= 122 && longitude <= 154)) return std::nullopt;
  if (version != 1 && version != 2) return std::nullopt;
  QUrl url = WithPath(base, QStringLiteral("/map/api/sstrct/V%1/meshinfo.gml").arg(version));
  // This service takes the longitude first, unlike the latitude-first parameters of the function.
  url.setQuery(QStringLiteral("position=%1,%2&epsg=4326").arg(Decimal(longitude), Decimal(latitude)));
  return url;
}

std::optional<QString> ParseAmplification(const QString& text) {
  // Accepts "1" and "1.42" but not "-1", ".5" or "1.". The number is returned as text, so its
  // digits stay as sent.
  static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6})?$"));
  const QString trimmed = text.trimmed();
  if (!decimal.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed;
}

std::optional<QString> ArvFromMeshInfo(const QByteArray& body) {
  static const QByteArray open = "<jshis:ARV>", close = "</jshis:ARV>";
  const qsizetype start = body.indexOf(open);
  if (start < 0) return std::nullopt;
  const qsizetype end = body.indexOf(close, start + open.size());
  if (end < 0) return std::nullopt;
  return ParseAmplification(QString::fromUtf8(body.mid(start + open.size(), end - start - open.size())));
}

QUrl AddressSearchUrl(const QString& base, const QString& address) {
  QUrl url = WithPath(base, QStringLiteral("/address-search/AddressSearch"));
  QUrlQuery query;
  // Encoded beforehand because QUrlQuery leaves "+" as it is, which a server may read as a space.
  query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(address)));
  url.setQuery(query);
  return url;
}

std::vector<TAddressHit> ParseAddressSearch(const QByteArray& body) {
  std::vector<TAddressHit> hits;
  // A body that is not a JSON array gives an empty array, and so no hits.
  const QJsonArray items = QJsonDocument::fromJson(body).array();
  for (const QJsonValue& item : items) {
    const QJsonObject o = item.toObject();
    const QJsonArray xy = o.value(QStringLiteral("geometry")).toObject().value(QStringLiteral("coordinates")).toArray();
    const QString title = o.value(QStringLiteral("properties")).toObject().value(QStringLiteral("title")).toString();
    // One bad item is skipped without losing the others.
    if (title.isEmpty() || xy.size() != 2 || !xy[0].isDouble() || !xy[1].isDouble()) continue;
    // The coordinates arrive as longitude, latitude and are swapped here.
    hits.push_back({title, xy[1].toDouble(), xy[0].toDouble()});
  }
  return hits;
}

QUrl ReverseGeocoderUrl(const QString& base, double latitude, double longitude) {
  QUrl url = WithPath(base, QStringLiteral("/reverse-geocoder/LonLatToAddress"));
  url.setQuery(QStringLiteral("lat=%1&lon=%2").arg(Decimal(latitude), Decimal(longitude)));
  return url;
}

std::optional<TReverseHit> ParseReverseGeocoder(const QByteArray& body) {
  const QJsonObject results = QJsonDocument::fromJson(body).object().value(QStringLiteral("results")).toObject();
  const QString code = results.value(QStringLiteral("muniCd")).toString().trimmed();
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!digits.match(code).hasMatch()) return std::nullopt;
  // Padded to five digits, since codes are compared as text: "1101" becomes "01101".
  return TReverseHit{code.rightJustified(5, QLatin1Char('0')), results.value(QStringLiteral("lv01Nm")).toString()};
}
