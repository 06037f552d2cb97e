#pragma once
// The one clock through which all code reads time. Tests replace it with TFakeClock and move
// time by hand; the program uses the system clock in Japan time whatever the machine's zone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "common/date_time.h"
#include "common/stop_signal.h"

class TClock {
 public:
  virtual ~TClock() = default;
  // Japan Standard Time (UTC+9) by the machine's clock, not corrected.
  virtual TDateTime NowJst() const = 0;
  // Milliseconds of a monotonic clock, for intervals and deadlines.
  virtual int64_t MonotonicMs() const = 0;
  // Waits until MonotonicMs() reaches deadline or the signal is stopped; false when stopped.
  // Forever waits for the signal only.
  virtual bool WaitUntil(TStopSignal& stop, int64_t deadlineMs) = 0;
  static constexpr int64_t Forever = INT64_MAX;
  bool WaitFor(TStopSignal& stop, std::chrono::milliseconds d) { return WaitUntil(stop, MonotonicMs() + d.count()); }
};

class TSystemClock final : public TClock {
 public:
  TDateTime NowJst() const override;
  int64_t MonotonicMs() const override;
  bool WaitUntil(TStopSignal& stop, int64_t deadlineMs) override;
};

// Time stands still until a test sets or advances it; waits wake when it passes their deadline.
class TFakeClock final : public TClock {
 public:
  explicit TFakeClock(TDateTime start = TDateTime::Encode(2020, 1, 1, 12, 0, 0)) : FNow(start.Ms()) {}
  // Sends every thread still waiting on this clock back to look at the clock now installed.
  ~TFakeClock() override;
  TDateTime NowJst() const override { return TDateTime::FromMs(FNow.load()); }
  int64_t MonotonicMs() const override { return FMono.load(); }
  bool WaitUntil(TStopSignal& stop, int64_t deadlineMs) override;

  void Advance(std::chrono::milliseconds d);
  // Moves the wall clock only (as a clock step would); the monotonic clock keeps its pace.
  void SetNow(TDateTime t) { FNow = t.Ms(); }
  // Number of threads inside WaitUntil, so a test can wait until a worker is parked.
  int Waiters() const;
  // The earliest deadline of those threads, or -1 when none waits for one (Forever is none).
  int64_t NextDeadlineMs() const;

 private:
  std::atomic<int64_t> FNow;
  std::atomic<int64_t> FMono{1'000'000};
  mutable std::mutex FMutex;
  std::multiset<std::pair<int64_t, TStopSignal*>> FWaiting;  // deadline, signal
  std::atomic<bool> FReleased{false};
  std::condition_variable FDrained;
};

TClock& Clock();
// Installs a clock for the whole process (nullptr restores the system clock). Tests only.
void SetClock(TClock* clock);

// Installs a fake clock for the life of a scope.
class TScopedFakeClock {
 public:
  explicit TScopedFakeClock(TDateTime start = TDateTime::Encode(2020, 1, 1, 12, 0, 0)) : FClock(start) {
    SetClock(&FClock);
  }
  ~TScopedFakeClock() { SetClock(nullptr); }
  TFakeClock* operator->() { return &FClock; }
  TFakeClock& operator*() { return FClock; }

 private:
  TFakeClock FClock;
};
