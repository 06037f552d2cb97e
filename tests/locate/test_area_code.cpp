/*
 * Looks up forecast areas in the tables shipped with the source, by two routes. ByAddress matches
 * the text of a typed address and returns an empty result when nothing fits; ByMunicipality takes
 * a municipality code with a district name and returns no value for an unknown code. The expected
 * rows show where the first route falls short and the second is needed.
 */
#include <gtest/gtest.h>

#include "locate/area_code.h"

namespace {
// Loaded on first use and then shared by the tests, which only read it.
const TAreaCode& Tables() {
  static const TAreaCode tables = TAreaCode::FromFolder(QStringLiteral(SORIVA_SOURCE_DIR "/helper/resources"));
  return tables;
}

TAreaResult R(const char* name, const char* code, const char* pref, const char* city) {
  return {QString::fromUtf8(name), QString::fromUtf8(code), QString::fromUtf8(pref), QString::fromUtf8(city)};
}
}  // namespace

TEST(AreaCode, TablesAreLoaded) {
  EXPECT_EQ(Tables().AddressEntryCount(), 1293);
  EXPECT_GT(Tables().MunicipalityRowCount(), 1800);
}

TEST(AreaCode, TypedAddressesByName) {
  // Matching starts at the first character, so the leading space finds nothing. A bare "東京都" fits
  // many entries and gets あきる野市, not the capital's centre.
  struct {
    const char* address;
    TAreaResult expected;
  } cases[] = {
      {"東京都千代田区千代田1-1", R("東京都２３区", "350", "東京都", "千代田区")},
      {"北海道札幌市中央区北1条西2丁目", R("石狩地方中部", "101", "北海道", "札幌市")},
      {"京都府京都市中京区", R("京都府南部", "511", "京都府", "京都市")},
      {"神奈川県横浜市中区", R("神奈川県東部", "360", "神奈川県", "横浜市")},
      {"宮崎県都城市", R("宮崎県南部山沿い", "763", "宮崎県", "都城市")},
      {"奈良県奈良市二条大路南", R("奈良県", "540", "奈良県", "奈良県全域")},
      {"東京都", R("東京都多摩西部", "352", "東京都", "あきる野市")},
      {"宮崎県児湯郡木城町椎木", R("宮崎県北部平野部", "760", "宮崎県", "児湯郡木城町")},
      {" 東京都千代田区", R("", "", "", "")},
      {"", R("", "", "", "")},
      {"Paris", R("", "", "", "")},
  };
  for (const auto& c : cases) EXPECT_EQ(Tables().ByAddress(QString::fromUtf8(c.address)), c.expected) << c.address;
}

// GSI's addresses carry no district: "宮崎県木城町" shares only "宮崎県" with the table, so the name
// match lands on the prefecture's first entry, far from the town. The municipality code finds it.
TEST(AreaCode, DistrictTownsNeedTheMunicipalityCode) {
  EXPECT_NE(Tables().ByAddress(QStringLiteral("宮崎県木城町")).AreaCode, QStringLiteral("760"));
  // The district name matters where one municipality spans two areas: 42202 gives 737 for 宇久町平,
  // but 730 for 八幡町 or for an empty name.
  struct {
    const char* muni;
    const char* lv01;
    TAreaResult expected;
  } cases[] = {
      {"45404", "大字高城", R("宮崎県北部平野部", "760", "宮崎県", "児湯郡木城町")},       // with 郡
      {"13104", "西新宿二丁目", R("東京都２３区", "350", "東京都", "新宿区")},             // without
      {"01101", "北一条西二丁目", R("石狩地方中部", "101", "北海道", "札幌市中央区")},     // a ward
      {"42202", "宇久町平", R("長崎県五島", "737", "長崎県", "佐世保市")},                 // split: 宇久
      {"42202", "八幡町", R("長崎県北部", "730", "長崎県", "佐世保市")},                   // split: the rest
      {"42202", "", R("長崎県北部", "730", "長崎県", "佐世保市")},
      {"46215", "上甑町中甑", R("鹿児島県甑島", "775", "鹿児島県", "薩摩川内市")},
      {"46215", "鹿島町藺牟田", R("鹿児島県甑島", "775", "鹿児島県", "薩摩川内市")},
      {"46215", "神田町", R("鹿児島県薩摩", "770", "鹿児島県", "薩摩川内市")},
  };
  for (const auto& c : cases) {
    const auto r = Tables().ByMunicipality(QString::fromUtf8(c.muni), QString::fromUtf8(c.lv01));
    // Stops here when there is no value, because the next line dereferences the result.
    ASSERT_TRUE(r) << c.muni;
    EXPECT_EQ(*r, c.expected) << c.muni << " " << c.lv01;
  }
  EXPECT_FALSE(Tables().ByMunicipality(QStringLiteral("99999"), QString()));
}
