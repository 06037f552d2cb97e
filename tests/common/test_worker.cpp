/*
 * Checks how a worker thread waits, wakes, fails and stops. A test starts a body on the worker,
 * waits until the fake clock counts a parked waiter, and then triggers an event or moves the
 * clock. Results come back through promises or atomics. The order matters: time advanced before
 * the worker is parked would pass before its deadline is set. TimeOffsetMs and AppClosing are
 * globals and are put back after use.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "common/clock.h"
#include "common/globals.h"
#include "common/worker.h"
#include "support/eventually.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {
// One row of the wake table: how the worker waits, what happens to it meanwhile, and the reason
// Wait has to report.
struct TWakeCase {
  const char* what;
  // The wait, made on the worker's thread.
  std::function<TDeadline()> deadline;
  // The events that may end the wait. A deadline still ends it when they are limited to woSwitch
  // or woWork, as the last two rows show.
  int wakeOn;
  // What the test does once the worker is parked.
  std::function<void(TWorker&, TFakeClock&, THandOverList<int>&)> trigger;
  TWake expected;
};

// Counts elapsed time on the monotonic clock, so a change of TimeOffsetMs does not move it.
TDeadline InFiveSeconds() { return TDeadline::After(5s); }
// Aims at a time of day on the corrected clock. It is worked out when the wait begins, and a later
// correction changes how far away it is.
TDeadline FiveSecondsOfCorrectedTime() { return TDeadline::Corrected(CorrectedNow() + 5s); }
}  // namespace

TEST(Worker, AWaitSaysWhyItWoke) {
  const TWakeCase cases[] = {
      {"stop", TDeadline::Never, woAny, [](TWorker& w, TFakeClock&, auto&) { w.RequestStop(); }, TWake::Stop},
      {"switch", TDeadline::Never, woAny, [](TWorker& w, TFakeClock&, auto&) { w.NotifySwitch(); }, TWake::Switch},
      {"work", TDeadline::Never, woAny, [](TWorker& w, TFakeClock&, auto&) { w.Notify(); }, TWake::Work},
      {"an item on a watched list", TDeadline::Never, woWork,
       [](TWorker&, TFakeClock&, THandOverList<int>& list) { list.Push(std::make_unique<int>(1)); }, TWake::Work},
      {"monotonic deadline", InFiveSeconds, woAny, [](TWorker&, TFakeClock& c, auto&) { c.Advance(5s); },
       TWake::Deadline},
      {"a correction does not move a monotonic deadline", InFiveSeconds, woAny,
       [](TWorker&, TFakeClock& c, auto&) {
         // Two minutes of correction are announced, yet the wait must run its five elapsed seconds
         // and end as Deadline.
         TimeOffsetMs = 120'000;
         AnnounceClockCorrection();
         c.Advance(5s);
       },
       TWake::Deadline},
      {"corrected deadline", FiveSecondsOfCorrectedTime, woAny,
       [](TWorker&, TFakeClock& c, auto&) {
         // Time passes without a jump here, in five steps of a second, so the target is reached
         // normally and the reason is Deadline rather than Corrected.
         for (int i = 0; i < 5; ++i) c.Advance(1s);
       },
       TWake::Deadline},
      {"TimeOffset corrected, announced", FiveSecondsOfCorrectedTime, woAny,
       [](TWorker&, TFakeClock&, auto&) {
         TimeOffsetMs = 120'000;  // the PC was two minutes fast
         AnnounceClockCorrection();
       },
       TWake::Corrected},
      {"machine clock stepped back", FiveSecondsOfCorrectedTime, woAny,
       [](TWorker&, TFakeClock& c, auto&) {
         // The machine clock jumps without an announcement. One more second of elapsed time is
         // enough for the worker to notice, long before the target.
         c.SetNow(c.NowJst() - 120s);
         c.Advance(1s);
       },
       TWake::Corrected},
      {"machine clock stepped ahead past the target", FiveSecondsOfCorrectedTime, woAny,
       [](TWorker&, TFakeClock& c, auto&) {
         // The jump of 600 s passes the target five seconds away, but the reason is still
         // Corrected: the time was not waited for, so the caller has to look at the clock again.
         c.SetNow(c.NowJst() + 600s);
         c.Advance(1s);
       },
       TWake::Corrected},
      {"work does not end a wait that ignores it", InFiveSeconds, woSwitch,
       [](TWorker& w, TFakeClock& c, auto&) {
         // The event is ignored by this wait, so the clock has to reach the deadline to end it.
         w.Notify();
         c.Advance(5s);
       },
       TWake::Deadline},
      {"a switch does not end a wait that ignores it", InFiveSeconds, woWork,
       [](TWorker& w, TFakeClock& c, auto&) {
         w.NotifySwitch();
         c.Advance(5s);
       },
       TWake::Deadline},
  };
  for (const TWakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TScopedFakeClock clock;
    // Declared before the worker, so it is destroyed after it and the worker never watches a list
    // that is gone.
    THandOverList<int> list;
    TWorker worker(QStringLiteral("TestWorker"));
    worker.Watch(list);
    std::promise<TWake> woke;
    worker.Start([&] { woke.set_value(worker.Wait(c.deadline(), c.wakeOn)); });
    ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
    c.trigger(worker, *clock, list);
    std::future<TWake> result = woke.get_future();
    // This limit is real time: a wake-up that gets lost fails the test instead of hanging it.
    ASSERT_EQ(result.wait_for(30s), std::future_status::ready);
    EXPECT_STREQ(WakeName(result.get()), WakeName(c.expected));
    TimeOffsetMs = 0;
  }
}

TEST(Worker, PendingEventsEndTheNextWaitAtOnceAndAreTakenOnce) {
  TScopedFakeClock clock;
  TWorker worker(QStringLiteral("TestWorker"));
  worker.Notify();
  worker.NotifySwitch();
  // No thread needed: nothing has to wait.
  EXPECT_EQ(worker.Wait(TDeadline::Never(), woWork), TWake::Work);
  EXPECT_EQ(worker.Wait(TDeadline::Never()), TWake::Switch);
  // The deadline is the current moment, so with nothing pending the call returns at once instead
  // of blocking the test thread.
  EXPECT_EQ(worker.Wait(TDeadline::Monotonic(clock->MonotonicMs())), TWake::Deadline) << "both were taken";
}

TEST(Worker, SleepEndsOnlyOnAStopAndLeavesEventsPending) {
  TScopedFakeClock clock;
  TWorker worker(QStringLiteral("TestWorker"));
  std::promise<bool> slept;
  worker.Start([&] { slept.set_value(worker.Sleep(200ms)); });
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  worker.Notify();
  worker.NotifySwitch();
  clock->Advance(200ms);
  EXPECT_TRUE(slept.get_future().get());
  // Both events came during the sleep and are still there. The switch is reported first although
  // Notify() was called before NotifySwitch().
  EXPECT_EQ(worker.Wait(TDeadline::Never()), TWake::Switch);
  EXPECT_EQ(worker.Wait(TDeadline::Never()), TWake::Work);
}

TEST(Worker, ACycleThatThrowsIsLoggedAndTheLoopGoesOn) {
  TLogCapture log;
  TScopedFakeClock clock;
  TWorker worker(QStringLiteral("TestWorker"));
  std::atomic<int> cycles{0};
  worker.Start([&] {
    // Cycle runs the body once and says whether to go on. It catches what the body throws, logs it
    // under the worker's name, counts it in Failures() and pauses before the next round.
    while (worker.Cycle([&] {
      if (++cycles == 1) throw std::runtime_error("settings gone");
      worker.Wait(TDeadline::Never(), woWork);
    })) {
    }
  });
  // The single waiter at this point is the pause after the fault, not the Wait in the body, which
  // the first cycle never reached.
  ASSERT_TRUE(Eventually([&] { return worker.Failures() == 1 && clock->Waiters() == 1; }));
  EXPECT_EQ(log.TakeLines(), QStringList{"TestWorker.Execute|settings gone"});
  EXPECT_EQ(clock->NextDeadlineMs() - clock->MonotonicMs(), TWorker::ErrorPause.count()) << "a pause after the fault";
  clock->Advance(TWorker::ErrorPause);
  ASSERT_TRUE(Eventually([&] { return cycles.load() == 2 && clock->Waiters() == 1; })) << "the next cycle runs";
  // The work event ends the Wait of the second cycle, so a third begins without another pause.
  worker.Notify();
  ASSERT_TRUE(Eventually([&] { return cycles.load() == 3; }));
  worker.Stop();
  EXPECT_EQ(worker.Failures(), 1);
}

TEST(Worker, TheThreadCarriesTheWorkersName) {
  // The name has 14 characters. Linux keeps at most 15 for a thread, so a longer name could not be
  // compared whole.
  TWorker worker(QStringLiteral("TKyoshinAccess"));
  std::promise<std::string> name;
  worker.Start([&] {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name.set_value(buffer);
  });
  EXPECT_EQ(name.get_future().get(), "TKyoshinAccess");
}

TEST(Worker, AppClosingStopsEveryWait) {
  TScopedFakeClock clock;
  TWorker worker(QStringLiteral("TestWorker"));
  std::promise<TWake> woke;
  worker.Start([&] { woke.set_value(worker.Wait(TDeadline::After(1h))); });
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  AppClosing = true;
  worker.Notify();  // whoever closes wakes the workers; the wait reports the stop, not the work
  // Getting the result before AppClosing is cleared makes sure that the worker saw the flag while
  // it was set.
  const TWake wake = woke.get_future().get();
  AppClosing = false;
  EXPECT_EQ(wake, TWake::Stop);
}

TEST(Worker, AStoppedWorkerNoLongerListensToItsLists) {
  THandOverList<int> list;
  {
    // No Stop() is called: leaving the block destroys the worker, which has to end the endless
    // wait and detach from the list.
    TWorker worker(QStringLiteral("TestWorker"));
    worker.Watch(list);
    worker.Start([&] { worker.Wait(TDeadline::Never()); });
  }
  list.Push(std::make_unique<int>(1));  // would call into the destroyed worker
  EXPECT_EQ(list.Count(), 1);
}

// A worker may still wait on a fake clock when its test ends: it goes back to the clock installed
// next instead of waiting on a clock that is gone.
TEST(Worker, AFakeClockThatGoesReleasesItsWaiters) {
  TStopSignal stop;
  std::promise<bool> returned;
  std::thread waiter;
  {
    TScopedFakeClock clock;
    const int64_t deadline = clock->MonotonicMs() + 60'000;
    waiter = std::thread([&stop, &returned, fake = &*clock, deadline] {
      returned.set_value(fake->WaitUntil(stop, deadline));
    });
    while (clock->Waiters() == 0) std::this_thread::yield();
  }
  auto result = returned.get_future();
  // Nobody stops the signal or advances the clock, so the end of the fake clock is what must
  // release the thread.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(result.get()) << "not a stop";
  waiter.join();
}

// The heartbeat: -1 while the thread waits; at work, the time since it last left a wait, which
// grows without bound in a thread that never comes back to a wait (a stuck worker).
TEST(Worker, TheHeartbeatTellsAWaitingWorkerFromOneStuckAtWork) {
  TScopedFakeClock clock;
  TWorker worker(QStringLiteral("BeatWorker"));
  std::atomic<bool> release{false};
  std::atomic<bool> working{false};
  // Looks the worker up by name among the beats of the running program, so this test uses a name
  // of its own. If there is no such entry, a default beat is returned.
  const auto beat = [&] {
    for (const TWorkerBeat& b : WorkerBeats())
      if (b.Name == "BeatWorker") return b;
    return TWorkerBeat{};
  };
  EXPECT_FALSE(beat().Running);
  worker.Start([&] {
    while (worker.Cycle([&] {
      // Another reason, such as a stop, leaves the body at once so that Cycle can end the loop.
      if (worker.Wait(TDeadline::Never(), woWork) != TWake::Work) return;
      working = true;
      while (!release) std::this_thread::sleep_for(1ms);  // stuck in a call that does not return
      working = false;
    })) {
    }
  });
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  EXPECT_TRUE(beat().Running);
  EXPECT_EQ(beat().BusyMs, -1) << "waiting";
  worker.Notify();
  ASSERT_TRUE(Eventually([&] { return working.load(); }));
  // The fake clock has not moved since the wait ended, so the busy time is exactly 0, however long
  // the thread took in real time.
  EXPECT_EQ(beat().BusyMs, 0);
  clock->Advance(90s);
  EXPECT_EQ(beat().BusyMs, 90'000) << "at work for 90 s";
  // The thread has to leave its loop before it can park again and react to Stop().
  release = true;
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() == 1; }));
  EXPECT_EQ(beat().BusyMs, -1) << "back in a wait";
  worker.Stop();
  EXPECT_FALSE(beat().Running);
}
