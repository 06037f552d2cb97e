#pragma once
// Distances on the ground and the user's home point.
// Points are QPointF with X = longitude and Y = latitude in degrees; distances are kilometres.

#include <QPointF>
#include <array>

// Earth radius of the travel-time and intensity formulas.
constexpr double EarthRadiusKm = 6370.291;

// The user's home point and the ground amplification there, read by the estimates at the moment
// of each call. The main window sets it from the Location settings.
struct TUserLocation {
  QPointF Point{139.6928, 35.6896};
  float AmpFactor = 1.44f;
};
void SetUserLocation(const TUserLocation& location);
TUserLocation UserLocation();

// Hubeny's formula on a Bessel-like ellipsoid; 0 for an input that is not finite.
float GetHubenyDistance(QPointF p1, QPointF p2);

// Destination from P after D km along the great circle of the given bearing (0 = north,
// 90 = east) on a sphere of radius 6378.14 km; coordinates rounded to 6 decimals. (0, 0) for an
// input that is not finite.
QPointF Vincenty(QPointF p, double bearing, double distanceKm);

// Latitude in degrees to geocentric latitude in radians.
double GeocentricLatitude(double latitudeDeg);
// Unit vector of a point on the sphere, from its longitude and geocentric latitude.
std::array<double, 3> UnitVector(QPointF p);
// "%.4f / %.4f" of the longitude and the geocentric latitude in radians (debug lines).
QString RadianText(QPointF p);
