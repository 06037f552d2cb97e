// Posting against soriva-sim's boards on loopback: the confirmation round, the encodings on the
// wire, and failures that keep the user's text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include "board/bbs_form.h"
#include "board/board_post.h"
#include "board/board_url.h"
#include "board/http_thread.h"
#include "board/support_bbs_form.h"
#include "options/fake_credential_store.h"
#include "options/options.h"
#include "sim/sim_board.h"
#include "sim/sim_http_server.h"
#include "sim/sim_levels.h"
#include "sim/sim_site.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

// Every test gets its own simulated site behind a real HTTP server on loopback, so requests pass
// through the same worker, encodings and answers as against a live board. The last members depend
// on their order: FLevels feeds FSite and FSite feeds FHttp, so each must be declared before the
// one that uses it.
class BoardPostTest : public testing::Test {
 protected:
  void SetUp() override {
    // Port 0 leaves the choice of a free port to the system, so FRoot can only be built afterwards
    // from FHttp.Port(). A failure here ends SetUp and gtest skips the test body.
    ASSERT_TRUE(FHttp.Listen(0));
    FRoot = QStringLiteral("http://127.0.0.1:%1/").arg(FHttp.Port());
  }

  // One request through the worker, its answer delivered here.
  TBoardAnswer Fetch(THTTPThread& thread, std::unique_ptr<TBoardRequest> r) {
    // The optional tells "no answer yet" apart from an answer whose text is empty; the loop below
    // keeps delivering until it is filled.
    std::optional<TBoardAnswer> got;
    r->OnResult = [&](const TBoardAnswer& a) { got = a; };
    thread.Request(std::move(r));
    EXPECT_TRUE(Eventually([&] {
      thread.DeliverOne();
      return got.has_value();
    }));
    // After a timeout the failure is already recorded, and an empty answer lets the caller go on
    // without reading an unset optional.
    return got.value_or(TBoardAnswer{});
  }

  // A whole post round through the worker; the number of POSTs it took.
  int RunRound(THTTPThread& thread, TBoardPostRound& round) {
    // Counting the steps shows how many requests the round asked for: 1 when the first answer
    // settles it, 2 when a confirmation form comes between.
    int posts = 0;
    std::optional<TPostStep> step = round.First();
    while (step) {
      auto r = std::make_unique<TBoardRequest>();
      r->Post = true;
      r->Url = step->Url;
      r->Fields = step->Fields;
      r->Referer = step->Referer;
      ++posts;
      // Each answer goes back into the round, which returns the next step or nothing. The old
      // step's fields were copied into the request before it is replaced here.
      step = round.Next(Fetch(thread, std::move(r)));
    }
    return posts;
  }

  QString Get(THTTPThread& thread, const QString& url) {
    auto r = std::make_unique<TBoardRequest>();
    r->Url = url;
    return Fetch(thread, std::move(r)).Text;
  }

  // No exec() loop runs in a test, so pending Qt events are handled by hand before each check;
  // otherwise a form would never get its queued signals and timers.
  static bool PumpUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      QApplication::processEvents();
      return done();
    });
  }

  TLogCapture FLog;
  // The simulation starts from a fixed moment instead of the clock, so a run does not depend on
  // the day it is made.
  std::shared_ptr<const TSimLevels> FLevels = LoadSimLevels(TSimScenario{}, TDateTime::Encode(2026, 12, 14, 12, 0, 0));
  TSimSite FSite{FLevels, 1500};
  TSimHttpServer FHttp{FSite};
  QString FRoot;
};

}  // namespace

// The first answer asks for confirmation; its hidden fields go back once and the post is written,
// in Shift-JIS, wave dash and NEC specials included.
TEST_F(BoardPostTest, BoardPostGoesThroughTheConfirmationRound) {
  THTTPThread thread(THtmlEncoding::heShiftJIS);
  const QString board = FRoot + QStringLiteral("quake/");
  // The count is taken first, so the checks hold however many posts the simulated thread starts
  // with.
  const int before = FSite.Board().PostCount(QStringLiteral("quake"), QStringLiteral("1765713790"));
  // The text mixes a JIS wave dash (U+301C), NEC special characters, a line break and literal
  // markup, each of which can be damaged in a different step of encoding or escaping.
  const QString body = QStringLiteral("揺れました\u301C ①Ⅰ㈱\n二行目 <b>&amp;");
  TBoardPostRound round(BoardPostUrl(board, QStringLiteral("test/bbs.cgi")), BoardDir(board),
                        BoardPostFields(QStringLiteral("テスト"), QStringLiteral("sage"), body, QStringLiteral("quake"),
                                        QStringLiteral("1765713790")),
                        THtmlEncoding::heShiftJIS);
  // One POST fetches the confirmation form and a second one returns its fields.
  EXPECT_EQ(RunRound(thread, round), 2);
  EXPECT_TRUE(round.Succeeded()) << round.Failure().toStdString() << "\n" << round.Log().join('\n').toStdString();
  EXPECT_TRUE(round.Log().contains(QStringLiteral("-- 書き込み確認フォーム受信 --")));
  EXPECT_EQ(FSite.Board().PostCount(QStringLiteral("quake"), QStringLiteral("1765713790")), before + 1);

  // Reading the dat file back over HTTP checks what was really stored. Since the size must be
  // before + 1, back() is the new post.
  const auto posts = ParseDat(Get(thread, DatUrl(board, QStringLiteral("1765713790"))));
  ASSERT_EQ(int(posts.size()), before + 1);
  EXPECT_EQ(posts.back().Name, QStringLiteral("テスト"));
  // The wave dash left as the bytes 81 60 and is read back as U+FF5E. The line break returns with
  // a space on either side, and the tag and the entity stay plain text instead of being
  // interpreted.
  EXPECT_EQ(posts.back().BodyText(), QStringLiteral("揺れました\uFF5E ①Ⅰ㈱ \n 二行目 <b>&amp;"));
}

// Without a confirmation page nothing more is sent; the service's error is the failure.
TEST_F(BoardPostTest, RefusedPostEndsAfterOneRequestWithTheServicesReason) {
  THTTPThread thread(THtmlEncoding::heShiftJIS);
  const QString board = FRoot + QStringLiteral("quake/");
  // The key 999 names no thread on the simulated board, so the post is refused at once and no
  // confirmation form arrives.
  TBoardPostRound round(BoardPostUrl(board, QStringLiteral("test/bbs.cgi")), BoardDir(board),
                        BoardPostFields(QString(), QString(), QStringLiteral("本文"), QStringLiteral("quake"), QStringLiteral("999")),
                        THtmlEncoding::heShiftJIS);
  EXPECT_EQ(RunRound(thread, round), 1);
  EXPECT_FALSE(round.Succeeded());
  EXPECT_EQ(round.Failure(), QStringLiteral("該当するスレッドは存在しません。"));
}

// A dead address fails plainly, with the reason in the log.
TEST_F(BoardPostTest, UnreachablePostFails) {
  THTTPThread thread(THtmlEncoding::heShiftJIS);
  // Nothing is expected to listen on port 1 of loopback, so the connection is refused straight
  // away instead of running into a timeout.
  const QString board = QStringLiteral("http://127.0.0.1:1/quake/");
  TBoardPostRound round(BoardPostUrl(board, QStringLiteral("test/bbs.cgi")), BoardDir(board),
                        BoardPostFields(QString(), QString(), QStringLiteral("本文"), QStringLiteral("quake"), QStringLiteral("1")),
                        THtmlEncoding::heShiftJIS);
  // The failed attempt counts as the one request: the round gets its answer like any other and
  // gives no further step.
  EXPECT_EQ(RunRound(thread, round), 1);
  EXPECT_FALSE(round.Succeeded());
  EXPECT_TRUE(round.Failure().contains(QStringLiteral("ConnectionRefused"))) << round.Failure().toStdString();
  EXPECT_EQ(FLog.CountPlace("THTTPThread.PostTo"), 1);
}

// The support board: raw mode read and written in the same EUC-JP.
TEST_F(BoardPostTest, SupportBoardReadsAndPostsInEucJp) {
  THTTPThread thread(THtmlEncoding::heEUCJP);
  // The address of the raw page yields all the round needs: the posting address, the referer and
  // the three parts sent as form fields.
  const TRawModeAddress a = ParseRawModeAddress(FRoot + QStringLiteral("bbs/rawmode.cgi/soriva/1234/1700000000/"));
  ASSERT_TRUE(a.Valid());
  TBoardPostRound round(a.PostUrl, a.Referer,
                        SupportPostFields(QStringLiteral("利用者"), QString(), QStringLiteral("質問です〜①"), a.Dir, a.Bbs, a.Key),
                        THtmlEncoding::heEUCJP);
  EXPECT_EQ(RunRound(thread, round), 1);
  EXPECT_TRUE(round.Succeeded()) << round.Log().join('\n').toStdString();
  const auto posts = ParseRawMode(Get(thread, FRoot + QStringLiteral("bbs/rawmode.cgi/soriva/1234/1700000000/")));
  // The simulated thread holds two posts beforehand, so the new one is number 3 at index 2. The
  // ASSERT keeps the lines below from reading past the end.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[2].Number, QStringLiteral("3"));
  EXPECT_EQ(posts[2].Name, QStringLiteral("利用者"));
  EXPECT_EQ(posts[2].BodyText(), QStringLiteral("質問です\uFF5E①"));
}

// The pages: a post that fails keeps the user's text in the editor and shows the log in the answer
// tab; one that is written clears the editor and shows the thread with the new post.
TEST_F(BoardPostTest, PagesKeepTheTextOfAFailedPost) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("Soriva.ini"));
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(("[5chBrowser]\nBoardListURL=" + FRoot + "bbsmenu.html\n").toUtf8());
  // Closing flushes the text to disk before TOptions reads the file; the ASSERT after it proves
  // that the setting arrived.
  file.close();
  TOptions options(ini, std::make_shared<TFakeCredentialStore>());
  ASSERT_EQ(options.BBSBrowser().BoardListURL(), FRoot + QStringLiteral("bbsmenu.html"));

  TBBSForm bbs(options, dir.filePath(QStringLiteral("BBS")));
  bbs.RefreshBoardList();
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  bbs.OpenBoard(QStringLiteral("地震速報"), FRoot + QStringLiteral("quake/"));
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  ASSERT_EQ(bbs.Threads().size(), 3u);
  // This entry is made by hand and is not in the thread list. Opening it still makes it the target
  // of the next post, which the service then refuses.
  bbs.OpenThread({QStringLiteral("404"), QStringLiteral("消えたスレ"), 0});
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  // Starting from true, the later check for false also proves that PostFinished was emitted.
  bool written = true;
  QObject::connect(&bbs, &TBBSForm::PostFinished, [&](bool w) { written = w; });
  bbs.SetEditor(QStringLiteral("名"), QString(), QStringLiteral("大事な長文"));
  bbs.SendPost();
  // Waiting for the log tab as well as for an idle form makes sure the refusal has been shown
  // before the editor is examined.
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy() && bbs.CurrentTab() == TBBSForm::tbPostLog; }));
  EXPECT_FALSE(written);
  EXPECT_EQ(bbs.EditorBody(), QStringLiteral("大事な長文"));
  EXPECT_TRUE(bbs.PostLogText().contains(QStringLiteral("MESSAGE=大事な長文")));
  EXPECT_TRUE(bbs.StatusText().contains(QStringLiteral("該当するスレッドは存在しません")));

  // The editor is not filled again: the text kept from the failed post is what gets sent to a real
  // thread now.
  bbs.OpenThread(bbs.Threads()[0]);
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  const size_t before = bbs.Posts().size();
  bbs.SendPost();
  // The list grows only when the thread has been read again after the post, so this waits for the
  // reload and not just for the sending.
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy() && bbs.Posts().size() == before + 1; }));
  EXPECT_TRUE(written);
  EXPECT_TRUE(bbs.EditorBody().isEmpty());

  TSupportBBSForm support(options);
  // Key 999 makes the support post fail too, and this form has to keep its text in the same way.
  support.SetAddress(FRoot + QStringLiteral("bbs/rawmode.cgi/soriva/1234/999/"), true);
  support.SetEditor(QString(), QString(), QStringLiteral("消えない本文"));
  support.SendPost();
  ASSERT_TRUE(PumpUntil([&] { return !support.Busy() && support.CurrentTab() == TSupportBBSForm::tsAnswer; }));
  EXPECT_EQ(support.EditorBody(), QStringLiteral("消えない本文"));
  EXPECT_TRUE(support.AnswerText().contains(QStringLiteral("-- 投稿送信 --")));
}

// Reading a thread twice shows the "既読" divider after the posts of the first reading; the
// support board remembers its count in LastResNo.
TEST_F(BoardPostTest, SecondReadingShowsTheReadDivider) {
  QTemporaryDir dir;
  TOptions options(QString(), std::make_shared<TFakeCredentialStore>());
  TBBSForm bbs(options, dir.filePath(QStringLiteral("BBS")));
  bbs.OpenBoard(QStringLiteral("地震速報"), FRoot + QStringLiteral("quake/"));
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  // A copy, because the same entry is opened twice and its key is used for the post in between.
  const TThreadEntry thread = bbs.Threads()[0];
  bbs.OpenThread(thread);
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  const int first = int(bbs.Posts().size());
  auto texts = [&] {
    QStringList t;
    for (int i = 0; i < bbs.PostList()->count(); ++i) t << bbs.PostList()->item(i)->text();
    return t;
  };
  EXPECT_FALSE(texts().contains(QStringLiteral("---- 以上、既読 ----")));
  // The new post goes through a separate worker, so the form learns of it only at the second
  // reading and cannot count it as already read.
  THTTPThread poster(THtmlEncoding::heShiftJIS);
  TBoardPostRound round(FRoot + QStringLiteral("test/bbs.cgi"), FRoot + QStringLiteral("quake/"),
                        BoardPostFields(QString(), QString(), QStringLiteral("新しい"), QStringLiteral("quake"), thread.Key),
                        THtmlEncoding::heShiftJIS);
  RunRound(poster, round);
  ASSERT_TRUE(round.Succeeded());
  bbs.OpenThread(thread);
  ASSERT_TRUE(PumpUntil([&] { return !bbs.Busy(); }));
  const QStringList after = texts();
  // The rows are the posts already read, one new post, the divider and the end line. With 5 posts
  // read before, that makes 8 rows: the divider at index 5, the new post at 6 and the end line at
  // 7.
  ASSERT_EQ(after.size(), first + 1 + 2);
  EXPECT_EQ(after[first], QStringLiteral("---- 以上、既読 ----"));
  EXPECT_EQ(after.last(), QStringLiteral("---- スレッドの終わり ----"));

  TSupportBBSForm support(options);
  support.SetAddress(FRoot + QStringLiteral("bbs/rawmode.cgi/soriva/1234/1700000000/"), true);
  // The count must start at 0, or the comparison after Refresh would not show that the reading
  // stored it.
  EXPECT_EQ(options.SupportBBS().LastResNo(), 0);
  support.Refresh();
  ASSERT_TRUE(PumpUntil([&] { return !support.Busy(); }));
  EXPECT_EQ(options.SupportBBS().LastResNo(), int(support.Posts().size()));
}
