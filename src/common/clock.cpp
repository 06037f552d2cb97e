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
  const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadlineMs));
  std::unique_lock lock(stop.mutex_);
  return !stop.cv_.wait_until(lock, deadline, [&] { return stop.stopped_; });
}

bool TFakeClock::WaitUntil(TStopSignal& stop, int64_t deadlineMs) {
  {
    std::lock_guard lock(mutex_);
    waiting_.emplace(deadlineMs, &stop);
  }
  bool stopped;
  {
    std::unique_lock lock(stop.mutex_);
    stop.cv_.wait(lock, [&] { return stop.stopped_ || mono_.load() >= deadlineMs; });
    stopped = stop.stopped_;
  }
  std::lock_guard lock(mutex_);
  waiting_.erase(waiting_.find({deadlineMs, &stop}));
  return !stopped;
}

void TFakeClock::Advance(std::chrono::milliseconds d) {
  now_ += d.count();
  mono_ += d.count();
  std::lock_guard lock(mutex_);
  for (const auto& [deadline, s] : waiting_) {
    // Taking the waiter's lock orders this wake after its deadline check.
    { std::lock_guard waiterLock(s->mutex_); }
    s->cv_.notify_all();
  }
}

int TFakeClock::Waiters() const {
  std::lock_guard lock(mutex_);
  return int(waiting_.size());
}

int64_t TFakeClock::NextDeadlineMs() const {
  std::lock_guard lock(mutex_);
  return waiting_.empty() ? -1 : waiting_.begin()->first;
}
