/*
 * Checks how TTimeControl measures the delay between a second and the appearance of its image, and
 * what it then leaves in KyoshinOffsetMs. TSiteModel decides from the corrected fake clock whether
 * an image is out; the probes pass on that answer, or a scripted one, and count themselves in an
 * atomic that the test owns. The measurement runs on a second thread while Drive, on the test's
 * thread, moves the clock from one deadline to the next, so seconds of polling cost little real
 * time and results are exact. A failed DoNow returns false and leaves the offset alone; the
 * started thread writes 4000 instead.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/clock.h"
#include "common/kyoshin_offset_follower.h"
#include "support/loopback_server.h"
#include "time/time_control.h"
#include "time_test_support.h"

using namespace std::chrono_literals;

namespace {
// The expected times and probe counts are worked out from this moment. The image first waited for
// in the worked example is that of this very second, so changeAt = Start + 1 s touches only the
// images after it.
const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 10);

// A monitor site that publishes each second's image delayMs after that second (laterDelayMs from
// the second changeAt on), by the program's corrected clock; images after lastImage never appear.
struct TSiteModel {
  // The fields are plain and the measuring side reads them without a lock, so a test may change
  // them only while no measurement runs.
  int64_t delayMs = 3200;
  TDateTime lastImage;  // zero = no limit
  TDateTime changeAt;   // zero = no change
  int64_t laterDelayMs = 0;
  bool Exists(TDateTime second) const {
    if (!lastImage.IsZero() && second > lastImage) return false;
    const bool later = !changeAt.IsZero() && second >= changeAt;
    // The image is there from the exact millisecond on: with 3200, that of 12:00:08 exists at
    // 12:00:11.200 and not at 11.199. With a plain > the expected values would come out one poll
    // later.
    return CorrectedNow() >= second + std::chrono::milliseconds(later ? laterDelayMs : delayMs);
  }
};

class TModelProbe final : public TImageProbe {
 public:
  TModelProbe(const TSiteModel& site, std::atomic<int>& probes) : FSite(site), FProbes(probes) {}
  TResult Probe(TDateTime second) override {
    // The answer is fixed before the count rises, so a count that Drive sees as new never belongs
    // to a probe still reading the clock.
    const TResult r = FSite.Exists(second) ? prExists : prMissing;
    ++FProbes;
    return r;
  }

 private:
  // A reference, so that a new delay or limit set by the test reaches the probes without making
  // new ones.
  const TSiteModel& FSite;
  std::atomic<int>& FProbes;
};

// Answers from a script; prMissing once it runs out.
class TScriptProbe final : public TImageProbe {
 public:
  TScriptProbe(std::vector<TResult> script, std::atomic<int>& probes) : FScript(std::move(script)), FProbes(probes) {}
  TResult Probe(TDateTime) override {
    // The shared count is also the index into the script, so it must be zero when the measurement
    // starts.
    const TResult r = size_t(FProbes.load()) < FScript.size() ? FScript[size_t(FProbes.load())] : prMissing;
    ++FProbes;
    return r;
  }

 private:
  std::vector<TResult> FScript;
  std::atomic<int>& FProbes;
};

// Moves the fake clock to the end of the measuring thread's wait each time it has made a new
// request and then parked, until done() holds.
void Drive(TFakeClock& clock, const std::function<int()>& requests, const std::function<bool()>& done) {
  int seen = 0;
  // Real time, since the fake clock moves only in this loop. Reaching the limit reports nothing
  // here; the checks after the call have to notice it.
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < limit) {
    const int n = requests();
    const int64_t deadline = clock.NextDeadlineMs();
    // All three conditions are needed: the thread is parked, it has probed since the last move,
    // and its deadline is still ahead. Just after Advance the thread may still count as a waiter,
    // and the unchanged request count keeps the clock still until it has run. It follows that a
    // second wait without a probe in between would not be advanced.
    if (clock.Waiters() == 1 && n > seen && deadline > clock.MonotonicMs()) {
      seen = n;
      clock.Advance(std::chrono::milliseconds(deadline - clock.MonotonicMs()));
    } else {
      std::this_thread::yield();
    }
  }
}

using P = TImageProbe;
}  // namespace

TEST(TimeControl, TheWorkedExampleMeasuresAbout3Point2Seconds) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  KyoshinOffsetMs = 1234;
  TScopedFakeClock clock(Start);
  TSiteModel site;  // at 12:00:10 images up to 12:00:06 exist; 12:00:08 appears at 12:00:11.2
  std::atomic<int> probes{0};
  // Declared after the site and the count that its factory refers to, so it is destroyed before
  // them.
  TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
  // The async policy matters: a deferred call would never become ready, and would run only inside
  // get(), where nothing moves the clock.
  auto result = std::async(std::launch::async, [&] { return control.DoNow(); });
  Drive(*clock, [&] { return probes.load(); }, [&] { return result.wait_for(0s) == std::future_status::ready; });
  EXPECT_TRUE(result.get());
  EXPECT_EQ(KyoshinOffsetMs.load(), 3200);
  // 12:00:10 appeared at 13.2 s; 12:00:11, polled every 10 ms from 14.1 s, at 14.2 s; 12:00:12,
  // polled every 2 ms from 15.19 s, at 15.2 s.
  EXPECT_EQ(clock->NowJst(), TDateTime::Encode(2024, 5, 1, 12, 0, 15, 200));
  // Both ends of a polling stretch count: 14.10 to 14.20 s in steps of 10 ms is 11 probes, and
  // 15.190 to 15.200 s in steps of 2 ms is 6.
  EXPECT_EQ(probes.load(), 5 + 3 + 27 + 11 + 6) << "coarse, fine, polls and the two narrowing steps";
}

TEST(TimeControl, TheNarrowingStepsPinTheDelayWithinTwoMilliseconds) {
  struct Case {
    const char* name;
    int64_t delayMs;
    int changeAfterS;     // seconds after the one polled every 100 ms that have another delay
    int64_t laterDelayMs;
    int64_t measuredMs;
  };
  // Traced for 3237: the 100 ms polls see the first image at 13.3 s (3300). The next is polled
  // from 14.2 s, one second later less one step, and seen at 14.24 (3240); the third from 15.23 s,
  // seen at 15.238 (3238). A step counts only if its image appears during its own polling: with
  // 3100 the next image is out at 14.1 s, before the first poll, and with 3500 it comes at 14.5 s,
  // too late, so 3300 stands.
  const Case cases[] = {
      {"between two polls", 3237, 1, 3237, 3238},
      {"just after a poll", 3201, 1, 3201, 3202},
      {"just before a poll", 3299, 1, 3299, 3300},
      {"the next image already there: the 100 ms measure stands", 3237, 1, 3100, 3300},
      {"the next image late beyond the step: the 100 ms measure stands", 3237, 1, 3500, 3300},
      {"the one after already there: the 10 ms measure stands", 3237, 2, 3100, 3240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOffsetGuard offsets;
    TimeOffsetMs = 0;
    TScopedFakeClock clock(Start);
    TSiteModel site;
    site.delayMs = c.delayMs;
    site.changeAt = Start + std::chrono::seconds(c.changeAfterS);
    site.laterDelayMs = c.laterDelayMs;
    std::atomic<int> probes{0};
    TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
    auto result = std::async(std::launch::async, [&] { return control.DoNow(); });
    Drive(*clock, [&] { return probes.load(); }, [&] { return result.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(result.get());
    EXPECT_EQ(KyoshinOffsetMs.load(), c.measuredMs);
  }
}

TEST(TimeControl, MeasurementsThatSayNothingLeaveKyoshinOffsetAlone) {
  struct Case {
    const char* name;
    std::vector<P::TResult> script;
  };
  const P::TResult E = P::prExists, M = P::prMissing, F = P::prFailed;
  // Long enough for the search to give up before the script ends; after that TScriptProbe answers
  // prMissing, which would be another case.
  const std::vector<P::TResult> allExist(40, E);
  // The scripts follow the order of the worked example: five coarse answers ending in M, three
  // fine ones ending in M, then the polls. An image present at the first poll gives no moment of
  // appearance, so it cannot be timed. The E after F in the polling case would complete a
  // measurement if a failed probe were taken for a missing image.
  const Case cases[] = {
      {"no missing image within 16 s", allExist},
      {"the image exists at the first poll", {E, E, E, E, M, E, E, M, E}},
      {"the fine search finds nothing missing", {E, E, E, E, M, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E}},
      {"a probe fails in the coarse search", {E, E, F}},
      {"a probe fails while polling", {E, E, E, E, M, E, E, M, M, M, F, E}},
      // The site never publishes the awaited image: 101 polls, then give up. Taking stamp - t
      // here would make every later request about 10 s late.
      {"the poll times out", {E, E, E, E, M, E, E, M}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOffsetGuard offsets;
    KyoshinOffsetMs = 1234;
    TScopedFakeClock clock(Start);
    std::atomic<int> probes{0};
    TTimeControl control([&] { return std::make_unique<TScriptProbe>(c.script, probes); });
    auto result = std::async(std::launch::async, [&] { return control.DoNow(); });
    Drive(*clock, [&] { return probes.load(); }, [&] { return result.wait_for(0s) == std::future_status::ready; });
    EXPECT_FALSE(result.get());
    EXPECT_EQ(KyoshinOffsetMs.load(), 1234);
  }
}

TEST(TimeControl, TheThreadMeasuresAfterEachNtpExchangeAndFallsBackToFourSeconds) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  KyoshinOffsetMs = 1234;
  TLogCapture log;
  TScopedFakeClock clock(Start);
  TSiteModel site;
  std::atomic<int> probes{0};
  TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
  control.Start();
  // Start itself replaces the 1234 set above, before any measurement has run.
  EXPECT_EQ(KyoshinOffsetMs.load(), 4000) << "4 s until measured";

  control.NtpSynced();
  Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 1; });
  ASSERT_EQ(control.MeasurementCount(), 1);
  EXPECT_EQ(KyoshinOffsetMs.load(), 3200);

  // Nothing happens while disabled, however often NTP succeeds.
  control.SetEnabled(false);
  control.NtpSynced();
  control.ForceNow();
  // The site stops publishing; enabling again runs the pending request, which times out.
  site.lastImage = CorrectedNow().TruncSecond() - 20s;
  const int before = probes.load();
  EXPECT_EQ(control.MeasurementCount(), 1);
  EXPECT_EQ(probes.load(), before);
  control.SetEnabled(true);
  Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 2; });
  ASSERT_EQ(control.MeasurementCount(), 2);
  EXPECT_EQ(KyoshinOffsetMs.load(), 4000);

  // A zero time lifts the limit again. The third measurement shows that a fallback does not stop
  // later ones from succeeding.
  site.lastImage = TDateTime();
  site.delayMs = 2100;
  control.ForceNow();
  Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 3; });
  EXPECT_EQ(KyoshinOffsetMs.load(), 2100);
  // The measurement that timed out has left no line in the log, unlike one that ends in an
  // exception.
  EXPECT_EQ(log.TakeLines(), QStringList{"TTimeControl|start thread"});
}

// An NTP server 5 s ahead or behind steps the corrected clock; the site keeps its own time. Until
// the delay is measured again a follower adds the step; the measurement finds the delay on the new
// clock (longer, or below zero), and so does the follower then. When the site is gone, the
// fallback comes, even if it is the value measured before the step.
TEST(TimeControl, TheDelayIsMeasuredAgainOnAClockThatStepped) {
  const struct {
    const char* what;
    int64_t delayMs;        // before the step
    int64_t serverAheadMs;
    bool siteGone;
    int64_t measuredMs;     // after it
  } cases[] = {
      {"server 5 s ahead", 1500, 5000, false, 6500},
      {"server 5 s behind", 1500, -5000, false, -3500},
      {"the site gone: the fallback, as measured before", 4000, 5000, true, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOffsetGuard offsets;
    TimeOffsetMs = 0;
    TScopedFakeClock clock(Start);
    TSiteModel site;
    site.delayMs = c.delayMs;
    std::atomic<int> probes{0};
    TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
    control.Start();
    control.ForceNow();
    Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 1; });
    ASSERT_EQ(KyoshinOffsetMs.load(), c.delayMs);
    // Made while the offset and the clock still agree, so that the step below is a change it has
    // to follow.
    TKyoshinOffsetFollower follower;
    EXPECT_EQ(follower.Offset().count(), c.delayMs);

    // The corrected clock is the clock minus TimeOffsetMs, so a server 5 s ahead means -5000.
    TimeOffsetMs = -c.serverAheadMs;
    // Images still come out at the same real moments, but the corrected clock reads differently
    // then: 1500 becomes 6500 when it jumps ahead, and -3500 when it falls back, an image then
    // appearing before its own second.
    site.delayMs = c.delayMs + c.serverAheadMs;  // the same site on the stepped clock
    if (c.siteGone) site.lastImage = CorrectedNow().TruncSecond() - 20s;
    EXPECT_EQ(follower.Offset().count(), c.delayMs + c.serverAheadMs) << "before the measurement";
    control.NtpSynced();
    Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 2; });
    ASSERT_EQ(control.MeasurementCount(), 2);
    EXPECT_EQ(KyoshinOffsetMs.load(), c.measuredMs);
    // In the last case KyoshinOffsetMs is 4000 before and after, yet the follower has to go from
    // 9000 back to 4000, so comparing the stored value alone would not tell it of the new
    // measurement.
    EXPECT_EQ(follower.Offset().count(), c.measuredMs) << "after it";
  }
}

// A probe that fails with an exception part-way.
class TThrowingProbe final : public TImageProbe {
 public:
  explicit TThrowingProbe(std::atomic<int>& probes) : FProbes(probes) {}
  TResult Probe(TDateTime) override {
    // Only the third probe throws, counted over all probes that share the counter.
    if (++FProbes == 3) throw std::runtime_error("probe broke");
    return prExists;
  }

 private:
  std::atomic<int>& FProbes;
};

TEST(TimeControl, AnExceptionIsLoggedAndTheThreadGoesOn) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  TLogCapture log;
  TScopedFakeClock clock(Start);
  TSiteModel site;
  std::atomic<int> probes{0};
  std::atomic<bool> broken{true};
  TTimeControl control([&]() -> std::unique_ptr<TImageProbe> {
    if (broken) return std::make_unique<TThrowingProbe>(probes);
    return std::make_unique<TModelProbe>(site, probes);
  });
  control.Start();
  // Set after Start, which writes 4000 itself; otherwise the check below could not tell that the
  // failed measurement wrote it.
  KyoshinOffsetMs = 1234;
  control.ForceNow();
  Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 1; });
  ASSERT_EQ(control.MeasurementCount(), 1);
  EXPECT_EQ(KyoshinOffsetMs.load(), 4000) << "a broken measurement is a failed one";
  broken = false;
  control.NtpSynced();
  Drive(*clock, [&] { return probes.load(); }, [&] { return control.MeasurementCount() == 2; });
  ASSERT_EQ(control.MeasurementCount(), 2);
  EXPECT_EQ(KyoshinOffsetMs.load(), 3200);
  // A single start line shows that the same thread outlived the exception and made the second
  // measurement.
  EXPECT_EQ(log.TakeLines(), (QStringList{"TTimeControl|start thread", "TTimeControl.DoNow|probe broke"}));
}

TEST(TimeControl, StopsAtOnceInTheMiddleOfAMeasurement) {
  TOffsetGuard offsets;
  TScopedFakeClock clock(Start);
  TSiteModel site;
  std::atomic<int> probes{0};
  const auto before = std::chrono::steady_clock::now();
  {
    TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
    control.Start();
    control.ForceNow();
    // Nothing advances the clock in this test, so the pause cannot run out; the destructor at the
    // end of the block has to wake the thread.
    ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; })) << "parked in a 100 ms pause";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  for (int i = 0; i < 100; ++i) {
    TTimeControl control([&] { return std::make_unique<TModelProbe>(site, probes); });
    control.Start();
    // Every other round also asks for a measurement, so the stop meets both an idle thread and one
    // that has work.
    if (i % 2) control.ForceNow();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

TEST(TimeControl, ProbeAddressesComeFromTheImageTemplate) {
  const QString base = TimeControlBaseUrl(
      "(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif", "http://site.test/");
  EXPECT_EQ(base, "http://site.test/data/map_img/RealTimeImg/acmap_s/(date)/(datetime).acmap_s.gif");
  // The base keeps (date) and (datetime) open for each probe to fill. The single-digit month, day,
  // hour, minute and second show that they are padded with zeros.
  EXPECT_EQ(ProbeUrl(base, TDateTime::Encode(2024, 5, 1, 9, 5, 7)),
            "http://site.test/data/map_img/RealTimeImg/acmap_s/20240501/20240501090507.acmap_s.gif");
}

TEST(TimeControl, MeasuresTheLoopbackMonitorSiteOverHttp) {
  TOffsetGuard offsets;
  TimeOffsetMs = 0;
  TScopedFakeClock clock(Start);
  TLoopbackServer server;
  TSiteModel site;
  site.delayMs = 2700;
  const QRegularExpression path("^/data/map_img/RealTimeImg/acmap_s/(\\d{8})/(\\d{14})\\.acmap_s\\.gif$");
  std::atomic<int> badPaths{0};
  server.SetHandler([&](const TLoopbackRequest& request) {
    const auto m = path.match(QString::fromLatin1(request.Path));
    // The date folder must agree with the first eight digits of the file name.
    if (!m.hasMatch() || m.captured(2).left(8) != m.captured(1)) {
      // Counted for the test's thread to check, as this runs on a connection thread.
      ++badPaths;
      return TLoopbackResponse::WithStatus(400);
    }
    const QString s = m.captured(2);
    const TDateTime second = TDateTime::Encode(s.mid(0, 4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(),
                                               s.mid(8, 2).toInt(), s.mid(10, 2).toInt(), s.mid(12, 2).toInt());
    // A missing image is a 404 page, shorter than any image.
    return site.Exists(second) ? TLoopbackResponse::Ok(QByteArray(3000, 'G'), "image/gif")
                               : TLoopbackResponse::WithStatus(404, "Not Found");
  });
  const QString base = TimeControlBaseUrl(
      "(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif", server.Url("/"));
  TTimeControl control(base, [] { return TTimeControlConfig{"Soriva test", 1000}; });
  control.Start();
  control.ForceNow();
  Drive(*clock, [&] { return server.RequestCount(); }, [&] { return control.MeasurementCount() == 1; });
  ASSERT_EQ(control.MeasurementCount(), 1);
  EXPECT_EQ(KyoshinOffsetMs.load(), 2700);
  EXPECT_EQ(badPaths.load(), 0);
  const auto requests = server.Requests();
  // The delay is 500 ms shorter than in the worked example, which saves five of the 100 ms polls:
  // 22 instead of 27.
  ASSERT_EQ(requests.size(), 5u + 3u + 22u + 11u + 6u) << "coarse, fine, polls and the two narrowing steps";
  EXPECT_EQ(requests.front().Header("Pragma"), "no-cache");
  EXPECT_EQ(requests.front().Header("User-Agent"), "Soriva test");
}

TEST(TimeControl, AnUnreachableSiteGivesFourSecondsQuickly) {
  TOffsetGuard offsets;
  TScopedFakeClock clock(Start);
  int port;
  {
    // Takes a free port and gives it up at the end of the block, so that connections to it are
    // refused.
    TLoopbackServer gone;
    port = gone.Port();
  }
  KyoshinOffsetMs = 1234;
  TTimeControl control(QStringLiteral("http://127.0.0.1:%1/(date)/(datetime).gif").arg(port),
                       [] { return TTimeControlConfig{"Soriva test", 1000}; });
  // Runs on the test's own thread without Drive, so it must give up before any wait on the fake
  // clock, or it would never return.
  EXPECT_FALSE(control.DoNow()) << "a refused connection is no measurement";
  EXPECT_EQ(KyoshinOffsetMs.load(), 1234);
}
