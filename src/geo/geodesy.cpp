/*
 * Holds the home point behind a mutex and does the ground geometry on longitude/latitude points in
 * degrees. Distances use an ellipsoid formula on plain latitudes and destinations use a sphere,
 * while unit vectors and the debug text first convert to geocentric latitude. Bad coordinates are
 * logged and answered with zeros instead of NaN.
 */
#include "geo/geodesy.h"

#include <QString>
#include <cmath>
#include <mutex>

#include "common/log.h"

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double DegToRad = Pi / 180.0;
// 11.55 arc-minutes in radians.
constexpr double GeocentricCorrection = 0.0033597588100890844;

std::mutex locationMutex;
TUserLocation location;

bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
}  // namespace

void SetUserLocation(const TUserLocation& value) {
  std::lock_guard lock(locationMutex);
  location = value;
}

TUserLocation UserLocation() {
  // Returns a copy made under the lock, so Point and AmpFactor come from the same SetUserLocation
  // call.
  std::lock_guard lock(locationMutex);
  return location;
}

double GeocentricLatitude(double latitudeDeg) {
  const double phi = latitudeDeg * DegToRad;
  // The correction is zero at the equator and poles and largest at 45 degrees, which becomes about
  // 44.81.
  return phi - GeocentricCorrection * std::sin(2 * phi);
}

std::array<double, 3> UnitVector(QPointF p) {
  const double lambda = p.x() * DegToRad;
  const double phi = GeocentricLatitude(p.y());
  return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

QString RadianText(QPointF p) {
  return QString::asprintf("%.4f / %.4f", p.x() * DegToRad, GeocentricLatitude(p.y()));
}

float GetHubenyDistance(QPointF p1, QPointF p2) {
  if (!Finite(p1) || !Finite(p2)) {
    WriteLog(ltError, QStringLiteral("GetHubenyDistance"), QStringLiteral("invalid point"));
    return 0;
  }
  // Plain (geodetic) latitudes: this is the ellipsoid formula, which already models the flattening.
  const double phi1 = p1.y() * DegToRad, phi2 = p2.y() * DegToRad;
  const double mu = (phi1 + phi2) / 2;
  const double dPhi = phi1 - phi2;
  const double dLambda = (p1.x() - p2.x()) * DegToRad;
  const double s = std::sin(mu);
  const double w = std::sqrt(1 - 0.006674 * s * s);
  // Radii of curvature in metres at the mean latitude: m along the meridian, n across it.
  // Latitudes 34.5 and 35.5 on one meridian give m near 6355757, so about 110.9 km.
  const double m = 6334834 / (w * w * w);
  const double n = 6377397 / w;
  const double a = m * dPhi, b = n * std::cos(mu) * dLambda;
  return float(std::sqrt(a * a + b * b) / 1000);
}

QPointF Vincenty(QPointF p, double bearing, double distanceKm) {
  const double phi1 = p.y() * DegToRad, lambda1 = p.x() * DegToRad;
  const double theta = bearing * DegToRad;
  // Distance as an angle at the sphere's centre; 111.32 km is about 0.01745 rad, one degree.
  const double delta = distanceKm / 6378.14;
  const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
  const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                              std::cos(delta) - std::sin(phi1) * std::sin(phi2));
  const double lat = std::nearbyint(phi2 / DegToRad * 1e6) / 1e6;
  const double lon = std::nearbyint(lambda2 / DegToRad * 1e6) / 1e6;
  if (!std::isfinite(lat)) {
    WriteLog(ltError, QStringLiteral("Vincenty"), QStringLiteral("invalid result"));
    return QPointF(0, 0);
  }
  // The latitude does not depend on the starting longitude, so it is kept when only the longitude
  // is bad.
  if (!std::isfinite(lon)) {
    WriteLog(ltError, QStringLiteral("Vincenty"), QStringLiteral("invalid longitude"));
    return QPointF(0, lat);
  }
  return QPointF(lon, lat);
}
