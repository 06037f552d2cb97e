/*
 * Checks distances, destinations, geocentric latitude and the stored user location against fixed
 * numbers. Points are written as {longitude, latitude} in degrees and distances are in kilometres.
 * The cases with a NaN coordinate hold a TLogCapture, because the error line can be read back only
 * while the log queue is open. The user location is shared state, so the test that sets it also
 * puts the old value back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geo/geodesy.h"
#include "support/log_capture.h"

TEST(GeodesyTest, HubenyDistanceOfTheCheckPairUsesPlainLatitudes) {
  EXPECT_NEAR(GetHubenyDistance({139.0, 35.0}, {139.7, 35.7}), 100.39, 0.005);
  EXPECT_NEAR(GetHubenyDistance({139.7, 35.7}, {139.0, 35.0}), 100.39, 0.005) << "symmetric";
  EXPECT_EQ(GetHubenyDistance({139.0, 35.0}, {139.0, 35.0}), 0.0f);
}

TEST(GeodesyTest, HubenyDistanceAlongAMeridianAndAParallel) {
  // One degree of latitude at 35N on the Bessel ellipsoid is about 110.93 km; one degree of
  // longitude there about 91.3 km.
  EXPECT_NEAR(GetHubenyDistance({139.0, 34.5}, {139.0, 35.5}), 110.93, 0.02);
  EXPECT_NEAR(GetHubenyDistance({138.5, 35.0}, {139.5, 35.0}), 91.3, 0.1);
}

TEST(GeodesyTest, HubenyDistanceOfAnInvalidPointIsZeroAndLogged) {
  TLogCapture log;
  EXPECT_EQ(GetHubenyDistance({std::nan(""), 35.0}, {139.0, 35.0}), 0.0f);
  // Errors() moves the queued records into a list the capture keeps, so the second call on the
  // next line still finds the same entry.
  ASSERT_EQ(log.Errors().size(), 1);
  EXPECT_TRUE(log.Errors()[0].startsWith("GetHubenyDistance:"));
}

TEST(GeodesyTest, VincentyDestinations) {
  struct Case {
    double bearing, distance, lon, lat;
  };
  // Bearings run clockwise from north. Due east lowers the latitude slightly, 35 to 34.995069,
  // because the geodesic does not follow the parallel.
  const Case cases[] = {
      {0, 100, 139.0, 35.898315},
      {90, 100, 140.096596, 34.995069},
      {180, 100, 139.0, 34.101685},
      {0, 0, 139.0, 35.0},
  };
  for (const Case& c : cases) {
    const QPointF p = Vincenty({139.0, 35.0}, c.bearing, c.distance);
    EXPECT_NEAR(p.x(), c.lon, 1e-9) << c.bearing;
    EXPECT_NEAR(p.y(), c.lat, 1e-9) << c.bearing;
  }
}

TEST(GeodesyTest, VincentyRoundsToSixDecimals) {
  const QPointF p = Vincenty({139.0, 35.0}, 37, 55.5);
  EXPECT_DOUBLE_EQ(p.x(), std::round(p.x() * 1e6) / 1e6);
  EXPECT_DOUBLE_EQ(p.y(), std::round(p.y() * 1e6) / 1e6);
}

TEST(GeodesyTest, VincentyOfAnInvalidPointIsTheOriginAndLogged) {
  TLogCapture log;
  EXPECT_EQ(Vincenty({139.0, std::nan("")}, 0, 100), QPointF(0, 0));
  EXPECT_EQ(log.Errors().size(), 1);
}

TEST(GeodesyTest, GeocentricLatitudeIsSmallerExceptAtTheEquatorAndPoles) {
  constexpr double DegToRad = 3.14159265358979323846 / 180;
  EXPECT_DOUBLE_EQ(GeocentricLatitude(0), 0.0);
  EXPECT_NEAR(GeocentricLatitude(90), 90 * DegToRad, 1e-12);
  // 11.55 arc-minutes at 45 degrees.
  EXPECT_NEAR((45 * DegToRad - GeocentricLatitude(45)) / DegToRad * 60, 11.55, 1e-9);
}

TEST(GeodesyTest, UserLocationIsReadAtTheMomentOfTheCall) {
  const TUserLocation old = UserLocation();
  SetUserLocation({{135.5, 34.7}, 2.0f});
  EXPECT_EQ(UserLocation().Point, QPointF(135.5, 34.7));
  EXPECT_EQ(UserLocation().AmpFactor, 2.0f);
  // The checks above are EXPECT, which do not leave the test, so this restore is reached even
  // after a mismatch.
  SetUserLocation(old);
}
