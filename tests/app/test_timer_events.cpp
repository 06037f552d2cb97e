/*
 * Drives TTimerEventService by hand on a fake clock, so no test has to wait. Each test adds
 * TTimerRec events, advances the clock and calls Tick, which runs the handlers of due events on
 * the calling thread. The tests fix what happens at the edges: when an event leaves the queue,
 * which of several due events goes first, and what a handler may do to the queue or the clock
 * meanwhile.
 */
#include <gtest/gtest.h>

#include "app/timer_events.h"
#include "common/clock.h"
#include "common/globals.h"

using namespace std::chrono_literals;

namespace {
// The bool& passed to the handler is its Done flag: setting it ends a repeating event, while a
// once event goes after one run whatever it holds.
std::unique_ptr<TTimerRec> Event(TTimerType type, int interval, std::function<void(bool&)> fn) {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = type;
  rec->Interval = interval;
  rec->OnNotify = std::move(fn);
  return rec;
}
}  // namespace

TEST(TimerEvents, OnceRunsOnceAndRepeatRunsUntilDone) {
  TScopedFakeClock clock;
  TTimerEventService s;
  int once = 0, repeat = 0;
  EXPECT_EQ(s.AddTimerEvent(Event(ttOnce, 100, [&](bool&) { ++once; })), 0);
  // Reads as done = (++repeat == 3), so the third of the five ticks removes the event and the last
  // two must not run it.
  EXPECT_EQ(s.AddTimerEvent(Event(ttRepeat, 100, [&](bool& done) { done = ++repeat == 3; })), 1);
  EXPECT_EQ(s.AddTimerEvent(nullptr), -1);
  EXPECT_TRUE(s.IsActive());
  s.Tick();
  EXPECT_EQ(once + repeat, 0) << "nothing is due yet";
  for (int i = 0; i < 5; ++i) {
    clock->Advance(100ms);
    s.Tick();
  }
  EXPECT_EQ(once, 1) << "a once event whose handler leaves Done false is still removed";
  EXPECT_EQ(repeat, 3) << "a repeating event ends when its handler sets Done";
  EXPECT_EQ(s.Count(), 0);
  EXPECT_FALSE(s.IsActive());
}

TEST(TimerEvents, DueTogetherTheLaterAddedRunsFirst) {
  TScopedFakeClock clock;
  TTimerEventService s;
  std::string order;
  s.AddTimerEvent(Event(ttOnce, 50, [&](bool&) { order += 'a'; }));
  s.AddTimerEvent(Event(ttOnce, 50, [&](bool&) { order += 'b'; }));
  clock->Advance(50ms);
  s.Tick();
  EXPECT_EQ(order, "ba");
}

TEST(TimerEvents, ResetAndDelete) {
  TScopedFakeClock clock;
  TTimerEventService s;
  int runs = 0;
  const int a = s.AddTimerEvent(Event(ttOnce, 1000, [&](bool&) { ++runs; }));
  const int b = s.AddTimerEvent(Event(ttOnce, 1000, [&](bool&) { ++runs; }));
  EXPECT_NE(a, b);
  clock->Advance(900ms);
  // The period restarts at 900 ms, so the event is now due at 1900 ms: the tick at 1800 ms finds
  // nothing, the one at 1900 ms runs it.
  s.ResetTimerEvent(a);
  s.DeleteTimerEvent(b);
  clock->Advance(900ms);
  s.Tick();
  EXPECT_EQ(runs, 0) << "the reset event starts its period again";
  clock->Advance(100ms);
  s.Tick();
  EXPECT_EQ(runs, 1);
  s.ResetTimerEvent(99);
  EXPECT_TRUE(s.IsActive()) << "reset with an unknown index still enables the timer";
}

TEST(TimerEvents, AThrowingHandlerDoesNotSilenceTheOthers) {
  TScopedFakeClock clock;
  TTimerEventService s;
  int later = 0;
  s.AddTimerEvent(Event(ttRepeat, 100, [&](bool&) { ++later; }));
  // Added last, so it runs first on every tick. If its exception ended the tick, the counting
  // handler would never be reached and later would stay 0.
  s.AddTimerEvent(Event(ttRepeat, 100, [](bool&) { throw std::runtime_error("unparsable page"); }));
  for (int i = 0; i < 3; ++i) {
    clock->Advance(100ms);
    s.Tick();
    EXPECT_TRUE(s.IsActive());
  }
  EXPECT_EQ(later, 3);
}

TEST(TimerEvents, HandlersMayAddAndDeleteEvents) {
  TScopedFakeClock clock;
  TTimerEventService s;
  int second = -1, runs = 0;
  s.AddTimerEvent(Event(ttOnce, 10, [&](bool&) {
    // The new event is added at 10 ms with a period of 10 ms, so it falls due at 20 ms, on the
    // second tick.
    second = s.AddTimerEvent(Event(ttOnce, 10, [&](bool&) { ++runs; }));
  }));
  const int self = s.AddTimerEvent(Event(ttRepeat, 10, [&](bool&) {}));
  // Runs before the event it deletes, which is due in the same tick. The loop inside Tick must
  // therefore survive losing an entry it has not yet reached.
  s.AddTimerEvent(Event(ttRepeat, 10, [&](bool&) { s.DeleteTimerEvent(self); }));
  clock->Advance(10ms);
  s.Tick();
  EXPECT_FALSE(s.Contains(self));
  EXPECT_TRUE(s.Contains(second));
  clock->Advance(10ms);
  s.Tick();
  EXPECT_EQ(runs, 1);
}

// A correction of the clock must neither delay an event (the PC was fast: the corrected clock
// goes back) nor fire it early (the PC was slow), whether TimeOffset or the machine clock moves.
TEST(TimerEvents, AClockStepNeitherDelaysNorHastensAnEvent) {
  struct Case {
    const char* what;
    int64_t offsetMs;  // TimeOffset after the correction
    std::chrono::milliseconds machineStep;
  };
  const Case cases[] = {{"TimeOffset +10 min", 600'000, 0ms},
                        {"TimeOffset -10 min", -600'000, 0ms},
                        {"machine clock back 10 min", 0, -600'000ms},
                        {"machine clock ahead 10 min", 0, 600'000ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScopedFakeClock clock;
    TTimerEventService s;
    int runs = 0;
    s.AddTimerEvent(Event(ttOnce, 30'000, [&](bool&) { ++runs; }));
    clock->Advance(10s);
    TimeOffsetMs = c.offsetMs;
    clock->SetNow(clock->NowJst() + c.machineStep);
    s.Tick();
    EXPECT_EQ(runs, 0) << "not early";
    // 10 s and 19.999 s make 29.999 s of real waiting, one millisecond short of the period,
    // whatever the step did to the displayed time.
    clock->Advance(19'999ms);
    s.Tick();
    EXPECT_EQ(runs, 0);
    clock->Advance(1ms);
    s.Tick();
    EXPECT_EQ(runs, 1) << "30 s after it was added";
    // TimeOffsetMs is global and outlives the fake clock, so the next case must find it at zero.
    TimeOffsetMs = 0;
  }
}
