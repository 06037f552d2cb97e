/*
 * Covers the favourites list, the stored read positions and the search for a follow-up thread.
 * TBoardFavorites keeps one flat list in which each board is followed by its threads, and the
 * tests address entries by their place in it. Load and Save turn that list into text lines, with a
 * leading slash marking a thread. TReadPositions keeps its counts in files of its own, one per
 * board, and the next-thread functions work on titles alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "board/board_favorites.h"
#include "board/next_thread.h"

namespace {

TThreadEntry Thread(const char* key, const char16_t* title, int count = 0) {
  return {QString::fromLatin1(key), QString::fromUtf16(title), count};
}

}  // namespace

// The board entry is found in a list of any size: a thread added to a short list goes under the
// board that is already there, with no second entry for it.
TEST(BoardFavorites, ThreadsJoinTheirBoardInAShortList) {
  // The list holds boards - 1 other boards, then quake, then its two threads. With boards = 3,
  // quake is at index 2, the threads are at 3 and 4, and the size is 5.
  for (int boards = 1; boards <= 4; ++boards) {
    TBoardFavorites f;
    for (int i = 1; i < boards; ++i) f.AddBoard(QStringLiteral("他%1").arg(i), QStringLiteral("other%1").arg(i));
    f.AddBoard(QStringLiteral("地震"), QStringLiteral("quake"));
    f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("100", u"一つ目"), 3);
    f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("200", u"二つ目"), 5);
    ASSERT_EQ(f.Boards().count(QStringLiteral("quake")), 1) << boards;
    ASSERT_EQ(f.Entries().size(), size_t(boards + 2)) << boards;
    EXPECT_EQ(f.Entries()[size_t(boards)].Key, QStringLiteral("100"));
    EXPECT_EQ(f.Entries()[size_t(boards + 1)].Key, QStringLiteral("200"));
  }
}

TEST(BoardFavorites, ThreadGoesAfterItsBoardsLastThreadAndTheFileRoundTrips) {
  TBoardFavorites f;
  // Six lines give four entries: the thread whose board is not in the list and the line without an
  // equals sign are dropped.
  f.Load(QStringLiteral("地震=quake\n/スレA=quake/1\n火山=volcano\n/スレB=volcano/2\n/孤児=nowhere\n壊れ\n"));
  ASSERT_EQ(f.Entries().size(), 4u);
  f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("3", u"スレC"), 1);
  // Board and thread key identify the entry, so this changes the read count to 7 and adds no
  // second line.
  f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("3", u"スレC"), 7);  // again: updated
  EXPECT_EQ(f.Save(), QStringLiteral("地震=quake\n/スレA=quake/1\n/スレC=quake/3\n火山=volcano\n/スレB=volcano/2\n"));
  EXPECT_EQ(f.Entries()[2].ReadCount, 7);
  // An unknown board is created at the end of the list, with the thread directly below it.
  f.AddThread(QStringLiteral("新板"), QStringLiteral("new"), Thread("9", u"新スレ"), 1);
  EXPECT_TRUE(f.Save().endsWith(QStringLiteral("新板=new\n/新スレ=new/9\n")));
  TBoardFavorites again;
  again.Load(f.Save());
  // The text carries no read counts, so the round trip compares names, keys and order, not
  // ReadCount.
  EXPECT_EQ(again.Save(), f.Save());
}

// Unread counts: the posts beyond the read count; a thread never read counts all its posts.
TEST(BoardFavorites, RefreshShowsUnread) {
  TBoardFavorites f;
  f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("1", u"読んだ"), 10);
  f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("2", u"未読"), 0);
  f.AddThread(QStringLiteral("地震"), QStringLiteral("quake"), Thread("3", u"落ちた"), 4);
  // Entry 0 is the board. Thread 1 has 15 - 10 = 5 unread and thread 2 has 6 - 0 = 6. Thread 3 is
  // missing from the list, so it shows 0 despite its read count of 4.
  f.ApplyThreadList(QStringLiteral("quake"), {Thread("1", u"読んだ", 15), Thread("2", u"未読", 6)});
  EXPECT_EQ(f.Entries()[1].Unread, 5);
  EXPECT_EQ(f.Entries()[2].Unread, 6);
  EXPECT_EQ(f.Entries()[3].Unread, 0);
  f.MarkRead(QStringLiteral("quake"), QStringLiteral("1"), 15);
  EXPECT_EQ(f.Entries()[1].Unread, 0);
}

TEST(BoardFavorites, RemovingTheLastThreadRemovesItsBoard) {
  TBoardFavorites f;
  f.Load(QStringLiteral("地震=quake\n/A=quake/1\n/B=quake/2\n火山=volcano\n/C=volcano/3\n"));
  // Indexes count boards too: quake 0, A 1, B 2, volcano 3, C 4.
  f.Remove(4);  // C, the only thread of volcano
  EXPECT_EQ(f.Save(), QStringLiteral("地震=quake\n/A=quake/1\n/B=quake/2\n"));
  f.Remove(1);
  EXPECT_EQ(f.Save(), QStringLiteral("地震=quake\n/B=quake/2\n"));
  f.Remove(0);  // a board goes with its threads
  EXPECT_TRUE(f.Entries().empty());
}

TEST(BoardFavorites, ReadPositionsNewestFirstInASafeFile) {
  QTemporaryDir dir;
  // The test never creates the Log folder: a lookup before the first store has to give 0, and
  // Store has to make the folder.
  const TReadPositions positions(dir.filePath(QStringLiteral("Log")));
  EXPECT_EQ(positions.Lookup(QStringLiteral("quake"), QStringLiteral("1")), 0);
  ASSERT_TRUE(positions.Store(QStringLiteral("quake"), QStringLiteral("1"), 10));
  ASSERT_TRUE(positions.Store(QStringLiteral("quake"), QStringLiteral("2"), 3));
  // Storing a known thread replaces its line and moves it to the top, so the file reads 1=12
  // before 2=3.
  ASSERT_TRUE(positions.Store(QStringLiteral("quake"), QStringLiteral("1"), 12));
  EXPECT_EQ(positions.Lookup(QStringLiteral("quake"), QStringLiteral("1")), 12);
  EXPECT_EQ(positions.Lookup(QStringLiteral("quake"), QStringLiteral("2")), 3);
  QFile f(dir.filePath(QStringLiteral("Log/quake.idx")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("1=12\n2=3\n"));
  // The directory part of a board key is cut off, so the file stays inside the Log folder.
  EXPECT_EQ(positions.FileOf(QStringLiteral("../../x")), QDir(dir.filePath(QStringLiteral("Log"))).filePath(QStringLiteral("x.idx")));
}

TEST(NextThread, PatternsByScriptAndRanking) {
  const auto patterns = SearchPatterns(QStringLiteral("地震速報スレ Part12"));
  // The title is split where the script changes, and each piece carries its own score in brackets.
  // Latin letters are lowered, which is why Part appears as part.
  EXPECT_EQ(PatternsText(patterns), QStringLiteral("地震速報(40),スレ(16),part(28),12(10),"));
  // PART matches despite its case, but 13 does not contain 12, so the 10 points for the number are
  // missing and 84 remain.
  EXPECT_EQ(ScoreTitle(patterns, QStringLiteral("地震速報スレ PART13")), 40 + 16 + 28);
  // A piece has to match whole: 地震の話 contains 地震 but not 地震速報, so it scores no better than the
  // unrelated 雑談 and stays behind it.
  const auto ranked = RankThreads({Thread("1", u"雑談"), Thread("2", u"地震の話"), Thread("3", u"地震速報スレ Part13")},
                                  QStringLiteral("地震速報スレ Part12"));
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_EQ(ranked[0].Key, QStringLiteral("3"));
  EXPECT_EQ(ranked[1].Key, QStringLiteral("1"));  // equal scores keep their order
  EXPECT_EQ(ranked[2].Key, QStringLiteral("2"));
}
