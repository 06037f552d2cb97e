/*
 * Checks the date value type and the clocks behind it. TDateTime is tested as a plain value:
 * encoding, decoding, the day-count form and truncation. The clock tests then use either the real
 * clock or a fake one whose time moves when the test advances it, so long waits can be tested in
 * moments. TimeOffsetMs is a global that CorrectedNow() reads, so a test that changes it sets it
 * back to 0.
 */
#include <gtest/gtest.h>

#include <future>

#include "common/clock.h"
#include "common/globals.h"

using namespace std::chrono_literals;

TEST(TDateTime, EncodeDecodeAndDayForm) {
  const TDateTime t = TDateTime::Encode(2020, 1, 14, 18, 14, 56, 250);
  const auto p = t.Decode();
  EXPECT_EQ(p.year, 2020);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 14);
  EXPECT_EQ(p.hour, 18);
  EXPECT_EQ(p.minute, 14);
  EXPECT_EQ(p.second, 56);
  EXPECT_EQ(p.ms, 250);
  // 2020-01-14 is day 43844 of the day-count form.
  EXPECT_NEAR(t.Days(), 43844 + (18 * 3600 + 14 * 60 + 56.25) / 86400.0, 1e-9);
  // The day form is a double, yet the round trip has to restore the exact value, milliseconds
  // included.
  EXPECT_EQ(TDateTime::FromDays(t.Days()), t);
  EXPECT_EQ(t.ToString("yyyyMMddhhmmss"), "20200114181456");
  EXPECT_EQ(t.TruncSecond(), TDateTime::Encode(2020, 1, 14, 18, 14, 56));
  EXPECT_TRUE(TDateTime().IsZero());
}

// Parts are not carried over: 30 February does not become 2 March but gives the zero value. 29
// February 2020 passes because 2020 is a leap year.
TEST(TDateTime, ImpossiblePartsGiveZero) {
  EXPECT_TRUE(TDateTime::Encode(2020, 13, 1).IsZero());
  EXPECT_TRUE(TDateTime::Encode(2021, 2, 30).IsZero());
  EXPECT_TRUE(TDateTime::Encode(2020, 1, 1, 24, 0, 0).IsZero());
  EXPECT_FALSE(TDateTime::Encode(2020, 2, 29).IsZero());
}

TEST(TDateTime, TruncationBeforeTheBaseDay) {
  const TDateTime t = TDateTime::FromMs(-1500);
  // Truncation goes to the earlier second, not towards zero: -1500 ms becomes -2000, not -1000.
  // The base day is 1899-12-30, so 1.5 s before it is still the 29th.
  EXPECT_EQ(t.TruncSecond().Ms(), -2000);
  EXPECT_EQ(t.Decode().year, 1899);
  EXPECT_EQ(t.Decode().day, 29);
}

TEST(Clock, SystemClockIsJapanTime) {
  const QDateTime utc = QDateTime::currentDateTimeUtc();
  const TDateTime jst = Clock().NowJst();
  // The two clock readings are taken one after the other, so up to two seconds of difference is
  // allowed.
  const auto diff = jst - TDateTime::FromQDateTime(utc.addSecs(9 * 3600));
  EXPECT_LT(std::abs(diff.count()), 2000);
}

TEST(Clock, CorrectedNowSubtractsTheOffset) {
  TScopedFakeClock clock(TDateTime::Encode(2024, 1, 1, 0, 0, 10));
  // A positive offset means that the machine runs ahead: 10 s minus 1.5 s gives 8.5 s. The
  // negative one below adds half a second.
  TimeOffsetMs = 1500;
  EXPECT_EQ(CorrectedNow(), TDateTime::Encode(2024, 1, 1, 0, 0, 8, 500));
  TimeOffsetMs = -500;
  EXPECT_EQ(CorrectedNow(), TDateTime::Encode(2024, 1, 1, 0, 0, 10, 500));
  TimeOffsetMs = 0;
}

TEST(Clock, FakeClockWakesWaitersAtTheirDeadline) {
  TScopedFakeClock clock;
  TStopSignal stop;
  const int64_t deadline = clock->MonotonicMs() + 1000;
  auto woke = std::async(std::launch::async, [&] { return Clock().WaitUntil(stop, deadline); });
  while (clock->Waiters() == 0) std::this_thread::yield();
  clock->Advance(999ms);
  // These 50 ms are real time, a chance for a waiter that wakes 1 ms too early to show itself.
  EXPECT_EQ(woke.wait_for(50ms), std::future_status::timeout);
  clock->Advance(1ms);
  EXPECT_TRUE(woke.get());
}

TEST(Clock, StopEndsAWaitAtOnce) {
  // The null entry stands for a fresh fake clock, so the same steps run on the installed clock and
  // on a fake one.
  for (TClock* c : std::initializer_list<TClock*>{&Clock(), nullptr}) {
    TFakeClock fake;
    TClock& clock = c ? *c : fake;
    TStopSignal stop;
    auto woke = std::async(std::launch::async, [&] { return clock.WaitFor(stop, 1h); });
    // The stop may come before or after the other thread starts to wait; the result must be false
    // in both orders.
    stop.Stop();
    EXPECT_FALSE(woke.get());
    EXPECT_FALSE(clock.WaitFor(stop, 1h)) << "a stopped signal does not wait";
  }
}
