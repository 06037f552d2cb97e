/*
 * Holds the process-wide clock pointer and the waiting logic of the real and the fake clock. Both
 * wait on the stop signal's own condition variable, so a stop wakes them directly. The fake clock
 * also lists its waiters, so that moving time or destroying the clock can wake each of them.
 */
#include "common/clock.h"

namespace {
TSystemClock systemClock;
std::atomic<TClock*> currentClock{&systemClock};
}  // namespace

TClock& Clock() { return *currentClock.load(std::memory_order_acquire); }
void SetClock(TClock* clock) { currentClock.store(clock ? clock : &systemClock, std::memory_order_release); }

TDateTime TSystemClock::NowJst() const {
  using namespace std::chrono;
  constexpr int64_t jstOffsetMs = 9 * 3600 * 1000;
  constexpr int64_t unixEpochInDays = 25569;  // 1970-01-01 as a day count from 1899-12-30
  const int64_t unixMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return TDateTime::FromMs(unixMs + jstOffsetMs + unixEpochInDays * TDateTime::MsPerDay);
}

int64_t TSystemClock::MonotonicMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TSystemClock::WaitUntil(TStopSignal& stop, int64_t deadlineMs) {
  std::unique_lock lock(stop.FMutex);
  // A deadline beyond a year is no deadline (and would overflow the clock's nanoseconds).
  constexpr int64_t yearMs = 366LL * 24 * 3600 * 1000;
  if (deadlineMs - MonotonicMs() > yearMs) {
    stop.FCv.wait(lock, [&] { return stop.FStopped; });
    return false;
  }
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
  // wait_until returns the predicate's last value, so reaching the deadline unstopped gives true.
  return !stop.FCv.wait_until(lock, deadline, [&] { return stop.FStopped; });
}

bool TFakeClock::WaitUntil(TStopSignal& stop, int64_t deadlineMs) {
  {
    std::lock_guard lock(FMutex);
    // Listed before the time is checked: Advance moves the time before it reads the list, so a
    // waiter it misses sees the new time itself.
    FWaiting.emplace(deadlineMs, &stop);
  }
  bool stopped;
  {
    std::unique_lock lock(stop.FMutex);
    stop.FCv.wait(lock, [&] { return stop.FStopped || FReleased.load() || FMono.load() >= deadlineMs; });
    stopped = stop.FStopped;
  }
  std::lock_guard lock(FMutex);
  // Erases through an iterator to remove one entry; erasing by value would also drop another
  // thread's equal deadline and signal.
  FWaiting.erase(FWaiting.find({deadlineMs, &stop}));
  if (FWaiting.empty()) FDrained.notify_all();
  return !stopped;
}

TFakeClock::~TFakeClock() {
  // Set before the list is walked, so a thread that registers later does not go to sleep.
  FReleased = true;
  std::unique_lock lock(FMutex);
  for (const auto& [deadline, s] : FWaiting) {
    { std::lock_guard waiterLock(s->FMutex); }
    s->FCv.notify_all();
  }
  // The wait releases FMutex, which the woken threads need to remove their entries; the members
  // must outlive those threads.
  FDrained.wait(lock, [this] { return FWaiting.empty(); });
}

void TFakeClock::Advance(std::chrono::milliseconds d) {
  FNow += d.count();
  FMono += d.count();
  std::lock_guard lock(FMutex);
  for (const auto& [deadline, s] : FWaiting) {
    // Taking the waiter's lock orders this wake after its deadline check.
    { std::lock_guard waiterLock(s->FMutex); }
    s->FCv.notify_all();
  }
}

int TFakeClock::Waiters() const {
  std::lock_guard lock(FMutex);
  return int(FWaiting.size());
}

int64_t TFakeClock::NextDeadlineMs() const {
  std::lock_guard lock(FMutex);
  return FWaiting.empty() || FWaiting.begin()->first == Forever ? -1 : FWaiting.begin()->first;
}
