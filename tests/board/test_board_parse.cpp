#include <gtest/gtest.h>

#include "board/board_parse.h"
#include "board/board_text.h"

namespace {

QString Sjis(const QByteArray& bytes) { return DecodeBoardText(bytes, THtmlEncoding::heShiftJIS); }
QByteArray ToSjis(const QString& text) { return EncodeBoardText(text, THtmlEncoding::heShiftJIS); }
QByteArray ToEuc(const QString& text) { return EncodeBoardText(text, THtmlEncoding::heEUCJP); }

}  // namespace

// A menu in the service's shape, read from Shift-JIS: the search form and the other sites go, a
// category line gives a category, links give boards (quoted or not, any case), anything but a web
// address is dropped.
TEST(BoardParse, MenuGivesCategoriesAndBoards) {
  const QByteArray page = ToSjis(QStringLiteral(
      "<HTML><BODY><FORM action=\"/s\"><B>検索</B><BR><A HREF=http://x/in-form/>フォーム内</A></FORM>\r\n"
      "<BR><B>地震</B><BR>\r\n<A HREF=http://h:8080/quake/>地震速報</A><br>\r\n"
      "<a href=\"https://h/volcano/\" target=_blank>火山 &amp; 噴火</a><br>\n"
      "<a href=\"javascript:alert(1)\">悪い</a><br><a href=file:///etc/passwd>ファイル</a><br>"
      "<b>壊れた行<br><a href=\"http://h/cut\">閉じない\n"
      "<br><br><B>他のサイト</B><br><a href=http://other/>外</a></BODY></HTML>"));
  const auto entries = ParseBoardMenu(Sjis(page));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].IsCategory());
  EXPECT_EQ(entries[0].Name, QStringLiteral("地震"));
  EXPECT_EQ(entries[1].Name, QStringLiteral("地震速報"));
  EXPECT_EQ(entries[1].Url, QStringLiteral("http://h:8080/quake/"));
  EXPECT_EQ(entries[2].Name, QStringLiteral("火山 & 噴火"));
  EXPECT_EQ(entries[2].Url, QStringLiteral("https://h/volcano/"));
  EXPECT_TRUE(ParseBoardMenu(QString()).empty());
}

// subject.txt lines, good and broken.
TEST(BoardParse, SubjectLines) {
  const struct {
    const char* line;
    bool kept;
    const char* key;
    const char* title;
    int count;
  } cases[] = {
      {"1765713790.dat<>地震速報スレ Part12 [転載禁止]&#169;sim.board (123)", true, "1765713790", "地震速報スレ Part12", 123},
      {"1700000000.dat<>全角括弧（45）", true, "1700000000", "全角括弧", 45},
      {"1700000001.dat<>数の無い題", true, "1700000001", "数の無い題", 0},
      {"1700000002.dat<>&lt;b&gt; &amp;lt; (2)", true, "1700000002", "<b> &lt;", 2},
      {"1700000003.cgi<>cgi の鍵 (1)", true, "1700000003", "cgi の鍵", 1},
      {"1700000004.dat 区切りなし (3)", false, "", "", 0},
      {"../etc.dat<>鍵が数でない (1)", false, "", "", 0},
      {"<>鍵なし (1)", false, "", "", 0},
      {"", false, "", "", 0},
  };
  for (const auto& c : cases) {
    const QString text = Sjis(ToSjis(QString::fromUtf8(c.line)));
    const auto threads = ParseSubject(text + QStringLiteral("\r\n"), QStringLiteral("sim.board"));
    ASSERT_EQ(threads.size(), c.kept ? 1u : 0u) << c.line;
    if (!c.kept) continue;
    EXPECT_EQ(threads[0].Key, QString::fromUtf8(c.key)) << c.line;
    EXPECT_EQ(threads[0].Title, QString::fromUtf8(c.title)) << c.line;
    EXPECT_EQ(threads[0].Count, c.count) << c.line;
  }
}

// .dat lines: each non-empty line is a post numbered by its place, a short line keeps its place
// with the missing parts empty; bodies keep their tags, show plain text, and give only web links.
TEST(BoardParse, DatLines) {
  const QString dat = Sjis(ToSjis(QStringLiteral(
      "名無し<b>さん</b><>sage<>2026/12/14(月) 21:03:10.51 ID:Qk3aB1cd0<> 揺れた〜 <br> https://www.jma.go.jp/ 見て <>地震スレ\n"
      "\n"
      "あぼーん<>あぼーん<>あぼーん<>あぼーん\n"
      "短い行\n"
      "名<><>日<> <a href=\"../test/read.cgi/quake/1/1\">&gt;&gt;1</a> <a href=\"http://jump.x/?https://e.org/a\">e</a> "
      "javascript:alert(1) ftp://f/ 1 &amp;lt; 2<>\n")));
  QString title;
  const auto posts = ParseDat(dat, QStringLiteral("http://jump.x/?"), &title);
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(title, QStringLiteral("地震スレ"));
  EXPECT_EQ(posts[0].Number, QStringLiteral("1"));
  EXPECT_EQ(posts[0].Name, QStringLiteral("名無しさん"));
  EXPECT_EQ(posts[0].Caption(), QStringLiteral("名無しさん [sage] 2026/12/14(月) 21:03:10.51 ID:Qk3aB1cd0"));
  EXPECT_EQ(posts[0].BodyText(), QStringLiteral("揺れた\uFF5E \n https://www.jma.go.jp/ 見て"));
  EXPECT_EQ(posts[0].Links, QStringList{QStringLiteral("https://www.jma.go.jp/")});
  EXPECT_EQ(posts[1].Number, QStringLiteral("2"));
  EXPECT_EQ(posts[2].Number, QStringLiteral("3"));
  EXPECT_EQ(posts[2].Name, QStringLiteral("短い行"));
  EXPECT_TRUE(posts[2].Body.isEmpty());
  EXPECT_EQ(posts[3].BodyText(), QStringLiteral(">>1 e javascript:alert(1) ftp://f/ 1 &lt; 2"));
  EXPECT_EQ(posts[3].Links, QStringList{QStringLiteral("https://e.org/a")});
}

// Raw-mode lines in EUC-JP: the number is the first field, fewer than five fields leave the rest
// empty, tags are kept in the post and gone from the shown text.
TEST(BoardParse, RawModeLines) {
  const QString text = DecodeBoardText(ToEuc(QStringLiteral(
      "1<>管理人<><>2026/12/01(火) 10:00:00<>サポートです。<br>不具合はこちらへ〜<>題<>adm\n"
      "2<>利用者<>sage<>2026/12/02<>地図の色は <b>設定</b> から①\n"
      "3<>三つだけ<>x\n"
      "\n"
      "4\n")), THtmlEncoding::heEUCJP);
  const auto posts = ParseRawMode(text);
  ASSERT_EQ(posts.size(), 4u);
  EXPECT_EQ(posts[0].Number, QStringLiteral("1"));
  EXPECT_EQ(posts[0].Caption(), QStringLiteral("管理人 [] 2026/12/01(火) 10:00:00"));
  EXPECT_EQ(posts[0].BodyText(), QStringLiteral("サポートです。\n不具合はこちらへ\uFF5E"));
  EXPECT_EQ(posts[1].Body, QStringLiteral("地図の色は <b>設定</b> から①"));
  EXPECT_EQ(posts[1].BodyText(), QStringLiteral("地図の色は 設定 から①"));
  EXPECT_EQ(posts[2].Name, QStringLiteral("三つだけ"));
  EXPECT_EQ(posts[2].Mail, QStringLiteral("x"));
  EXPECT_TRUE(posts[2].Date.isEmpty());
  EXPECT_TRUE(posts[2].Body.isEmpty());
  EXPECT_EQ(posts[3].Number, QStringLiteral("4"));
  EXPECT_TRUE(posts[3].Name.isEmpty());
}
