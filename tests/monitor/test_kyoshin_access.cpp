#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/globals.h"
#include "common/kyoshin_offset_follower.h"
#include "common/worker.h"
#include "monitor/kyoshin_access.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_reception.h"
#include "monitor/monitor_state.h"
#include "monitor/publication_watch.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {
// Item order matters: in the fixture image the tests expect scale 33 for item 0 and NoScale for
// item 3, the empty spot.
std::unique_ptr<TKMList> StationList() {
  auto list = std::make_unique<TKMList>();
  // Stations of the real image: KGS011, HKD023, HKD001 and an empty spot.
  const QPoint points[] = {QPoint(35, 360), QPoint(260, 61), QPoint(266, 20), QPoint(340, 390)};
  for (int i = 0; i < 4; ++i) {
    TKyoshinRec rec;
    rec.Index = i;
    rec.Name = QStringLiteral("S%1").arg(i);
    rec.ScanPoint = points[i];
    list->Items.push_back(rec);
  }
  return list;
}

class PollerTest : public testing::Test {
 protected:
  void SetUp() override {
    KyoshinOffsetMs = 1200;
    EventState = 0;
    TimeShiftOn = false;
    MonitorAnalyzeOn = false;
    ShindoOn = false;
    DisplayedKyoshinIndex = acmap_s;
    settings = std::make_shared<TMonitorSettings>();
    settings->BaseURL = server.Url("/");
    settings->SafetyDelay = 100;
    settings->KyoshinTimeOut = 3000;
    SetMonitorSettingsSource([s = settings] { return s; });
    QFile file(FixturePath("monitor_20220322155007.jma_s.gif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    gif = file.readAll();
    startMono = clock->MonotonicMs();
  }
  void TearDown() override {
    MonitorDisplayOn = false;
    DisplayedTimeMs = 0;
    PollStatus[ktKyoshinA].Set(TPollOutcome::None);
    SetMonitorSettingsSource(nullptr);
    TimeOffsetMs = 0;
    PublishKyoshinOffset(DefaultKyoshinOffsetMs);
    MonitorAnalyzeOn = false;
    EventState = 0;
  }
  void FillPool(int lists) {
    for (int i = 0; i < lists; ++i) queues.KMListPool.Push(StationList());
  }
  bool Parked() {
    return Eventually([&] { return clock->Waiters() > 0; });
  }
  // Moves the clock in 100 ms steps, three seconds at most, until site has count requests.
  bool StepUntilRequests(TLoopbackServer& site, int count) {
    for (int step = 0; step < 30 && site.RequestCount() < count; ++step) {
      if (!Parked()) return false;
      clock->Advance(100ms);
      site.WaitForRequests(count, 20ms);
    }
    return site.WaitForRequests(count, 5s);
  }
  // The long-period site: a login form that sets csrftoken, a login that sets the session
  // cookie when the form is complete, and the image at the path image.
  void ServeLongPeriodSite(const QByteArray& image) {
    settings->LPBaseURL = server.Url("/monitor2018/");
    settings->LPLoginURL = QStringLiteral("(BaseURL)login/form/");
    settings->LPUserName = QStringLiteral("user@example.org");
    settings->LPPassword = QStringLiteral("pa55word");
    server.SetHandler([this, image](const TLoopbackRequest& r) {
      if (r.Path == "/monitor2018/login/form/" && r.Method == "GET") {
        TLoopbackResponse a = TLoopbackResponse::Ok("<form></form>", "text/html");
        a.Headers.emplace_back("Set-Cookie", "csrftoken=tok123; Path=/");
        return a;
      }
      if (r.Path == "/monitor2018/login/form/" && r.Method == "POST") {
        const bool complete = r.Body.contains("name=\"csrfmiddlewaretoken\"") && r.Body.contains("tok123") &&
                              r.Body.contains("name=\"mailaddress\"") && r.Body.contains("user@example.org") &&
                              r.Body.contains("name=\"password\"") && r.Body.contains("pa55word") &&
                              r.Header("Content-Type").startsWith("multipart/form-data") &&
                              r.Header("Cookie").contains("csrftoken=tok123");
        TLoopbackResponse a = TLoopbackResponse::Ok("welcome", "text/html");
        if (complete) a.Headers.emplace_back("Set-Cookie", "lmoniid2018=sess456; Path=/");
        return a;
      }
      if (r.Path == image) return TLoopbackResponse::Ok(gif, "image/gif");
      return TLoopbackResponse::WithStatus(404);
    });
  }
  // Poller A, enabled and running, on q with sixteen lists in its pool.
  std::unique_ptr<TKyoshinAccess> StartedPoller(TMonitorQueues& q) {
    for (int i = 0; i < 16; ++i) q.KMListPool.Push(StationList());
    auto poller = std::make_unique<TKyoshinAccess>(ktKyoshinA, acmap_s, q);
    poller->SetKyoshinEnabled(true);
    poller->Start();
    return poller;
  }
  // Moves the clock to the end of each wait of the poller for span; the lists shown go back to
  // q's pool.
  bool RunFor(TMonitorQueues& q, std::chrono::milliseconds span) {
    const int64_t until = clock->MonotonicMs() + span.count();
    while (clock->MonotonicMs() < until) {
      if (!Eventually([&] { return clock->NextDeadlineMs() > clock->MonotonicMs(); })) return false;
      clock->Advance(std::chrono::milliseconds(std::min(clock->NextDeadlineMs(), until) - clock->MonotonicMs()));
      while (auto list = q.DisplayQueue.Pop()) q.Recycle(std::move(list));
    }
    return true;
  }
  // The second of an image path.
  static TDateTime StampOf(const QByteArray& path) {
    const QByteArray s = path.mid(path.lastIndexOf('/') + 1, 14);
    return TDateTime::Encode(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(), s.mid(8, 2).toInt(),
                             s.mid(10, 2).toInt(), s.mid(12, 2).toInt());
  }
  static QByteArray ImagePath(const char* kind, const char* stamp) {
    return QByteArray("/data/map_img/RealTimeImg/") + kind + "/20200101/" + stamp + "." + kind + ".gif";
  }

  TScopedFakeClock clock{TDateTime::Encode(2020, 1, 1, 10, 0, 5, 0)};
  TLoopbackServer server;
  TMonitorQueues queues;
  std::shared_ptr<TMonitorSettings> settings;
  QByteArray gif;
  int64_t startMono = 0;
};
}  // namespace

// Before any answer the first request goes half the safety delay before the measured delay: that
// measurement finds a late publication of the site.
TEST_F(PollerTest, RequestsTheImageOfTheLastSecondAtTheFirstAskTime) {
  FillPool(3);
  server.Serve(ImagePath("acmap_s", "20200101100004"), gif, "image/gif");
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  // Stops one millisecond short of the due time. The real sleep gives a request sent too early the
  // chance to show up before the count is checked.
  clock->Advance(149ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.RequestCount(), 0) << "not before 10:00:05.150";
  clock->Advance(1ms);
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  const TLoopbackRequest req = server.Requests().front();
  EXPECT_EQ(req.Path, ImagePath("acmap_s", "20200101100004"));
  // Arrival is stamped in fake time, so the match can be exact: 150 ms after the start at
  // 10:00:05.000.
  EXPECT_EQ(req.ArrivalMs - startMono, 1200 - 50 - 1000);
  EXPECT_EQ(req.Header("User-Agent"), "Soriva version 1");

  ASSERT_TRUE(Eventually([&] { return queues.DisplayQueue.Count() == 1; }));
  auto list = queues.DisplayQueue.Pop();
  EXPECT_EQ(list->Items[0].DateTime, TDateTime::Encode(2020, 1, 1, 10, 0, 4));
  EXPECT_EQ(list->Items[0].KMIndex, acmap_s);
  EXPECT_EQ(list->Items[0].Scale, 33);
  EXPECT_EQ(list->Items[3].Scale, NoScale);
  EXPECT_EQ(queues.AnalyzeQueue.Count(), 0) << "the analysis is off";
  // The switch is counted after the list has been queued, so seeing the list on the queue is not
  // enough and this has to be waited for.
  ASSERT_TRUE(Eventually([&] { return poller.AverageSwitches() == 1; })) << "the first switch follows the first image";
  EXPECT_EQ(poller.AverageBuffer(), 1);
  EXPECT_EQ(poller.ConsecutiveErrors(), 0);
}

// Requests at .150, .200 and .300 after the second (the first ask times: the measured delay
// 1200 ms minus 50, plus 0 and the safety delay of 100 ms).
TEST_F(PollerTest, ThreeShortOrMissingAnswersFailTheCycle) {
  struct Case {
    const char* what;
    TLoopbackResponse response;
  };
  // Each case fails for one reason only: the 404 carries 3000 bytes, enough for an image by
  // length, while the 2000 bytes come with status 200 and are still one too few.
  const Case cases[] = {{"404", TLoopbackResponse::WithStatus(404, QByteArray(3000, 'x'))},
                        {"exactly 2000 bytes", TLoopbackResponse::Ok(QByteArray(2000, 'x'))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLoopbackServer site;
    settings->BaseURL = site.Url("/");
    site.SetHandler([&](const TLoopbackRequest&) { return c.response; });
    // Moves to the next whole second, so each case starts at the same phase wherever the previous
    // one left the clock.
    const TDateTime base = Clock().NowJst().TruncSecond() + 1s;
    clock->Advance(base - Clock().NowJst());
    TMonitorQueues q;
    q.KMListPool.Push(StationList());
    TKyoshinAccess poller(ktKyoshinA, acmap_s, q);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    for (const int ms : {150, 200, 300}) {
      ASSERT_TRUE(Parked());
      // The error count is per cycle, not per request: it stays 0 while retries remain and becomes
      // 1 after the third answer.
      EXPECT_EQ(poller.ConsecutiveErrors(), 0);
      // Counted before the clock moves: the request may come before the wait starts.
      const int asked = site.RequestCount();
      clock->Advance(base + std::chrono::milliseconds(ms) - Clock().NowJst());
      ASSERT_TRUE(site.WaitForRequests(asked + 1, 5s)) << ms;
    }
    ASSERT_TRUE(Eventually([&] { return poller.ConsecutiveErrors() == 1; }));
    // Once the poller waits again it has finished the cycle, so a fourth request for the same
    // image would already be in the count.
    ASSERT_TRUE(Parked());
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 3u) << "two retries at most";
    EXPECT_EQ(requests.back().ArrivalMs - requests.front().ArrivalMs, 150);
    EXPECT_EQ(requests.back().Path, requests.front().Path) << "the same image is retried";
    EXPECT_EQ(q.DisplayQueue.Count(), 0);
    EXPECT_TRUE(Eventually([&] { return q.KMListPool.Count() == 1; })) << "the list goes back to the pool";
  }
}

// The site publishes second T - 1 at T + the given time (never when missing); the poller asks at
// T + 150 ms (the measured delay 1200 ms and the first ask, -50 ms), retries a 404 at T + 200 and
// T + 300 ms, and the next second's first request moves with what it found: 1.33 ms earlier after
// an image that was there at once, 0.67 ms later after a 404, 5.33 ms after a missed image.
TEST_F(PollerTest, RetryRuleFollowsThePublication) {
  struct Case {
    const char* what;
    int publishedMs;  // after 10:00:05; -1: never
    std::vector<int> asks;  // after 10:00:05
    bool image;
    int nextAskMs;  // the first request for 10:00:05, after 10:00:06
  };
  // The next ask is rounded to the nearest millisecond: 150 - 1.33 gives 149, 150 + 0.67 gives 151
  // and 150 + 5.33 gives 155. Two 404s before the image shift it no more than one, so "late" and
  // "later still" both end at 151.
  const Case cases[] = {{"early", 100, {150}, true, 149},
                        {"on time", 150, {150}, true, 149},
                        {"late", 170, {150, 200}, true, 151},
                        {"later still", 230, {150, 200, 300}, true, 151},
                        {"missing", -1, {150, 200, 300}, false, 155}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two seconds past the last whole one leaves the previous case's times behind and gives every
    // case the same phase.
    const TDateTime base = Clock().NowJst().TruncSecond() + 2s;
    clock->Advance(base - Clock().NowJst());
    const TDateTime published = base + std::chrono::milliseconds(c.publishedMs);
    const auto path = [](TDateTime second) {
      const QByteArray stamp = second.ToString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
      return ImagePath("acmap_s", stamp.constData());
    };
    TLoopbackServer site;
    settings->BaseURL = site.Url("/");
    site.SetHandler([&](const TLoopbackRequest& r) {
      // Only the image of the second before base is ever served. The request for base itself gets
      // a 404, which does no harm because only its time and path are checked.
      if (r.Path == path(base - 1s) && c.publishedMs >= 0 && Clock().NowJst() >= published)
        return TLoopbackResponse::Ok(gif, "image/gif");
      return TLoopbackResponse::WithStatus(404);
    });
    TMonitorQueues q;
    q.KMListPool.Push(StationList());
    TKyoshinAccess poller(ktKyoshinA, acmap_s, q);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    const auto stepTo = [&](int ms) {  // parks, then moves the clock to base + ms
      ASSERT_TRUE(Parked());
      clock->Advance(base + std::chrono::milliseconds(ms) - Clock().NowJst());
    };
    // Each ask is pinned from both sides: 1 ms before it the count is still k, and at the exact
    // millisecond it becomes k + 1.
    for (size_t k = 0; k < c.asks.size(); ++k) {
      stepTo(c.asks[k] - 1);
      std::this_thread::sleep_for(20ms);
      ASSERT_EQ(site.RequestCount(), int(k)) << "not before " << c.asks[k];
      stepTo(c.asks[k]);
      ASSERT_TRUE(site.WaitForRequests(int(k) + 1, 5s));
    }
    // A finished cycle raises exactly one of the two counters, so a sum of 1 marks its end whether
    // or not an image was found.
    ASSERT_TRUE(Eventually([&] { return poller.ImagesRead() + poller.ConsecutiveErrors() == 1; }));
    EXPECT_EQ(poller.ImagesRead(), c.image ? 1 : 0);
    if (c.image) {
      ASSERT_TRUE(Eventually([&] { return q.DisplayQueue.Count() == 1; }));
      // The pool holds a single list. Without giving it back, the poller would have none for the
      // next second and would skip the request checked below.
      q.Recycle(q.DisplayQueue.Pop());
    }
    stepTo(1000 + c.nextAskMs - 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(site.RequestCount(), int(c.asks.size())) << "the next second not yet";
    stepTo(1000 + c.nextAskMs);
    ASSERT_TRUE(site.WaitForRequests(int(c.asks.size()) + 1, 5s));
    EXPECT_EQ(site.Requests().back().Path, path(base));
  }
}

// Two pollers of one site take places side by side: A (first of two) asks at the fifth of the
// window below the measured delay's first ask (-70 ms instead of -50), and the first image of a
// second that comes wakes the other, which asks for its kind at once instead of at its own time
// (and not again then).
TEST_F(PollerTest, PollersOfOneSiteInterleaveAndWakeEachOther) {
  FillPool(4);
  server.Serve(ImagePath("acmap_s", "20200101100004"), gif, "image/gif");
  server.Serve(ImagePath("jma_s", "20200101100004"), gif, "image/gif");
  TPublicationWatch site;
  TKyoshinAccess b(ktKyoshinB, jma_s, queues, &site);
  b.SetKyoshinEnabled(true);
  b.Start();
  ASSERT_TRUE(Parked());
  TKyoshinAccess a(ktKyoshinA, acmap_s, queues, &site);
  a.SetKyoshinEnabled(true);
  a.Start();
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 2; }));
  clock->Advance(129ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.RequestCount(), 0) << "not before 10:00:05.130";
  clock->Advance(1ms);
  ASSERT_TRUE(server.WaitForRequests(2, 5s)) << "B was not woken by A's image";
  const auto requests = server.Requests();
  EXPECT_EQ(requests[0].Path, ImagePath("acmap_s", "20200101100004"));
  EXPECT_EQ(requests[1].Path, ImagePath("jma_s", "20200101100004"));
  for (const TLoopbackRequest& r : requests) EXPECT_EQ(r.ArrivalMs - startMono, 130);
  ASSERT_TRUE(Eventually([&] { return a.ImagesRead() == 1 && b.ImagesRead() == 1; }));
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 2; }));
  clock->Advance(100ms);  // past B's own first ask for 10:00:04
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.RequestCount(), 2) << "an image already read is asked for again";
}

// A request that hangs (no byte comes; the read time-out is 10 s) is given up when the next image
// is due, and that image is asked for at once instead of a second later.
TEST_F(PollerTest, AHangingRequestDoesNotHoldBackTheNextImage) {
  TLogCapture log;
  FillPool(2);
  // Far longer than the second between two images, so the read time-out cannot be what ends the
  // hanging request.
  settings->KyoshinTimeOut = 10'000;
  server.Serve(ImagePath("acmap_s", "20200101100004"), TLoopbackResponse::Stall(-1));
  server.Serve(ImagePath("acmap_s", "20200101100005"), gif, "image/gif");
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(150ms);  // 10:00:05.150: the image of 10:00:04
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  // 150 + 999 ms is 10:00:06.149, one millisecond before the next image is due; the hanging
  // request must still be the only one.
  clock->Advance(999ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.RequestCount(), 1) << "the next image is due at 10:00:06.150";
  clock->Advance(1ms);
  ASSERT_TRUE(server.WaitForRequests(2, 5s)) << "held back by the hanging request";
  EXPECT_EQ(server.Requests().back().Path, ImagePath("acmap_s", "20200101100005"));
  ASSERT_TRUE(Eventually([&] { return queues.DisplayQueue.Count() == 1; }));
  // The image shown is that of 10:00:05; the second whose request hung is given up and not fetched
  // later.
  EXPECT_EQ(queues.DisplayQueue.Pop()->Items[0].DateTime, TDateTime::Encode(2020, 1, 1, 10, 0, 5));
  const QStringList lines = log.TakeLines();
  // Giving up the request is logged once.
  EXPECT_EQ(lines.filter("TKyoshinAccess.GetFromSite2(acmap_s)").size(), 1) << lines.join('\n').toStdString();
}

// A cut answer is a network fault: each one goes to NetError.log, and it is tried again after 200 ms.
TEST_F(PollerTest, ACutAnswerIsLoggedAndTriedAgain) {
  TLogCapture log;
  FillPool(1);
  // 3000 bytes are above the 2000-byte limit, so the answer fails because it is cut off from its
  // announced length, not because it is too short.
  server.SetHandler([this](const TLoopbackRequest&) { return TLoopbackResponse::Truncated(gif.left(3000), gif.size()); });
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(210ms);
  // The first two cut answers are each followed by a wait of 200 ms, and the third ends the cycle.
  // That makes three log entries but only one consecutive error.
  for (int k = 1; k <= 2; ++k) {
    ASSERT_TRUE(server.WaitForRequests(k, 5s));
    ASSERT_TRUE(Parked());
    clock->Advance(200ms);
  }
  ASSERT_TRUE(server.WaitForRequests(3, 5s));
  ASSERT_TRUE(Eventually([&] { return poller.ConsecutiveErrors() == 1; }));
  const QStringList lines = log.TakeLines();
  EXPECT_EQ(lines.filter("TKyoshinAccess.GetFromSite2(acmap_s)").size(), 3) << lines.join('\n').toStdString();
}

TEST_F(PollerTest, ResetFailsAtOnceAndRebuildsTheClient) {
  FillPool(1);
  // Unlike a 404 or a cut answer, a reset connection gets no second try in the same cycle; the
  // client is replaced, so the count of created clients goes from 1 to 2.
  server.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::Reset(); });
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  EXPECT_EQ(poller.HttpClientsCreated(), 1);
  clock->Advance(300ms);
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  ASSERT_TRUE(Eventually([&] { return poller.ConsecutiveErrors() == 1; }));
  EXPECT_TRUE(Eventually([&] { return poller.HttpClientsCreated() == 2; }));
  ASSERT_TRUE(Parked());
  EXPECT_EQ(server.RequestCount(), 1) << "no retry after a reset";
}

TEST_F(PollerTest, ServerErrorFailsAtOnce) {
  FillPool(1);
  // The 5000-byte body is long enough for an image, so it is the status that decides. A 404 may
  // mean an image not published yet and is retried; a 500 is not.
  server.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::WithStatus(500, QByteArray(5000, 'e')); });
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(300ms);
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  ASSERT_TRUE(Eventually([&] { return poller.ConsecutiveErrors() == 1; }));
  ASSERT_TRUE(Parked());
  EXPECT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(queues.KMListPool.Count(), 1);
}

TEST_F(PollerTest, AnalysisGetsACopyOnlyWhileThePoolHasOne) {
  MonitorAnalyzeOn = true;
  // With two lists one goes to the display and the other carries the copy. With one list the
  // display is served and the analysis goes without.
  for (int pool : {2, 1}) {
    SCOPED_TRACE(pool);
    TMonitorQueues q;
    for (int i = 0; i < pool; ++i) q.KMListPool.Push(StationList());
    server.Serve(ImagePath("acmap_s", "20200101100004"), gif, "image/gif");
    // Set back so that the second round asks for the same image of 10:00:04.
    clock->SetNow(TDateTime::Encode(2020, 1, 1, 10, 0, 5, 0));
    TKyoshinAccess poller(ktKyoshinA, acmap_s, q);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    ASSERT_TRUE(Parked());
    clock->Advance(300ms);
    ASSERT_TRUE(Eventually([&] { return q.DisplayQueue.Count() == 1; }));
    // The copy is queued separately from the display list, so the count is read only when the
    // poller has ended its cycle and waits again.
    ASSERT_TRUE(Parked());
    EXPECT_EQ(q.AnalyzeQueue.Count(), pool == 2 ? 1 : 0);
    if (pool == 2) {
      auto copy = q.AnalyzeQueue.Pop();
      EXPECT_EQ(copy->Items[0].Scale, 33);
      EXPECT_EQ(copy->Items[0].DateTime, TDateTime::Encode(2020, 1, 1, 10, 0, 4));
    }
  }
}

TEST_F(PollerTest, PollerWithoutAFreeListSkipsTheSecond) {
  server.Serve(ImagePath("acmap_s", "20200101100004"), gif, "image/gif");
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(300ms);
  ASSERT_TRUE(Parked());
  // Right after the clock moves, the old wait may still be counted. The sleep lets the poller wake
  // and pass through its cycle, so the second check sees the new wait.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(Parked());
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_EQ(poller.ConsecutiveErrors(), 0) << "an empty pool is no error";
}

TEST_F(PollerTest, SwitchingOnWakesAWaitingPollerAtOnce) {
  FillPool(1);
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.Start();
  ASSERT_TRUE(Parked());  // disabled: waiting a minute
  // Answers any path, since the exact second asked for depends on how many steps pass after the
  // switch.
  server.SetHandler([&](const TLoopbackRequest&) { return TLoopbackResponse::Ok(gif, "image/gif"); });
  const int64_t switched = clock->MonotonicMs();
  poller.SetKyoshinEnabled(true);
  // Far less than the minute of the disabled poller's wait must pass.
  ASSERT_TRUE(StepUntilRequests(server, 1));
  EXPECT_LE(server.Requests().front().ArrivalMs - switched, 2500) << "the new timing applies at once";
}

TEST_F(PollerTest, LongPeriodSiteLogsInFetchesWithItsSessionAndLogsOut) {
  TLogCapture log;
  FillPool(1);
  // Half of 500 ms before the measured 1200 ms puts the first ask 950 ms after the image's second.
  // The two advances below, 50 and 900 ms, reach exactly that for the image of 10:00:05.
  settings->LPESafetyDelay = 500;
  const QByteArray image = "/monitor2018/data/sess456/map_img/RealTimeImg/abrspmx_s/20200101/20200101100005.abrspmx_s.gif";
  ServeLongPeriodSite(image);
  {
    TKyoshinAccess poller(ktKyoshinL, abrspmx_s, queues);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    ASSERT_TRUE(Parked());  // the short pause before the form is sent
    clock->Advance(50ms);
    ASSERT_TRUE(server.WaitForRequests(2, 5s));
    ASSERT_TRUE(Eventually([&] { return poller.LoggedIn(); }));
    ASSERT_TRUE(Parked());
    clock->Advance(900ms);  // 10:00:05 + 1.2 s - 0.25 s (the first ask: half the safety delay before)
    ASSERT_TRUE(Eventually([&] { return queues.DisplayQueue.Count() == 1; }));
    EXPECT_EQ(server.Requests()[2].Path, image);
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].Method, "GET");
  EXPECT_EQ(requests[3].Path, "/monitor2018/") << "the logout request";
  bool sawToken = false, sawSession = false;
  // The session value is also part of the image path, so a logged address would reveal it. The log
  // may tell that token and session were received, but not their values.
  for (const TLogRec& rec : log.Take()) {
    const QString line = rec.Message1 + QLatin1Char(':') + rec.Message2;
    EXPECT_FALSE(line.contains("tok123")) << qPrintable(line);
    EXPECT_FALSE(line.contains("sess456")) << qPrintable(line);
    EXPECT_FALSE(line.contains("pa55word")) << qPrintable(line);
    sawToken |= rec.Message1 == "csrftoken" && rec.Message2 == "received";
    sawSession |= rec.Message1 == "LMoniID" && rec.Message2 == "received";
  }
  EXPECT_TRUE(sawToken);
  EXPECT_TRUE(sawSession);
}

TEST_F(PollerTest, RepeatedFailuresPauseThePollerAndTellTheInformationLayer) {
  FillPool(1);
  settings->MaxError = 0;  // the first failed cycle is already one too many
  settings->ErrorWaitTime = 3;
  DebugMode = true;
  server.SetHandler([](const TLoopbackRequest&) { return TLoopbackResponse::Reset(); });
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(300ms);
  ASSERT_TRUE(server.WaitForRequests(1, 5s));
  ASSERT_TRUE(Eventually([&] { return queues.InfoQueue.Count() == 1; }));
  auto info = queues.InfoQueue.Pop();
  EXPECT_EQ(info->Text, "acmap_s:STOP");
  // Three seconds without a request, then the seconds go on.
  for (int i = 0; i < 29; ++i) {
    ASSERT_TRUE(Parked());
    clock->Advance(100ms);
  }
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(server.RequestCount(), 1) << "still pausing";
  // Allows up to 2 s more for the rest of the pause and the time until the next image is due; the
  // loop stops at the first new request.
  for (int i = 0; i < 20 && server.RequestCount() == 1; ++i) {
    ASSERT_TRUE(Parked());
    clock->Advance(100ms);
    server.WaitForRequests(2, 20ms);
  }
  EXPECT_EQ(server.RequestCount(), 2);
  DebugMode = false;
}

TEST_F(PollerTest, ScreenshotRequestSavesTheNextIntensityImage) {
  QTemporaryDir dir;
  const QString oldAppDir = AppDir;
  // The image is saved under this directory, so it is pointed at a temporary one and restored at
  // the end.
  AppDir = dir.path();
  SaveImageRequest = true;
  FillPool(1);
  // The displayed kind is set to the kind this poller fetches, as it is for a picture the user is
  // looking at.
  DisplayedKyoshinIndex = jma_s;
  server.Serve(ImagePath("jma_s", "20200101100004"), gif, "image/gif");
  {
    TKyoshinAccess poller(ktKyoshinB, jma_s, queues);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    ASSERT_TRUE(Parked());
    clock->Advance(300ms);
    ASSERT_TRUE(Eventually([&] { return queues.DisplayQueue.Count() == 1; }));
  }
  QFile saved(dir.filePath("20200101100004.gif"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), gif);
  EXPECT_FALSE(SaveImageRequest.load()) << "a one-shot request";
  AppDir = oldAppDir;
}

TEST_F(PollerTest, TheNoticeFollowsTheSiteGoingAwayAndComingBack) {
  // The poller of the displayed kind and the renderer, as the main page runs them.
  FillPool(3);
  MonitorDisplayOn = true;
  DisplayedTimeMs = 0;
  PollStatus[ktKyoshinA].Set(TPollOutcome::None);
  const auto images = [&](const TLoopbackRequest&) { return TLoopbackResponse::Ok(gif, "image/gif"); };
  auto site = std::make_unique<TLoopbackServer>();
  // The port is kept so that the site can later return at the same address; the poller's base
  // address never changes.
  const uint16_t port = site->Port();
  site->SetHandler(images);
  settings->BaseURL = site->Url("/");
  TKyoshinLayer renderer(300, 350, queues);
  renderer.Start();
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  // Lets the fake time run while the poller waits and the renderer has taken every list, until
  // done() holds.
  const auto runUntil = [&](auto done) {
    return Eventually([&] {
      if (done()) return true;
      // Time moves only when no wait is already due and the renderer has emptied its queue.
      // Otherwise the clock would run ahead of the threads and the picture would look older than
      // the poller made it.
      if (clock->NextDeadlineMs() > clock->MonotonicMs() && queues.DisplayQueue.Count() == 0) clock->Advance(100ms);
      return false;
    });
  };
  EXPECT_EQ(TMonitorReception::Now(), TReceptionNotice{}) << "quiet before the first request ends";
  ASSERT_TRUE(runUntil([&] { return !DisplayedTime().IsZero(); }));
  EXPECT_EQ(PollStatus[ktKyoshinA].Get().Outcome, TPollOutcome::Ok);
  EXPECT_FALSE(TMonitorReception::Now().Stale);

  // Closing the server makes later connections fail, which is the reason the notice must then
  // give.
  site.reset();
  ASSERT_TRUE(runUntil([&] { return TMonitorReception::Now().Stale; }));
  const TDateTime lastImage = DisplayedTime();
  TReceptionNotice notice = TMonitorReception::Now();
  EXPECT_EQ(notice.Reason, "サイトに接続できません");
  // The age counts from the second the image shows, so the usual delay of 1200 ms comes on top of
  // the limit for a stale picture.
  EXPECT_GT((CorrectedNow() - lastImage).count(), 1200 + TMonitorReception::StaleAfterMs);
  EXPECT_EQ(notice.Text(), QStringLiteral("最終受信 %1秒前：サイトに接続できません").arg(notice.AgeSeconds));
  ASSERT_TRUE(runUntil([&] { return TMonitorReception::Now().AgeSeconds >= 20; }));
  EXPECT_EQ(DisplayedTime(), lastImage) << "the old picture stays on display";

  site = std::make_unique<TLoopbackServer>(port);
  site->SetHandler(images);
  ASSERT_TRUE(runUntil([&] { return DisplayedTime() > lastImage; }));
  EXPECT_EQ(TMonitorReception::Now(), TReceptionNotice{});
  EXPECT_EQ(PollStatus[ktKyoshinA].Get().Outcome, TPollOutcome::Ok);
}

// On a PC two minutes fast, the first correction must not leave the poller waiting for a second
// of the old clock: it times its image again by the corrected one.
TEST_F(PollerTest, AClockCorrectionRetimesAWaitingPoller) {
  struct Case {
    const char* what;
    int64_t offsetMs;  // the correction (as the NTP client announces it)
    std::chrono::milliseconds machineStep;
  };
  // Both cases bring the corrected time to 10:00:05: the first subtracts 120 s from a clock that
  // stays at 10:02:05, the second moves the clock itself and leaves the offset at 0.
  const Case cases[] = {{"TimeOffset corrected", 120'000, 0ms}, {"machine clock stepped back", 0, -120'000ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLoopbackServer site;
    settings->BaseURL = site.Url("/");
    site.SetHandler([&](const TLoopbackRequest&) { return TLoopbackResponse::Ok(gif, "image/gif"); });
    clock->SetNow(TDateTime::Encode(2020, 1, 1, 10, 2, 5, 0));  // the true time is 10:00:05
    TMonitorQueues q;
    q.KMListPool.Push(StationList());
    TKyoshinAccess poller(ktKyoshinA, acmap_s, q);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    ASSERT_TRUE(Parked());  // waiting for 10:02:05.300
    // Elapsed time is taken from the monotonic reading, because the step of the wall clock would
    // distort a difference between two times of day.
    const int64_t corrected = clock->MonotonicMs();
    TimeOffsetMs = c.offsetMs;
    clock->SetNow(clock->NowJst() + c.machineStep);
    // A stepped machine clock comes without an announcement, so the waiting poller has to notice
    // it by itself.
    if (c.offsetMs) AnnounceClockCorrection();
    const bool requested = StepUntilRequests(site, 1);
    // Put back before the check, since a fatal failure would leave the test and carry the offset
    // into later ones.
    TimeOffsetMs = 0;
    ASSERT_TRUE(requested) << "still waiting for the old clock's second";
    const TLoopbackRequest req = site.Requests().front();
    EXPECT_LE(req.ArrivalMs - corrected, 1500);
    // The prefix fits the seconds 10:00:00 to 10:00:09; an image timed by the old clock would have
    // 1002 in its place.
    EXPECT_TRUE(req.Path.contains("/2020010110000")) << req.Path.constData();
  }
}

// The site publishes second S at S + 1.1 s by its own time, which the fake clock's monotonic time
// follows; the delay was measured as 1.2 s. Then an NTP server 5 s ahead (or behind) steps the
// program's clock, and the delay is not measured again here. Every second's image keeps coming,
// each asked for once, in order, none before it was published.
TEST_F(PollerTest, ImagesKeepComingAcrossAStepOfTheCorrectedClock) {
  const struct {
    const char* what;
    int64_t serverAheadMs;
  } cases[] = {{"server 5 s ahead: forward step", 5000}, {"server 5 s behind: backward step", -5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TDateTime start = Clock().NowJst().TruncSecond() + 1s;
    clock->Advance(start - Clock().NowJst());
    const int64_t startMono = clock->MonotonicMs();
    std::atomic<int> early{0};
    TLoopbackServer site;
    settings->BaseURL = site.Url("/");
    site.SetHandler([&](const TLoopbackRequest& r) {
      const TDateTime siteNow = start + std::chrono::milliseconds(r.ArrivalMs - startMono);
      if (siteNow < StampOf(r.Path) + 1100ms) {
        ++early;
        return TLoopbackResponse::WithStatus(404);
      }
      return TLoopbackResponse::Ok(gif, "image/gif");
    });
    PublishKyoshinOffset(1200);
    TMonitorQueues q;
    const auto poller = StartedPoller(q);
    ASSERT_TRUE(RunFor(q, 3s));
    const int before = poller->ImagesRead();
    ASSERT_GE(before, 2);
    TimeOffsetMs = -c.serverAheadMs;
    AnnounceClockCorrection();
    ASSERT_TRUE(RunFor(q, 10s));
    TimeOffsetMs = 0;
    EXPECT_GE(poller->ImagesRead() - before, 9) << "images after the step";
    EXPECT_EQ(early.load(), 0) << "asked for before it was published";
    std::vector<std::string> asked, inOrder;
    for (const TLoopbackRequest& r : site.Requests()) {
      asked.push_back(StampOf(r.Path).ToString("hh:mm:ss").toStdString());
      inOrder.push_back((StampOf(site.Requests().front().Path) + std::chrono::seconds(inOrder.size())).ToString("hh:mm:ss").toStdString());
    }
    EXPECT_EQ(asked, inOrder);
  }
}

// The site publishes each second 1100 ms after it, and the first request of each second learns
// to come just then. A new measurement of the delay (1300 ms instead of 1200) leaves it there, and
// while the delay falls back to 4 s (a failed measurement) it learns nothing from images that are
// all there at once.
TEST_F(PollerTest, LearntRequestTimesHoldAcrossANewMeasurementAndTheFallback) {
  const TDateTime start = Clock().NowJst().TruncSecond() + 1s;
  clock->Advance(start - Clock().NowJst());
  const int64_t startMono = clock->MonotonicMs();
  std::mutex lock;
  std::map<int64_t, int64_t> firstAsk;  // second -> ms from its publication to its first request
  TLoopbackServer site;
  settings->BaseURL = site.Url("/");
  site.SetHandler([&](const TLoopbackRequest& r) {
    const TDateTime stamp = StampOf(r.Path);
    const int64_t sincePublished = (start + std::chrono::milliseconds(r.ArrivalMs - startMono) - stamp).count() - 1100;
    std::lock_guard g(lock);
    firstAsk.try_emplace(stamp.Ms(), sincePublished);
    return sincePublished < 0 ? TLoopbackResponse::WithStatus(404) : TLoopbackResponse::Ok(gif, "image/gif");
  });
  PublishKyoshinOffset(1200);
  TMonitorQueues q;
  const auto poller = StartedPoller(q);
  // The median first request of the seconds asked for in span, after their publication.
  const auto firstAskOver = [&](std::chrono::milliseconds span) {
    const int64_t from = (Clock().NowJst() - 1s).Ms();
    if (!RunFor(q, span)) return int64_t(-1000);
    std::vector<int64_t> asks;
    std::lock_guard g(lock);
    for (auto it = firstAsk.lower_bound(from); it != firstAsk.end(); ++it) asks.push_back(it->second);
    std::sort(asks.begin(), asks.end());
    return asks.empty() ? int64_t(-1000) : asks[asks.size() / 2];
  };
  ASSERT_TRUE(RunFor(q, 60s));
  EXPECT_NEAR(firstAskOver(10s), 0, 4) << "settled on the publication";
  PublishKyoshinOffset(1300);
  EXPECT_NEAR(firstAskOver(20s), 0, 4) << "after the new measurement";
  PublishKyoshinOffset(DefaultKyoshinOffsetMs);
  ASSERT_TRUE(RunFor(q, 20s));
  PublishKyoshinOffset(1300);
  EXPECT_NEAR(firstAskOver(20s), 0, 4) << "after the fallback";
}

TEST_F(PollerTest, AnExceptionOutsideTheRequestIsLoggedAndThePollerGoesOn) {
  TLogCapture log;
  FillPool(1);
  server.SetHandler([&](const TLoopbackRequest&) { return TLoopbackResponse::Ok(gif, "image/gif"); });
  // Atomic because the settings are read on the poller's thread as well as in its constructor.
  std::atomic<int> reads{0};
  // The constructor reads the settings once; the first cycle's reading fails.
  SetMonitorSettingsSource([&, s = settings]() -> TMonitorSettingsPtr {
    if (++reads == 2) throw std::runtime_error("settings gone");
    return s;
  });
  TKyoshinAccess poller(ktKyoshinA, acmap_s, queues);
  poller.SetKyoshinEnabled(true);
  poller.Start();
  ASSERT_TRUE(Parked());
  clock->Advance(300ms);
  ASSERT_TRUE(Eventually([&] { return poller.FailedCycles() == 1; }));
  // The settings are read before anything is sent, so the failed cycle leaves no request.
  EXPECT_EQ(server.RequestCount(), 0);
  ASSERT_TRUE(StepUntilRequests(server, 1));
  // The pool had only one list, so this image also proves that the exception did not lose it.
  ASSERT_TRUE(Eventually([&] { return queues.DisplayQueue.Count() == 1; })) << "the next second is read";
  EXPECT_EQ(log.CountPlace("TKyoshinAccess.Execute"), 1);
}

// After repeated failures the poller pauses (16 s by default); a switch must not wait for its end.
TEST_F(PollerTest, ASwitchEndsThePauseAfterRepeatedFailures) {
  struct Case {
    const char* what;
    std::function<void(TKyoshinAccess&)> change;
  };
  const Case cases[] = {{"another image kind", [](TKyoshinAccess& p) { p.SetKMIndex(jma_s); }},
                        {"switched off and on", [](TKyoshinAccess& p) {
                           p.SetKyoshinEnabled(false);
                           p.SetKyoshinEnabled(true);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLoopbackServer site;
    settings->BaseURL = site.Url("/");
    settings->MaxError = 0;  // the first failed cycle is already one too many
    settings->ErrorWaitTime = 16;
    // The site resets connections until this is set, and the same server then delivers images; it
    // is read on the server's side, hence atomic.
    std::atomic<bool> up{false};
    site.SetHandler([&](const TLoopbackRequest&) {
      return up ? TLoopbackResponse::Ok(gif, "image/gif") : TLoopbackResponse::Reset();
    });
    TMonitorQueues q;
    q.KMListPool.Push(StationList());
    TKyoshinAccess poller(ktKyoshinA, acmap_s, q);
    poller.SetKyoshinEnabled(true);
    poller.Start();
    ASSERT_TRUE(Parked());
    // More than a whole second, because the second case starts at whatever fraction the first one
    // left; the first ask falls due within it at any phase.
    clock->Advance(1300ms);
    ASSERT_TRUE(site.WaitForRequests(1, 5s));
    // A remaining wait of exactly 16,000 ms tells the pause from the ordinary wait for the next
    // image.
    ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0 && clock->NextDeadlineMs() - clock->MonotonicMs() == 16'000; }))
        << "pausing";
    up = true;
    const int64_t switched = clock->MonotonicMs();
    c.change(poller);
    // The 3 s of steps are far less than the 16 s pause, so a second request can only come if the
    // switch ended it.
    ASSERT_TRUE(StepUntilRequests(site, 2));
    EXPECT_LE(site.Requests()[1].ArrivalMs - switched, 2500) << "the pause ended with the switch";
  }
}

TEST_F(PollerTest, TheLongPeriodLogoutIsSentWhileTheProgramCloses) {
  FillPool(1);
  ServeLongPeriodSite("/no-image");
  {
    TKyoshinAccess poller(ktKyoshinL, abrspmx_s, queues);
    // The poller is never enabled: it logs in all the same but fetches no image, which leaves
    // form, login and logout as the three requests.
    poller.Start();
    ASSERT_TRUE(Parked());  // the short pause before the form is sent
    clock->Advance(50ms);
    ASSERT_TRUE(Eventually([&] { return poller.LoggedIn(); }));
    // Set before the poller is destroyed, so the logout has to go out although the program is
    // already closing.
    AppClosing = true;
  }
  // Cleared at once, since the flag is global and the fixture does not reset it.
  AppClosing = false;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].Path, "/monitor2018/") << "the logout request";
}
