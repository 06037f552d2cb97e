/*
 * Estimates the intensity at a point from magnitude, depth and distance, and turns intensities and
 * acceleration levels into text. The short GetShindo only adds the home data from UserLocation;
 * the long one works from distance to ground velocity to intensity and logs the stages in
 * DebugMode. ShindoToText and TextToShindo agree on the class boundaries, so a class text survives
 * the trip to a number and back.
 */
#include "geo/shindo.h"

#include <cmath>

#include "geo/geodesy.h"
#include "common/globals.h"
#include "common/log.h"

float GetShindo(QPointF epicentre, float mj, int depth) {
  const TUserLocation home = UserLocation();
  return GetShindo(home.Point, home.AmpFactor, epicentre, mj, depth);
}

float GetShindo(QPointF home, float ampFactor, QPointF epicentre, float mj, int depth) {
  const double mw = double(mj) - 0.171;
  // Hypocentre: the epicentre's unit vector shortened by depth / earth radius.
  const auto e = UnitVector(epicentre);
  const auto u = UnitVector(home);
  // Both terms are scaled by 10000, so the radius is 6370.291 km; a depth of 10 km gives about
  // 0.99843.
  const double shorten = (63702910.0 - depth * 10000.0) / 63702910.0;
  const double dx = e[0] * shorten - u[0], dy = e[1] * shorten - u[1], dz = e[2] * shorten - u[2];
  const double delta = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double x = delta * EarthRadiusKm;
  double xf = x - std::pow(10.0, 0.5 * mw - 1.85) / 2;
  // The floor keeps the argument of the logarithm below positive when the subtraction leaves
  // nothing close to a large source.
  if (xf < 3) xf = 3;
  const double v600 = std::pow(10.0, 0.58 * mw + 0.0038 * depth - std::log10(xf + 0.0028 * std::pow(10.0, 0.5 * mw)) -
                                         0.002 * xf - 1.29);
  const double vs = ampFactor * v600;
  const double shindo = 2.68 + 1.72 * std::log10(vs);
  if (DebugMode) {
    WriteDebug(QStringLiteral("震源位置: ") + RadianText(epicentre));
    WriteDebug(QStringLiteral("観測点位置: ") + RadianText(home));
    WriteDebug(QStringLiteral("震源距離-Delta5: ") + QString::asprintf("%.4f", delta));
    WriteDebug(QStringLiteral("震源距離: ") + QString::asprintf("%.4f", x));
    WriteDebug(QStringLiteral("断層最短距離: ") + QString::asprintf("%.4f", xf));
    WriteDebug(QStringLiteral("基準基盤最大速度: ") + QString::asprintf("%.4f", v600));
    WriteDebug(QStringLiteral("地盤増幅度: ") + QString::asprintf("%.4f", double(ampFactor)));
    WriteDebug(QStringLiteral("地表面最大速度: ") + QString::asprintf("%.4f", vs));
  }
  if (!std::isfinite(shindo)) {
    // A zero amplification or a broken input.
    WriteLog(ltError, QStringLiteral("GetShindo"), QStringLiteral("intensity is not finite"));
    return 0;
  }
  return float(shindo);
}

QString ShindoToText(float shindo) {
  struct Step {
    float from;
    const char16_t* text;
  };
  static constexpr Step steps[] = {
      {6.5f, u"7"}, {6.0f, u"6強"}, {5.5f, u"6弱"}, {5.0f, u"5強"}, {4.5f, u"5弱"},
      {3.5f, u"4"}, {2.5f, u"3"},   {1.5f, u"2"},   {0.5f, u"1"},
  };
  // The steps run from high to low and the first match decides: 4.7 misses 5.0 and stops at 4.5.
  // Values below 0.5 and NaN match nothing.
  for (const Step& s : steps)
    if (shindo >= s.from) return QString::fromUtf16(s.text);
  return QStringLiteral("0");
}

float TextToShindo(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (ok && std::isfinite(value)) return float(value);
  if (text == u"6強") return 6.0f;
  if (text == u"6弱") return 5.5f;
  if (text == u"5強") return 5.0f;
  if (text == u"5弱") return 4.5f;
  return 0;
}

QString GalText(int level) {
  // Twenty levels make a factor of ten: 40 gives 1.0gal, 80 gives 100gal, and 19 falls below 0.1
  // and gives the dash.
  const float a = float(std::pow(10.0, (level - 40) / 20.0));
  if (a >= 100) return QString::number(std::llround(std::nearbyint(double(a)))) + QStringLiteral("gal");
  if (a >= 0.1) return QString::asprintf("%2.1f", double(a)) + QStringLiteral("gal");
  return QStringLiteral("-");
}
