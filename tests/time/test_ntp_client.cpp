/*
 * Runs TNTPClient against the loopback NTP server, in several tests on a fake clock that moves
 * only when the test advances it. Those tests wait until a thread is parked on that clock before
 * they move it, since an earlier step could pass before the deadline is set. They then check
 * request times, the shared TimeOffsetMs, the callback count or the log. The socket time limits
 * still run in real time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "common/clock.h"
#include "common/worker.h"
#include "ntp_test_server.h"
#include "time/ntp_client.h"
#include "time_test_support.h"

using namespace std::chrono_literals;

namespace {
TSntpConfig ConfigFor(const TNtpTestServer& server) { return {"127.0.0.1", server.Port(), 2000}; }
}  // namespace

TEST(NTPClient, ExchangesFollowTheWideningScheduleAndSetTimeOffset) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 12, 0, 0));
  TNtpTestServer server;
  server.SetBehindMs(2500);
  std::atomic<int> synced{0};
  const int64_t start = clock->MonotonicMs();
  TNTPClient client([&] { return ConfigFor(server); }, [&] { ++synced; });
  client.Start();

  // Until the first exchange the program's clock is the machine's.
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  // One millisecond short of the first exchange at 15 s, so the offset must still be 0.
  clock->Advance(14999ms);
  EXPECT_EQ(CorrectedNow(), clock->NowJst());

  // Each deadline: one step to a millisecond before, one across it. An exchange that came early
  // would show in the request times below.
  const int64_t expected[] = {15, 45, 225, 825, 2625, 4425, 6225};
  // The gaps in the schedule are 30, 180, 600 and then 1800 s. This counts elapsed fake
  // milliseconds: the first round adds 0 and 1 to reach 15000, the second adds 29999 and 1 to
  // reach 45000.
  int64_t now = 14999;
  for (int k = 0; k < 7; ++k) {
    const int64_t deadline = expected[k] * 1000;
    clock->Advance(std::chrono::milliseconds(deadline - 1 - now));
    clock->Advance(1ms);
    now = deadline;
    ASSERT_TRUE(Eventually([&] { return client.ExchangeCount() == k + 1 && clock->Waiters() == 1; })) << k;
  }
  std::vector<int64_t> times;
  // The division drops the fraction, so a request one millisecond early, at 14999 ms, counts as 14
  // and fails the comparison.
  for (int64_t t : server.RequestTimes()) times.push_back((t - start) / 1000);
  EXPECT_EQ(times, std::vector<int64_t>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(TimeOffsetMs.load(), 2500);
  EXPECT_EQ(CorrectedNow(), clock->NowJst() - 2500ms) << "2.5 s earlier than the machine's clock";
  EXPECT_EQ(synced.load(), 7);
}

TEST(NTPClient, AFailedExchangeLeavesTheOffsetAndIsLoggedAsANetworkError) {
  TOffsetGuard offsets;
  TLogCapture log;
  TimeOffsetMs = 1200;
  TNtpTestServer server;
  std::atomic<int> synced{0};
  // Neither a timeout nor a refusal may change the 1200 set above or run the callback.
  for (TNtpTestServer::TMode mode : {TNtpTestServer::nmSilent, TNtpTestServer::nmKissOfDeath}) {
    server.SetMode(mode);
    TNTPClient client([&] { return TSntpConfig{"127.0.0.1", server.Port(), 200}; }, [&] { ++synced; });
    EXPECT_FALSE(client.DoNow());
  }
  EXPECT_EQ(TimeOffsetMs.load(), 1200);
  EXPECT_EQ(synced.load(), 0);
  const QStringList lines = log.TakeLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("TNTPClient.DoNow|no reply within 200 ms")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("TNTPClient.DoNow|refused")) << lines[1].toStdString();
}

// The offset each exchange sets is in the info log, so that a clock set wrong can be found later.
TEST(NTPClient, EachOffsetSetIsInTheInfoLog) {
  TOffsetGuard offsets;
  TLogCapture log;
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 12, 0, 0));
  TNtpTestServer server;
  // A server 5 s ahead gives a negative offset, whose minus sign follows the dash of the log text.
  for (const int behindMs : {2500, -5000}) {
    server.SetBehindMs(behindMs);
    TNTPClient client([&] { return ConfigFor(server); });
    ASSERT_TRUE(client.DoNow());
  }
  QStringList lines;
  for (const TLogRec& r : log.Take())
    if (r.LogType == ltInfo) lines << r.Message1 + "|" + r.Message2;
  EXPECT_EQ(lines, (QStringList{"TNTPClient.DoNow|TimeOffset - 02.500", "TNTPClient.DoNow|TimeOffset - -05.000"}));
}

TEST(NTPClient, StopsAtOnceEvenInTheMiddleOfAnExchange) {
  TOffsetGuard offsets;
  TNtpTestServer server;
  server.SetMode(TNtpTestServer::nmSilent);
  TScopedFakeClock clock;
  const auto before = std::chrono::steady_clock::now();
  {
    // The 60 s limit is far above the 2 s allowed below, so the test passes only if destroying the
    // client interrupts the exchange.
    TNTPClient client([&] { return TSntpConfig{"127.0.0.1", server.Port(), 60000}; });
    client.Start();
    ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
    clock->Advance(15s);
    ASSERT_TRUE(Eventually([&] { return server.RequestCount() == 1; }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  // These clients are destroyed right after Start, perhaps before their threads first wait. The 5
  // s limit covers the part above as well, since the start time is not taken again.
  for (int i = 0; i < 100; ++i) {
    TNTPClient client([] { return TSntpConfig{}; });
    client.Start();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// A worker waiting for a time of the corrected clock must time it again at once after an exchange
// moved the clock, not when its old target comes.
TEST(NTPClient, AnExchangeWakesEveryWaitOnTheCorrectedClock) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 12, 2, 0));
  TNtpTestServer server;
  server.SetBehindMs(120'000);  // the machine is two minutes fast
  TWorker poller(QStringLiteral("TestPoller"));
  std::promise<TWake> woke;
  // The target is 12:02:05 on the corrected clock. The exchange moves that clock from 12:02:00
  // back to 12:00:00, which leaves the target 125 s away. As the fake clock is never advanced,
  // only the change of offset can end this wait.
  poller.Start([&] { woke.set_value(poller.Wait(TDeadline::Corrected(CorrectedNow() + 5s))); });
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  TNTPClient client([&] { return ConfigFor(server); });
  ASSERT_TRUE(client.DoNow());
  std::future<TWake> result = woke.get_future();
  ASSERT_EQ(result.wait_for(30s), std::future_status::ready) << "no clock time passed";
  EXPECT_STREQ(WakeName(result.get()), "Corrected");
}

TEST(NTPClient, FormatsSecondsAsTheDebugLineDoes) {
  EXPECT_EQ(FormatSeconds(2500), "02.500");
  EXPECT_EQ(FormatSeconds(3200), "03.200");
  // The sign must survive even when the whole seconds are zero.
  EXPECT_EQ(FormatSeconds(-250), "-00.250");
  // Seconds are not carried over into minutes, and milliseconds keep their leading zeros.
  EXPECT_EQ(FormatSeconds(75004), "75.004");
}
