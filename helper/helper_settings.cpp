/*
 * Fills the helper's settings from an INI file, where a missing key keeps the struct's built-in
 * value, or points all services at one host.
 */
#include "helper_settings.h"

#include <QSettings>

void THelperSettings::UseOneHost(const QString& base) {
  // Trailing slashes go, since the paths added later begin with one.
  QString b = base;
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  TileUrl = b + QStringLiteral("/xyz/std/{z}/{x}/{y}.png");
  AddressSearchBase = ReverseGeocoderBase = JshisBase = b;
}

THelperSettings THelperSettings::Load(const QString& iniPath) {
  THelperSettings s;
  QSettings ini(iniPath, QSettings::IniFormat);
  ini.beginGroup(QStringLiteral("Helper"));
  s.TileUrl = ini.value(QStringLiteral("TileUrl"), s.TileUrl).toString();
  s.TileAttribution = ini.value(QStringLiteral("TileAttribution"), s.TileAttribution).toString();
  s.AddressSearchBase = ini.value(QStringLiteral("AddressSearchBase"), s.AddressSearchBase).toString();
  s.ReverseGeocoderBase = ini.value(QStringLiteral("ReverseGeocoderBase"), s.ReverseGeocoderBase).toString();
  s.JshisBase = ini.value(QStringLiteral("JshisBase"), s.JshisBase).toString();
  // Text that is no number becomes 0 in toInt and so ends at 1000 ms, not at the default.
  s.TimeoutMs = qBound(1000, ini.value(QStringLiteral("TimeoutMs"), s.TimeoutMs).toInt(), 60'000);
  return s;
}
