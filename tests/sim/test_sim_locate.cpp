/*
 * Builds requests with the helper's own URL functions, passes their path and query to
 * SimLocateAnswer and reads the bodies with the helper's own parsers, so both sides must agree on
 * each form. The address hit supplies the coordinates for the later place and mesh requests.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "locate/web_answers.h"
#include "sim/sim_locate.h"

// The stand-ins answer in the forms the helper reads.
TEST(SimLocate, ServicesAnswerInTheHelpersForms) {
  const auto tile = SimLocateAnswer(QStringLiteral("/xyz/std/7/113/50.png"), QString());
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->ContentType, "image/png");
  EXPECT_EQ(QImage::fromData(tile->Body, "PNG").size(), QSize(256, 256));

  const QUrl search = AddressSearchUrl(QStringLiteral("http://h"), QStringLiteral("木城町"));
  const auto found = SimLocateAnswer(search.path(), search.query(QUrl::FullyEncoded));
  ASSERT_TRUE(found);
  const std::vector<TAddressHit> hits = ParseAddressSearch(found->Body);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Title, QStringLiteral("宮崎県児湯郡木城町大字高城"));

  // Moving 0.01 degrees north, about 1.1 km, makes the lookup work for a point beside the hit.
  const QUrl reverse = ReverseGeocoderUrl(QStringLiteral("http://h"), hits[0].Latitude + 0.01, hits[0].Longitude);
  const auto place = SimLocateAnswer(reverse.path(), reverse.query());
  ASSERT_TRUE(place);
  const auto hit = ParseReverseGeocoder(place->Body);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->MuniCode, QStringLiteral("45404"));
  const QUrl sea = ReverseGeocoderUrl(QStringLiteral("http://h"), 30.0, 140.0);
  // A point at sea still gets an answer, but its body parses to no place.
  EXPECT_FALSE(ParseReverseGeocoder(SimLocateAnswer(sea.path(), sea.query())->Body));

  const QUrl mesh = *JshisMeshUrl(QStringLiteral("http://h"), hits[0].Latitude, hits[0].Longitude);
  const auto gml = SimLocateAnswer(mesh.path(), mesh.query());
  ASSERT_TRUE(gml);
  const auto arv = ArvFromMeshInfo(gml->Body);
  ASSERT_TRUE(arv);
  EXPECT_GE(arv->toDouble(), 1.0);
  EXPECT_LT(arv->toDouble(), 3.0);
  // A refused position is an answer with status 400, whereas an unknown path gives no answer at
  // all.
  EXPECT_EQ(SimLocateAnswer(mesh.path(), QStringLiteral("position=10,10&epsg=4326"))->Status, 400);

  EXPECT_FALSE(SimLocateAnswer(QStringLiteral("/elsewhere"), QString()));
}
