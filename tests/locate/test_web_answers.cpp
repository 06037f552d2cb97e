/*
 * Checks the functions that build request URLs for the map services and those that read the
 * answers, all on fixed strings and without a network. The readers treat an answer as untrusted
 * text: what does not have the expected form gives an empty optional or is left out of the list,
 * with no partial value. The URL builders must write coordinates with a decimal point whatever the
 * default locale is.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QUrlQuery>

#include "locate/web_answers.h"

// Surrounding white space is removed, then digits are required, with an optional point that has
// digits on both sides: " 1.44\n" gives "1.44", while "1." and ".5" are refused. The result stays
// text, so "2" is not rewritten as "2.0".
TEST(Amplification, AcceptsOnlyATrimmedDecimal) {
  struct {
    const char* text;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"1.44", "1.44"},   {" 1.44\n", "1.44"}, {"2", "2"},       {"0.5", "0.5"},   {"", nullptr},
      {"  ", nullptr},    {"1,44", nullptr},   {"-1.2", nullptr}, {"1.", nullptr}, {".5", nullptr},
      {"1e3", nullptr},   {"nan", nullptr},    {"1.4,4", nullptr}, {"1.44\n緯度=0", nullptr},
      {"<b>1.4</b>", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<QString> r = ParseAmplification(QString::fromUtf8(c.text));
    if (c.result) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, QString::fromUtf8(c.result)) << c.text;
    } else {
      EXPECT_FALSE(r) << c.text << " -> " << r.value_or(QString()).toStdString();
    }
  }
}

TEST(Amplification, ArvIsTakenFromTheFirstTagPair) {
  EXPECT_EQ(ArvFromMeshInfo("<a><jshis:AVS>300</jshis:AVS><jshis:ARV>1.44</jshis:ARV></a>"), QStringLiteral("1.44"));
  // The first pair wins over the 9, and the value is trimmed but keeps its trailing zero.
  EXPECT_EQ(ArvFromMeshInfo("<jshis:ARV> 2.10 </jshis:ARV><jshis:ARV>9</jshis:ARV>"), QStringLiteral("2.10"));
  EXPECT_FALSE(ArvFromMeshInfo("<jshis:ARV>1.44"));
  // Both tags are present, but the closing one comes first, so there is no pair to read between.
  EXPECT_FALSE(ArvFromMeshInfo("</jshis:ARV>1.44<jshis:ARV>"));
  EXPECT_FALSE(ArvFromMeshInfo("<jshis:ARV>1.4,緯度=1</jshis:ARV>"));
  EXPECT_FALSE(ArvFromMeshInfo("not found"));
}

TEST(Jshis, RequestUsesThePointAndBounds) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const std::optional<QUrl> url = JshisMeshUrl(QStringLiteral("https://jshis.test/"), 35.6894, 139.6917);
  // The locale is put back before the first assertion, because a failing ASSERT_TRUE leaves the
  // test and would keep German in force for later ones.
  QLocale::setDefault(QLocale::c());
  ASSERT_TRUE(url);
  // The position is longitude first, the reverse of the argument order, and the slash ending the
  // base address is not doubled.
  EXPECT_EQ(url->toString(), QStringLiteral("https://jshis.test/map/api/sstrct/V2/meshinfo.gml?position=139.691700,35.689400&epsg=4326"));
  struct {
    double lat, lon;
    int version;
    // The bounds are inclusive: latitude 20 to 46 and longitude 122 to 154. NaN fails every
    // comparison, so a check that only looked for values outside the range would let it through.
    bool ok;
  } cases[] = {{20, 122, 2, true},  {46, 154, 1, true},   {19.9, 140, 2, false}, {46.1, 140, 2, false},
               {35, 121.9, 2, false}, {35, 154.1, 2, false}, {35, 140, 3, false},   {qQNaN(), 140, 2, false}};
  for (const auto& c : cases)
    EXPECT_EQ(JshisMeshUrl(QStringLiteral("http://h"), c.lat, c.lon, c.version).has_value(), c.ok) << c.lat << "," << c.lon;
}

TEST(Gsi, AddressSearchAnswer) {
  const QByteArray body = R"([
    {"geometry":{"coordinates":[139.691711,35.689488],"type":"Point"},"type":"Feature","properties":{"addressCode":"","title":"東京都新宿区西新宿二丁目"}},
    {"geometry":{"coordinates":["x",35]},"properties":{"title":"bad"}},
    {"geometry":{"coordinates":[131.4,32.1]},"properties":{"title":"宮崎県児湯郡木城町"}}])";
  const std::vector<TAddressHit> hits = ParseAddressSearch(body);
  // The feature with a text coordinate is skipped alone; its neighbours are kept, so three
  // features give two hits.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].Title, QStringLiteral("東京都新宿区西新宿二丁目"));
  EXPECT_DOUBLE_EQ(hits[0].Latitude, 35.689488);
  EXPECT_DOUBLE_EQ(hits[0].Longitude, 139.691711);
  EXPECT_TRUE(ParseAddressSearch("<html>").empty());
  const QUrl url = AddressSearchUrl(QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("新宿&x=1"));
  // Unless & and = are percent-encoded, the query would end at the ampersand and x would become an
  // item of its own.
  EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("新宿&x=1"));
}

TEST(Gsi, ReverseGeocoderAnswer) {
  const auto hit = ParseReverseGeocoder(R"({"results":{"muniCd":"1101","lv01Nm":"北一条西二丁目"}})");
  ASSERT_TRUE(hit);
  // A four-digit code is padded with a leading zero to five digits.
  EXPECT_EQ(hit->MuniCode, QStringLiteral("01101"));
  EXPECT_EQ(hit->Lv01Name, QStringLiteral("北一条西二丁目"));
  EXPECT_FALSE(ParseReverseGeocoder("{}"));
  EXPECT_FALSE(ParseReverseGeocoder(R"({"results":{"muniCd":"12a"}})"));
  EXPECT_FALSE(ParseReverseGeocoder("garbage"));
  EXPECT_EQ(ReverseGeocoderUrl(QStringLiteral("http://h"), 35.5, 139.25).toString(),
            QStringLiteral("http://h/reverse-geocoder/LonLatToAddress?lat=35.500000&lon=139.250000"));
}
