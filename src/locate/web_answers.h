#pragma once
// Requests and answers of the helper's keyless web services: J-SHIS's shallow-structure mesh
// information (ground amplification), GSI's address search and GSI's reverse geocoder. Every
// host comes from the caller (a setting); every number is written with ".".

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// The J-SHIS mesh-information request for a point: base + "/map/api/sstrct/V<version>/meshinfo.gml"
// with position=LON,LAT&epsg=4326. Nothing outside 20..46 °N, 122..154 °E (bounds included) or
// for a version other than 1 or 2.
std::optional<QUrl> JshisMeshUrl(const QString& base, double latitude, double longitude, int version = 2);

// An amplification factor as the hand-off may carry it: the text trimmed, when it is a plain
// decimal number (digits, optionally "." and digits); otherwise nothing.
std::optional<QString> ParseAmplification(const QString& text);

// The factor between the first "<jshis:ARV>" and the following "</jshis:ARV>" of a GML answer,
// checked by ParseAmplification; nothing when absent or not a number.
std::optional<QString> ArvFromMeshInfo(const QByteArray& body);

// GSI address search: base + "/address-search/AddressSearch?q=<address>".
QUrl AddressSearchUrl(const QString& base, const QString& address);
struct TAddressHit {
  QString Title;
  double Latitude = 0;
  double Longitude = 0;
};
// The hits of an address-search answer in answer order; items without a title or a [lon, lat]
// pair are left out. Not JSON: no hits.
std::vector<TAddressHit> ParseAddressSearch(const QByteArray& body);

// GSI reverse geocoder: base + "/reverse-geocoder/LonLatToAddress?lat=LAT&lon=LON".
QUrl ReverseGeocoderUrl(const QString& base, double latitude, double longitude);
struct TReverseHit {
  QString MuniCode;  // five digits, zero-padded
  QString Lv01Name;  // town or oaza name, may be empty
};
// The municipality of a reverse-geocoder answer; nothing outside Japan (no "results") or when the
// code is not a number of up to five digits.
std::optional<TReverseHit> ParseReverseGeocoder(const QByteArray& body);
