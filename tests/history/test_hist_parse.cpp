/*
 * Feeds page texts, JSON and addresses to the history parsers and checks the records, file names
 * and URLs they return. Small helpers for cutting text, reading times and narrowing characters are
 * tested on their own, then whole JMA pages, the JSON list and its documents. Each parser is also
 * given damaged input, and must answer with an empty result rather than a half-filled record.
 * Tests on real samples read them from the data folder and are skipped when it is not available.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTextCodec>

#include "history/hist_parse.h"
#include "support/test_paths.h"

namespace {

// An empty result means there is no data folder or no text in the sample, and callers turn it into
// a skip instead of a failure.
QString Sample(const QString& name) {
  if (DataDir().isEmpty()) return {};
  return ReadText(QDir(DataDir()).filePath(QStringLiteral("feed-samples/") + name));
}

// A former JMA detail page around a report text, one line per text line.
QString DetailPage(const QString& text) {
  // The infobox class matters: the parser finds the report by it, and a page with another class
  // name gives no record.
  QString page = QStringLiteral("<html><body>\n<table class=\"infobox\">\n<tr><td>\n");
  for (const QString& line : text.split(QLatin1Char('\n'))) page += line + QStringLiteral("<br>\n");
  return page + QStringLiteral("</td></tr>\n</table>\n</body></html>\n");
}

// The digits before the dash are the publication time in UTC: 2018-09-14 19:30 is 04:30 on the
// 15th in Japan, the time printed in the report.
const QString DetailUrl = QStringLiteral("http://127.0.0.1:1/jma/quake/20180914193000000-15042700.html");
const QString Folder = QStringLiteral("http://127.0.0.1:1/jma/quake/");

}  // namespace

TEST(HistParse, CutBeforeContinuesWhereTheLastStepStopped) {
  // CutBefore changes its argument: it returns the text before the mark and removes both. Here t
  // goes from "a<b>c<b>d" to "c<b>d" to "d". When the mark is missing, the whole rest is returned
  // and t is left empty, so a chain of cuts runs dry instead of repeating itself.
  QString t = QStringLiteral("a<b>c<b>d");
  EXPECT_EQ(CutBefore(t, QStringLiteral("<b>")), QStringLiteral("a"));
  EXPECT_EQ(CutBefore(t, QStringLiteral("<b>")), QStringLiteral("c"));
  EXPECT_EQ(t, QStringLiteral("d"));
  EXPECT_EQ(CutBefore(t, QStringLiteral("<x>")), QStringLiteral("d"));
  EXPECT_TRUE(t.isEmpty());
}

TEST(HistParse, TimeTexts) {
  struct Case {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"2024/01/01 16:10:09.3", TDateTime::Encode(2024, 1, 1, 16, 10, 9, 300)},
      {"2024/01/01 16:10:09.30", TDateTime::Encode(2024, 1, 1, 16, 10, 9, 300)},
      {"2024/01/01 16:10:09", TDateTime::Encode(2024, 1, 1, 16, 10, 9)},
      {"2024/13/01 16:10:09", TDateTime()},
      {"2024/01/01", TDateTime()},
      {"", TDateTime()},
  };
  // The digits after the point are a decimal fraction, so .3 and .30 are both 300 ms. A month of
  // 13 or a missing time of day gives the zero time.
  for (const Case& c : cases) EXPECT_EQ(HistTextToDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
  EXPECT_EQ(HistTextToDateTime2(QStringLiteral("20180324164926393")), TDateTime::Encode(2018, 3, 24, 16, 49, 26, 393));
  // The compact form needs all 17 digits; with 16 the milliseconds are incomplete and the result
  // is zero.
  EXPECT_TRUE(HistTextToDateTime2(QStringLiteral("2018032416492639")).IsZero());
  EXPECT_EQ(JstFromIso(QStringLiteral("2026-08-31T03:29:00+09:00")), TDateTime::Encode(2026, 8, 31, 3, 29));
  // The offset is applied, not dropped: 18:29 UTC plus 9 hours is 03:29 on the next day, the same
  // moment as the line above.
  EXPECT_EQ(JstFromIso(QStringLiteral("2026-08-30T18:29:00Z")), TDateTime::Encode(2026, 8, 31, 3, 29));
  EXPECT_TRUE(JstFromIso(QStringLiteral("yesterday")).IsZero());
}

// The real text of a JMA report (2018-09-15, 胆振地方中東部 M2.7) inside a detail page.
TEST(HistParse, JmaDetailOfTheRealReport) {
  const QString text = Sample(QStringLiteral("jma-detail-text-20180915.txt"));
  if (text.isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR is not set";
  const THistParse p = ParseJmaDetail(DetailPage(text), DetailUrl, Folder);
  ASSERT_TRUE(p.Rec);
  EXPECT_EQ(p.Rec->EqHistSite, asKisho);
  EXPECT_EQ(p.Rec->OccurDateTime, TDateTime::Encode(2018, 9, 15, 4, 27));
  EXPECT_EQ(p.Rec->EpiCenterName, QStringLiteral("胆振地方中東部"));
  // x is the longitude and y the latitude, the reverse of the order in the report text.
  EXPECT_FLOAT_EQ(float(p.Rec->EpiCenterPos.y()), 42.7f);
  EXPECT_FLOAT_EQ(float(p.Rec->EpiCenterPos.x()), 141.9f);
  EXPECT_EQ(p.Rec->Depth, QStringLiteral("10km"));
  EXPECT_EQ(p.Rec->Magnitude, QStringLiteral("2.7"));
  EXPECT_TRUE(p.Rec->DetailsText.startsWith(QStringLiteral("各地の震度に関する情報")));
  EXPECT_FALSE(p.Rec->DetailsText.contains(QLatin1Char('<')));
  EXPECT_TRUE(p.Rec->MapUrl.isEmpty());
}

TEST(HistParse, JmaDetailOnThePreviousDay) {
  // Day 31 in a report published on the 1st (UTC 2018-08-31 15:10 = 1 September 00:10 JST).
  const QString text = QStringLiteral(
      "平成３０年　９月　１日００時１０分　気象庁発表\n３１日２３時５８分ころ、地震がありました。\n"
      "震源地は、千葉県東方沖（北緯３５．７度、東経１４０．９度）で、\n"
      "震源の深さは約１０ｋｍ、地震の規模（マグニチュード）は３．１と推定されます。");
  // The sentence about the earthquake names only day 31 and no month. As the report came out on 1
  // September Japanese time, the origin has to fall back to August.
  const THistParse p = ParseJmaDetail(DetailPage(text), QStringLiteral("http://h/jma/quake/20180831151000000-31235800.html"),
                                      QStringLiteral("http://h/jma/quake/"));
  ASSERT_TRUE(p.Rec);
  EXPECT_EQ(p.Rec->OccurDateTime, TDateTime::Encode(2018, 8, 31, 23, 58));
  EXPECT_EQ(p.Rec->Depth, QStringLiteral("10km"));
}

TEST(HistParse, BrokenJmaDetailsGiveNothing) {
  const QString good = QStringLiteral(
      "平成３０年　９月１５日０４時３０分　気象庁発表\n１５日０４時２７分ころ、地震がありました。\n"
      "震源地は、胆振地方中東部（北緯４２．７度、東経１４１．９度）で、\n"
      "震源の深さは約１０ｋｍ、地震の規模（マグニチュード）は２．７と推定されます。");
  // The unbroken page must parse first; otherwise the cases below could pass for a reason other
  // than the damage each one adds.
  ASSERT_TRUE(ParseJmaDetail(DetailPage(good), DetailUrl, Folder).Rec);
  const QString page = DetailPage(good);
  struct Case {
    const char* what;
    QString page;
    QString url;
  } cases[] = {
      {"no infobox", QString(page).replace(QStringLiteral("infobox"), QStringLiteral("box")), DetailUrl},
      {"cut before the epicentre", page.left(page.indexOf(QStringLiteral("震源地"))), DetailUrl},
      {"latitude not a number", QString(page).replace(QStringLiteral("４２．７"), QStringLiteral("不明")), DetailUrl},
      {"no publication time in the address", page, QStringLiteral("http://127.0.0.1:1/jma/quake/latest.html")},
      {"read as Latin-1", QString::fromLatin1(page.toUtf8()), DetailUrl},
  };
  // In the last case the UTF-8 bytes are read as Latin-1, which leaves none of the Japanese words
  // that the parser looks for.
  for (const Case& c : cases) EXPECT_FALSE(ParseJmaDetail(c.page, c.url, Folder).Rec) << c.what;
}

TEST(HistParse, JmaIndexOfTheRealRows) {
  const QString rows = Sample(QStringLiteral("jma-index-rows-en.txt"));
  if (rows.isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR is not set";
  // Only the file name is returned, without the leading ./ of the link; the caller has to add the
  // folder.
  EXPECT_EQ(ParseJmaIndex(rows), QStringLiteral("20100810212809484-102124.html"));
  EXPECT_TRUE(ParseJmaIndex(QStringLiteral("<tr><td><a href=./x.html>x</a></td></tr>")).isEmpty());
}

TEST(HistParse, Iso6709Positions) {
  struct Case {
    const char* cod;
    bool ok;
    double lat, lon;
    const char* depth;
  } cases[] = {
      {"+37.2+139.3-10000/", true, 37.2, 139.3, "10km"},
      {"+43.2+144.8-80000/", true, 43.2, 144.8, "80km"},
      {"+35.0+135.0+0/", true, 35.0, 135.0, "ごく浅い"},
      {"+37.2+139.3/", true, 37.2, 139.3, "不明"},
      {"-21.5-175.1-300000/", true, -21.5, -175.1, "300km"},
      {"", false, 0, 0, ""},
      {"+37.2+139.3-10000", false, 0, 0, ""},
      {"+97.2+139.3/", false, 0, 0, ""},
  };
  // The third number is a height in metres, negative below ground, so -10000 is 10km. Zero reads
  // as ごく浅い and a missing one as 不明. The closing slash is required, and a latitude of 97.2 is
  // refused.
  for (const Case& c : cases) {
    QPointF pos;
    QString depth;
    ASSERT_EQ(ParseIso6709(QString::fromUtf8(c.cod), pos, depth), c.ok) << c.cod;
    // For refused text only the return value counts; the outputs are not checked.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(pos.y(), c.lat) << c.cod;
    EXPECT_DOUBLE_EQ(pos.x(), c.lon) << c.cod;
    EXPECT_EQ(depth, QString::fromUtf8(c.depth)) << c.cod;
  }
}

// The real list entry quoted in current-sources.md.
TEST(HistParse, JmaListOfTheRealEntry) {
  const QString md = Sample(QStringLiteral("current-sources.md"));
  if (md.isEmpty()) GTEST_SKIP() << "SORIVA_DATA_DIR is not set";
  // The dot has to match line breaks because the entry spans several lines. The lazy match can end
  // only at a brace followed by the closing fence, so inner braces do not cut the entry short.
  const auto m = QRegularExpression(QStringLiteral("```json\\s*(\\{.*?\\})\\s*```"),
                                    QRegularExpression::DotMatchesEverythingOption).match(md);
  ASSERT_TRUE(m.hasMatch());
  const QString entry = m.captured(1);
  const auto e = ParseJmaList(QStringLiteral("[%1]").arg(entry).toUtf8());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Json, QStringLiteral("20260831033221_20260831032944_VXSE5k_1.json"));
  EXPECT_EQ(e->Rec.OccurDateTime, TDateTime::Encode(2026, 8, 31, 3, 29));
  EXPECT_EQ(e->Rec.EpiCenterName, QStringLiteral("福島県会津"));
  EXPECT_DOUBLE_EQ(e->Rec.EpiCenterPos.x(), 139.3);
  EXPECT_EQ(e->Rec.Depth, QStringLiteral("10km"));
  EXPECT_EQ(e->Rec.Magnitude, QStringLiteral("2.7"));

  // Bulletins without a hypocentre, withdrawn ones and unsafe document names are passed over.
  QString flash = QString(entry).replace(QStringLiteral("+37.2+139.3-10000/"), QString()).replace(QStringLiteral("VXSE5k"), QStringLiteral("VXSE51"));
  QString withdrawn = QString(entry).replace(QStringLiteral("\"発表\""), QStringLiteral("\"取消\""));
  QString unsafe = QString(entry).replace(QStringLiteral("20260831033221_"), QStringLiteral("../../"));
  // The good entry stands last, so the parser reaches it only by passing over the three before it.
  const auto newest = ParseJmaList(QStringLiteral("[%1,%2,%3,%4]").arg(flash, withdrawn, unsafe, entry).toUtf8());
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->Json, e->Json);
  EXPECT_FALSE(ParseJmaList(QStringLiteral("[%1]").arg(flash).toUtf8()));
  EXPECT_FALSE(ParseJmaList("{\"not\":\"a list\"}"));
  EXPECT_FALSE(ParseJmaList(QStringLiteral("[%1").arg(entry).toUtf8()));  // cut short
}

TEST(HistParse, JmaDocument) {
  const QByteArray doc = QStringLiteral(
      R"({"Control":{"Title":"震源・震度に関する情報"},"Head":{"Title":"震源・震度情報","Headline":{"Text":"３１日０３時２９分ころ、地震がありました。"}},)"
      R"("Body":{"Earthquake":{"OriginTime":"2026-08-31T03:29:44+09:00","Hypocenter":{"Area":{"Name":"福島県会津","Code":"252","Coordinate":"+37.2+139.3-10000/"}},"Magnitude":"2.7"},)"
      R"("Comments":{"ForecastComment":{"Text":"この地震による津波の心配はありません。","Code":"0215"}}}})").toUtf8();
  const auto rec = ParseJmaQuakeDocument(doc);
  ASSERT_TRUE(rec);
  // The document gives the origin to the second, 03:29:44.
  EXPECT_EQ(rec->OccurDateTime, TDateTime::Encode(2026, 8, 31, 3, 29, 44));
  EXPECT_EQ(rec->EpiCenterName, QStringLiteral("福島県会津"));
  EXPECT_EQ(rec->Magnitude, QStringLiteral("2.7"));
  EXPECT_TRUE(rec->DetailsText.contains(QStringLiteral("津波の心配はありません")));
  QByteArray unknownMag = doc;
  unknownMag.replace("\"2.7\"", "\"NaN\"");
  // A magnitude that is not a number becomes 不明 and the record is kept, whereas a missing
  // position, as below, gives no record at all.
  EXPECT_EQ(ParseJmaQuakeDocument(unknownMag)->Magnitude, QStringLiteral("不明"));
  QByteArray noHypo = doc;
  noHypo.replace("Coordinate", "Coord");
  EXPECT_FALSE(ParseJmaQuakeDocument(noHypo));
  EXPECT_FALSE(ParseJmaQuakeDocument(doc.left(doc.size() / 2)));
}

TEST(HistParse, BuiltAddressesStayOnTheConfiguredHost) {
  const QString base = QStringLiteral("http://127.0.0.1:8080/hinet/recentmap/");
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"20240101.png", "http://127.0.0.1:8080/hinet/recentmap/20240101.png"},
      {"a/b.png?x=1", "http://127.0.0.1:8080/hinet/recentmap/a/b.png?x=1"},
      {"//evil.example/x.png", "http://127.0.0.1:8080/hinet/recentmap///evil.example/x.png"},
      {"x.png\\@evil.example", ""},
  };
  // The path is appended to the base as it stands. Since the base ends with a slash, even
  // //evil.example lands in the path and the host stays 127.0.0.1. A backslash gives an empty
  // result.
  for (const Case& c : cases) EXPECT_EQ(SameHostUrl(base, QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << c.path;
  // A configured address without a path: the page's text would continue the host.
  const QString bare = QStringLiteral("http://127.0.0.1:8080");
  for (const char* path : {"@evil.example/x.png", ".evil.example/x.png", "0/x.png", ":9/x.png"})
    EXPECT_TRUE(SameHostUrl(bare, QString::fromUtf8(path)).isEmpty()) << path;
  EXPECT_TRUE(SameHostUrl(QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("x.png")).isEmpty());
  // The root keeps scheme, host and port, and drops the path and the query.
  EXPECT_EQ(SiteRoot(QStringLiteral("http://127.0.0.1:8080/hinet/?LANG=ja")), QStringLiteral("http://127.0.0.1:8080/"));
}

TEST(HistParse, SaveSuffixIsShortAndPlain) {
  struct Case {
    const char* url;
    const char* suffix;
  } cases[] = {
      {"http://h/recentmap/x.png", "png"},
      {"http://h/map/x.JPG", "jpg"},
      {"http://h/map/x.gif?y=1.exe", "png"},  // Qt does not write GIF
      {"http://h/map/x.jpeg?y=1.exe", "jpeg"},
      {"http://h/map/x.png/..%2F..%2Fevil", "png"},
      {"http://h/map/x.verylongsuffix", "png"},
      {"http://h/map/x.p$g", "png"},
      {"http://h/map/noext", "png"},
      {"http://h/map/x.exe", "png"},
      {"http://h/map/x.php", "png"},
      {"", "png"},
  };
  // The suffix is taken from the path without the query, put in lower case and kept only if it is
  // an accepted image type; everything else becomes png. So x.JPG gives jpg, and the exe after the
  // question mark has no effect.
  for (const Case& c : cases) EXPECT_EQ(SafeImageSuffix(QString::fromUtf8(c.url)), QString::fromUtf8(c.suffix)) << c.url;
}

TEST(HistParse, HalfWidth) {
  // Digits, Latin letters, the full stop and the wide space are narrowed, while 約 stays as it is.
  // JMA reports write their numbers in wide characters, as in ４２．７.
  EXPECT_EQ(ToHalfWidth(QStringLiteral("約１０ｋｍ　Ｍ２．７")), QStringLiteral("約10km M2.7"));
}
