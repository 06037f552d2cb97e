/*
 * Checks how board addresses are taken apart and rebuilt, without any network. Thread list, dat,
 * reading and posting addresses are all derived from one board address, and a raw mode address is
 * turned into its posting page, reading page and referer. The remaining tests cover input from
 * outside: names reduced to characters fit for a file, and the schemes accepted as links.
 */
#include <gtest/gtest.h>

#include "board/board_url.h"

// Paths go after the authority of any host; scheme and port stay as configured.
TEST(BoardUrl, PathsFollowTheAuthorityAndKeepTheScheme) {
  const QString board = QStringLiteral("http://127.0.0.1:8080/quake/");
  EXPECT_EQ(AuthorityRoot(board), QStringLiteral("http://127.0.0.1:8080/"));
  EXPECT_EQ(BoardAlpha(board), QStringLiteral("quake"));
  // The board name is found with or without a closing slash.
  EXPECT_EQ(BoardAlpha(QStringLiteral("https://h.example.org/news")), QStringLiteral("news"));
  EXPECT_EQ(ThreadListUrl(board, QStringLiteral("subject.txt")), QStringLiteral("http://127.0.0.1:8080/quake/subject.txt"));
  EXPECT_EQ(DatUrl(board, QStringLiteral("123")), QStringLiteral("http://127.0.0.1:8080/quake/dat/123.dat"));
  EXPECT_EQ(ThreadPageUrl(board, QStringLiteral("test/read.cgi/"), QStringLiteral("123")),
            QStringLiteral("http://127.0.0.1:8080/test/read.cgi/quake/123/"));
  // A leading slash and a missing closing one in the script path give the same form as above. Only
  // the last part of the board's path, x, is kept; "net" is dropped.
  EXPECT_EQ(ThreadPageUrl(QStringLiteral("https://bbs.example.org/net/x/"), QStringLiteral("/test/read.cgi"), QStringLiteral("9")),
            QStringLiteral("https://bbs.example.org/test/read.cgi/x/9/"));
  EXPECT_EQ(BoardPostUrl(board, QStringLiteral("test/bbs.cgi")), QStringLiteral("http://127.0.0.1:8080/test/bbs.cgi"));
  // Other schemes give an empty address, which callers can test for.
  EXPECT_TRUE(BoardPostUrl(QStringLiteral("ftp://h/quake/"), QStringLiteral("test/bbs.cgi")).isEmpty());
  EXPECT_TRUE(DatUrl(QStringLiteral("javascript:alert(1)"), QStringLiteral("1")).isEmpty());
}

TEST(BoardUrl, RawModeAddress) {
  const TRawModeAddress a = ParseRawModeAddress(QStringLiteral("http://127.0.0.1:9/bbs/rawmode.cgi/soriva/1234/1700000000/"));
  ASSERT_TRUE(a.Valid());
  EXPECT_EQ(a.Dir, QStringLiteral("soriva"));
  EXPECT_EQ(a.Bbs, QStringLiteral("1234"));
  EXPECT_EQ(a.Key, QStringLiteral("1700000000"));
  EXPECT_EQ(a.PostUrl, QStringLiteral("http://127.0.0.1:9/bbs/write.cgi/soriva/1234/1700000000/"));
  EXPECT_EQ(a.ReadPage, QStringLiteral("http://127.0.0.1:9/bbs/read.cgi/soriva/1234/1700000000/"));
  EXPECT_EQ(a.Referer, QStringLiteral("http://127.0.0.1:9/soriva/1234/"));
  // A host named like the script is left alone; a range suffix after the key is dropped.
  const TRawModeAddress b = ParseRawModeAddress(QStringLiteral("https://rawmode.example/x/bbs/rawmode.cgi/d/1/2/l50"));
  EXPECT_EQ(b.PostUrl, QStringLiteral("https://rawmode.example/x/bbs/write.cgi/d/1/2/"));
  // Directory and board without a key are not enough.
  EXPECT_FALSE(ParseRawModeAddress(QStringLiteral("http://h/bbs/rawmode.cgi/d/1/")).Valid());
  EXPECT_FALSE(ParseRawModeAddress(QString()).Valid());
}

TEST(BoardUrl, FileNamesKeepSafeCharactersOnly) {
  // Dots and separators are removed, not replaced, so "../../etc" becomes "etc". When nothing is
  // left, the name falls back to "board".
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"quake", "quake"}, {"../../etc", "etc"}, {"a/b\\c:d", "abcd"}, {"", "board"}, {"..", "board"}, {"地震_x-1", "_x-1"}};
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BoardUrl, OnlyWebAddressesAreLinks) {
  EXPECT_TRUE(IsWebLink(QStringLiteral("https://www.jma.go.jp/")));
  EXPECT_TRUE(IsWebLink(QStringLiteral("http://127.0.0.1:1/x")));
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "ftp://h/", "http://", "mailto:a@b", "smb://h/s"})
    EXPECT_FALSE(IsWebLink(QString::fromLatin1(bad))) << bad;
}
