// The past-image fetcher: which kind it fetches, the answer sizes it accepts, one fetch per new
// second, stale answers dropped, a wrong-sized picture survived, and back to live.
#include <gtest/gtest.h>

#include <QFile>

#include "common/globals.h"
#include "monitor/kyoshin_once.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {
const TDateTime Past = TDateTime::Encode(2022, 3, 22, 15, 50, 7);

std::unique_ptr<TKMList> StationList() {
  auto list = std::make_unique<TKMList>();
  const QPoint points[] = {QPoint(35, 360), QPoint(260, 61), QPoint(266, 20), QPoint(340, 390)};
  for (int i = 0; i < 4; ++i) {
    TKyoshinRec rec;
    rec.Index = 3 - i;  // sorted by the fetcher
    rec.ScanPoint = points[i];
    list->Items.push_back(rec);
  }
  return list;
}

QByteArray ImagePath(TDateTime t, const char* kind) {
  const QByteArray stamp = t.ToString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
  return QByteArray("/data/map_img/RealTimeImg/") + kind + "/" + stamp.left(8) + "/" + stamp + "." + kind + ".gif";
}

class KyoshinOnceTest : public testing::Test {
 protected:
  void SetUp() override {
    settings = std::make_shared<TMonitorSettings>();
    settings->BaseURL = server.Url("/");
    settings->KyoshinTimeOut = 3000;
    SetMonitorSettingsSource([s = settings] { return s; });
    QFile file(FixturePath("monitor_20220322155007.jma_s.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    gif = file.readAll();
    for (int i = 0; i < 3; ++i) queues.KMListPool.Push(StationList());
  }
  void TearDown() override { SetMonitorSettingsSource(nullptr); }
  TLogCapture log;
  TLoopbackServer server;
  TMonitorQueues queues;
  std::shared_ptr<TMonitorSettings> settings;
  QByteArray gif;
};
}  // namespace

// Past images exist for the acceleration, intensity, velocity and displacement kinds; for the
// response and long-period kinds the acceleration image is fetched.
TEST(KyoshinOnceKinds, FetchedIndexByKindShown) {
  struct Case {
    TKyoshinIndex shown, fetched;
  } cases[] = {{acmap_s, acmap_s},   {acmap_b, acmap_b},   {jma_s, jma_s},     {vcmap_b, vcmap_b},
               {dcmap_b, dcmap_b},   {rsp0125_s, acmap_s}, {rsp0500_s, acmap_s}, {rsp1000_b, acmap_s},
               {abrspmx_s, acmap_s}, {abrsp7s_s, acmap_s}, {shifted_acmap_s, acmap_s}};
  for (const Case& c : cases) EXPECT_EQ(TKyoshinOnce::FetchedIndex(c.shown), c.fetched) << int(c.shown);
}

TEST_F(KyoshinOnceTest, FetchesThePlainLevelsOfTheSecondAsked) {
  settings->LastIndex = rsp0500_s;
  server.Serve(ImagePath(Past, "acmap_s"), gif, "image/gif");
  TKyoshinOnce once(queues);
  once.Start();
  once.SetKyoshinTime(Past);
  once.SetKyoshinTime(Past);
  ASSERT_TRUE(Eventually([&] { return once.Delivered() == 1; }));
  auto list = queues.DisplayQueue.Pop();
  ASSERT_TRUE(list);
  EXPECT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests().front().Path, ImagePath(Past, "acmap_s"));
  ASSERT_EQ(list->Items.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->Items[size_t(i)].Index, i);
  int read = 0;
  for (const TKyoshinRec& rec : list->Items) {
    EXPECT_EQ(rec.DateTime, Past);
    EXPECT_EQ(rec.KMIndex, acmap_s);
    EXPECT_FALSE(rec.Reacted);
    if (rec.Scale != NoScale) {
      ++read;
      EXPECT_EQ(rec.NRScale, rec.Scale);
    }
  }
  EXPECT_EQ(read, 3);
}

// Answers of 1025 to 10239 bytes are taken; shorter or longer ones are retried, four tries in all.
TEST_F(KyoshinOnceTest, AnswerSizesAcceptedAndRetried) {
  struct Case {
    int bytes;
    int requests;
  } cases[] = {{1024, 4}, {1025, 1}, {10239, 1}, {10240, 4}};
  TKyoshinOnce once(queues);
  once.Start();
  int seconds = 0, requests = 0;
  for (const Case& c : cases) {
    const TDateTime t = Past + std::chrono::seconds(++seconds);
    server.Serve(ImagePath(t, "acmap_s"), gif.leftJustified(c.bytes, '\0', true), "image/gif");
    const int done = once.Delivered() + once.Failures();
    once.SetKyoshinTime(t);
    ASSERT_TRUE(Eventually([&] { return once.Delivered() + once.Failures() == done + 1; })) << c.bytes;
    requests += c.requests;
    EXPECT_EQ(server.RequestCount(), requests) << c.bytes;
  }
  EXPECT_EQ(once.Delivered(), 1);  // the short one of 1025 bytes is no whole picture
}

// A picture that does not hold the station pixels fails that second; the fetcher goes on.
TEST_F(KyoshinOnceTest, AWrongSizedPictureIsNotRead) {
  QByteArray small;
  {
    // A small GIF padded to a usable answer size.
    QFile file(FixturePath("gif_interlaced.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    small = file.readAll().leftJustified(2000, '\0', true);
  }
  server.Serve(ImagePath(Past, "acmap_s"), small, "image/gif");
  server.Serve(ImagePath(Past + 1s, "acmap_s"), gif, "image/gif");
  TKyoshinOnce once(queues);
  once.Start();
  once.SetKyoshinTime(Past);
  ASSERT_TRUE(Eventually([&] { return once.Failures() == 1; }));
  once.SetKyoshinTime(Past + 1s);
  ASSERT_TRUE(Eventually([&] { return once.Delivered() == 1; }));
  EXPECT_EQ(once.FailedCycles(), 0);
  EXPECT_EQ(queues.KMListPool.Count() + queues.DisplayQueue.Count(), 3);
}

// A newer second abandons the download of an older one at once: only the newest reaches the display.
TEST_F(KyoshinOnceTest, ANewerSecondWinsAndNoStaleFrameIsShown) {
  server.Serve(ImagePath(Past, "acmap_s"), TLoopbackResponse::Stall(-1));
  server.Serve(ImagePath(Past + 1s, "acmap_s"), gif, "image/gif");
  TKyoshinOnce once(queues);
  once.Start();
  once.SetKyoshinTime(Past);
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  const auto asked = std::chrono::steady_clock::now();
  once.SetKyoshinTime(Past + 1s);
  ASSERT_TRUE(Eventually([&] { return once.Delivered() == 1; }));
  // Not held up by the stalled answer (the time-out is 3 s).
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2500ms);
  EXPECT_EQ(once.Dropped(), 1);
  auto list = queues.DisplayQueue.Pop();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Items.front().DateTime, Past + 1s);
  EXPECT_FALSE(queues.DisplayQueue.Pop());
}

// Back to live (nothing wanted) drops the answer of a download in progress; asking for the same
// second again afterwards fetches it again.
TEST_F(KyoshinOnceTest, BackToLiveDropsTheAnswerAndTheSameSecondIsFetchedAgain) {
  TLoopbackResponse slow = TLoopbackResponse::Ok(gif, "image/gif");
  slow.DelayMs = 300;
  server.Serve(ImagePath(Past, "acmap_s"), slow);
  TKyoshinOnce once(queues);
  once.Start();
  once.SetKyoshinTime(Past);
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  once.SetKyoshinTime(TDateTime());
  ASSERT_TRUE(Eventually([&] { return once.Dropped() == 1; }));
  EXPECT_EQ(queues.DisplayQueue.Count(), 0);
  once.SetKyoshinTime(Past);
  ASSERT_TRUE(Eventually([&] { return once.Delivered() == 1; }));
  EXPECT_EQ(server.RequestCount(), 2);
}

TEST_F(KyoshinOnceTest, EndsAtOnceDuringAStalledDownload) {
  server.Serve(ImagePath(Past, "acmap_s"), TLoopbackResponse::Stall(-1));
  auto once = std::make_unique<TKyoshinOnce>(queues);
  once->Start();
  once->SetKyoshinTime(Past);
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  const auto start = std::chrono::steady_clock::now();
  once.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(queues.KMListPool.Count(), 3);
}
