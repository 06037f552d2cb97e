/*
 * Checks the text form in which a location is handed over. HandoffText writes a THandoffLocation
 * as seven name=value pairs joined by commas, and ParseHandoffText turns such a text into a
 * location result and an optional list of row values. The text starts with latitude while the row
 * list starts with the prefecture and ends with the ground amplification, so an index into
 * RowValues does not follow the order of the text. Two tests feed the writer's output to the
 * parser, so both sides have to change together.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>

#include "locate/handoff.h"

namespace {
THandoffLocation Tokyo() {
  return {35.6894, 139.6917, QStringLiteral("東京都２３区"), QStringLiteral("350"), QStringLiteral("東京都"),
          QStringLiteral("新宿区"), QStringLiteral("1.44")};
}

// Switches the process to a comma-decimal locale for one test.
class CommaLocale {
 public:
  CommaLocale() : FOld(QLocale()) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns null and changes nothing where the German locale is not installed; the
    // test then runs with the Qt default alone switched.
    FHadC = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() {
    QLocale::setDefault(FOld);
    std::setlocale(LC_NUMERIC, "C");
  }

 private:
  QLocale FOld;
  bool FHadC = false;
};
}  // namespace

TEST(Handoff, WritesSevenPairsInOrderWithSixDecimals) {
  EXPECT_EQ(HandoffText(Tokyo()),
            QStringLiteral("緯度=35.689400,経度=139.691700,エリア名=東京都２３区,エリアコード=350,"
                           "都道府県=東京都,市区町村=新宿区,地盤増幅率=1.44"));
}

TEST(Handoff, NumbersUseThePointUnderACommaDecimalLocale) {
  CommaLocale comma;
  // Proves that the switch took effect, since the checks below would pass trivially under a
  // point-decimal locale.
  ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
  const QString text = HandoffText(Tokyo());
  EXPECT_TRUE(text.startsWith(QStringLiteral("緯度=35.689400,経度=139.691700,"))) << text.toStdString();
  const TPastedHandoff back = ParseHandoffText(text);
  ASSERT_TRUE(back.RowValues);
  EXPECT_EQ((*back.RowValues)[4], QStringLiteral("139.691700"));
  EXPECT_EQ((*back.RowValues)[5], QStringLiteral("35.689400"));
}

TEST(Handoff, TextValuesCannotAddLinesOrPairs) {
  THandoffLocation l = Tokyo();
  l.City = QStringLiteral("新宿区,西新宿\r\n[Bad]");
  l.AreaName = QStringLiteral("a\nb,c");
  const QString text = HandoffText(l);
  // Seven pairs need exactly six separators, so the commas inside the city and the area name must
  // not survive as ASCII commas.
  EXPECT_EQ(text.count(QLatin1Char(',')), 6);
  EXPECT_FALSE(text.contains(QLatin1Char('\n')));
  EXPECT_FALSE(text.contains(QLatin1Char('\r')));
  const TPastedHandoff back = ParseHandoffText(text);
  ASSERT_TRUE(back.RowValues);
  // The comma comes back as the ideographic comma and the CR LF is gone, which keeps the city in
  // one pair.
  EXPECT_EQ((*back.RowValues)[1], QStringLiteral("新宿区、西新宿[Bad]"));
}

TEST(Handoff, PasteFillsRowsByNameInAnyOrder) {
  const TPastedHandoff p = ParseHandoffText(
      QStringLiteral("経度=139.691700,緯度=35.689400,エリアコード=350,エリア名=東京都２３区,都道府県=東京都,"
                     "地盤増幅率=1.44,市区町村=新宿区"));
  ASSERT_TRUE(p.Location);
  ASSERT_TRUE(p.RowValues);
  // The parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(*p.RowValues, (QStringList{QStringLiteral("東京都"), QStringLiteral("新宿区"), QStringLiteral("東京都２３区"),
                                       QStringLiteral("350"), QStringLiteral("139.691700"), QStringLiteral("35.689400"),
                                       QStringLiteral("1.44")}));
}

// Row values need exactly seven pieces, while the location is also found with six or eight. Line
// breaks count as separators: five commas and one CR make seven pieces.
TEST(Handoff, PasteShapes) {
  struct {
    const char* text;
    bool location;
    bool rows;
  } cases[] = {
      {"", false, false},
      {"35.6,139.7", false, false},
      {"緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村=", true, false},              // six
      {"緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村=,地盤増幅率=,x=1", true, false},  // eight
      {"緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村=\r地盤増幅率=1", true, true},    // CR splits
      {"緯度=1,経度=2,エリア名=,エリアコード=\r\n,都道府県=,市区町村=,地盤増幅率=1", true, false},  // CR LF adds one
      {"緯度=1,経度=2,エリア名=,エリアコード=,都道府県=,市区町村=,地盤増幅率=1", true, true},
  };
  for (const auto& c : cases) {
    const TPastedHandoff p = ParseHandoffText(QString::fromUtf8(c.text));
    EXPECT_EQ(p.Location, c.location) << c.text;
    EXPECT_EQ(p.RowValues.has_value(), c.rows) << c.text;
  }
}

TEST(Handoff, MissingNameGivesEmptyValue) {
  const TPastedHandoff p =
      ParseHandoffText(QStringLiteral("緯度=35.1,経度=139.2,エリア名=X,エリアコード=1,都道府県=Y,市区町村=Z,other=9"));
  ASSERT_TRUE(p.RowValues);
  // The count of seven is met, but "other" stands where the amplification name should be, so slot
  // 6 stays empty instead of taking the 9.
  EXPECT_EQ((*p.RowValues)[6], QString());
  EXPECT_EQ((*p.RowValues)[5], QStringLiteral("35.1"));
}
