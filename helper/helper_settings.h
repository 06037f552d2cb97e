#pragma once
// The helper's hosts and time-out, from "SorivaHelper.ini" beside the executable (section
// [Helper]); a missing file or key gives the public services.

#include <QString>

struct THelperSettings {
  // Leaflet's tile template ({z}/{x}/{y}) and its attribution (HTML, shown in the map corner).
  QString TileUrl = QStringLiteral("https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png");
  QString TileAttribution =
      QStringLiteral("<a href=\"https://maps.gsi.go.jp/development/ichiran.html\">地理院タイル</a>");
  QString AddressSearchBase = QStringLiteral("https://msearch.gsi.go.jp");
  QString ReverseGeocoderBase = QStringLiteral("https://mreversegeocoder.gsi.go.jp");
  QString JshisBase = QStringLiteral("https://www.j-shis.bosai.go.jp");
  int TimeoutMs = 10'000;

  // Points every service at one base address (soriva-sim plays all of them).
  void UseOneHost(const QString& base);
  static THelperSettings Load(const QString& iniPath);
};
