#pragma once
// TWorker: the one shape of a worker thread. It has a name, a stop request, a wait that says
// why it woke, and a cycle that catches, logs and goes on. Its owner keeps one as a member,
// starts it with the thread's body and stops it first thing in its own destructor (Stop joins).
//
//   while (FWorker.Cycle([&] { ... one pass ...; FWorker.Wait(TDeadline::After(1s)); })) {}
//
// Every wait runs on the replaceable clock, so tests drive it with TFakeClock.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "common/date_time.h"
#include "common/handover.h"
#include "common/stop_signal.h"

// Why a wait ended.
enum class TWake : uint8_t {
  Stop,       // the worker is stopping (its own stop request or AppClosing)
  Switch,     // NotifySwitch: a switch of the owner changed
  Work,       // Notify, or an item reached a watched hand-over list
  Corrected,  // the corrected clock was stepped: a wall-clock target must be computed again
  Deadline,   // the deadline passed
};
const char* WakeName(TWake wake);

// The events that end a wait besides a stop and the deadline (they stay pending otherwise).
enum TWakeOn : uint8_t { woNothing = 0, woSwitch = 1, woWork = 2, woAny = woSwitch | woWork };

// When a wait ends by itself: never, at a time of the monotonic clock (intervals), or at a time of
// the corrected clock (wall-clock targets such as "the image second plus the offset").
class TDeadline {
 public:
  static TDeadline Never() { return TDeadline(kNever, TDateTime(), false); }
  static TDeadline Monotonic(int64_t ms) { return TDeadline(ms, TDateTime(), false); }
  static TDeadline After(std::chrono::milliseconds span);
  // A wait for it ends with Corrected when the corrected clock steps (TimeOffset or the machine
  // clock changed), since the target was computed by the old clock.
  static TDeadline Corrected(TDateTime at) { return TDeadline(0, at, true); }

  bool IsCorrected() const { return FCorrected; }
  int64_t MonotonicMs() const { return FMonotonicMs; }
  TDateTime At() const { return FAt; }

 private:
  static constexpr int64_t kNever = INT64_MAX;
  TDeadline(int64_t ms, TDateTime at, bool corrected) : FMonotonicMs(ms), FAt(at), FCorrected(corrected) {}
  int64_t FMonotonicMs;
  TDateTime FAt;
  bool FCorrected;
};

class TWorker {
 public:
  // A corrected-clock wait looks for a step of the machine clock at least this often.
  static constexpr int64_t CorrectedSliceMs = 1000;
  // A change of the corrected clock against the monotonic one larger than this is a step.
  static constexpr int64_t StepToleranceMs = 100;
  // After a cycle that threw, the next one waits this long (a stop still ends the wait), so a
  // fault that repeats cannot flood the log.
  static constexpr std::chrono::milliseconds ErrorPause{1000};

  // name: the thread's name and the place label of its log lines ("<name>.Execute").
  explicit TWorker(QString name);
  ~TWorker();
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  // Runs body on a new thread; nothing when it already runs.
  void Start(std::function<void()> body);
  bool Running() const { return FThread.joinable(); }
  // Requests the stop and waits for the thread; the owner calls it before its members go.
  void Stop();
  // Requests the stop without waiting.
  void RequestStop();
  // The stop was requested or AppClosing is set.
  bool Stopping() const;
  // Set with the stop request: a cancel flag for blocking calls (THttpRequest::Cancel).
  const std::atomic<bool>* CancelFlag() const { return &FStopRequested; }
  const QString& Name() const { return FName; }

  // Work for the thread (ends a wait with Work).
  void Notify();
  // A switch of the owner changed (ends a wait with Switch).
  void NotifySwitch();
  // Items pushed to list (and its WakeAll and Close) notify this worker until it stops.
  template <class T>
  void Watch(THandOverList<T>& list) {
    list.SetOnChange([this] { Notify(); });
    FUnwatch.push_back([&list] { list.SetOnChange(nullptr); });
  }

  // Waits for the deadline or one of the events in wakeOn; a stop always ends it. Pending events
  // end it at once. Call it from the worker's thread only.
  TWake Wait(TDeadline deadline, int wakeOn = woAny);
  // Waits span on the monotonic clock; false when stopping. Switches and work stay pending.
  bool Sleep(std::chrono::milliseconds span);

  // Runs one cycle: an exception is logged as "<name>.Execute" and followed by ErrorPause.
  // False once the worker is stopping.
  template <class F>
  bool Cycle(F&& cycle) {
    if (Stopping()) return false;
    try {
      cycle();
    } catch (...) {
      CycleFailed(std::current_exception());
    }
    return !Stopping();
  }

  // Cycles that threw so far (for tests and the debug view).
  int Failures() const { return FFailures.load(); }
  // The heartbeat: since when (monotonic ms) the thread has been at work without waiting, or -1
  // while it waits. A thread at work for much longer than its longest time-out is stuck.
  int64_t BusySinceMs() const { return FBusySinceMs.load(); }

 private:
  TWake WaitFor(TDeadline deadline, int wakeOn);
  void Ring();
  void CycleFailed(const std::exception_ptr& e);
  friend void AnnounceClockCorrection();

  const QString FName;
  TStopSignal FAttention;  // stopped whenever the thread should look again
  std::atomic<bool> FStopRequested{false};
  std::atomic<bool> FSwitch{false};
  std::atomic<bool> FWork{false};
  std::atomic<int> FFailures{0};
  std::atomic<int64_t> FBusySinceMs{-1};
  std::vector<std::function<void()>> FUnwatch;
  std::thread FThread;
};

// One live worker's heartbeat.
struct TWorkerBeat {
  QString Name;
  bool Running = false;
  int64_t BusyMs = -1;  // at work without a wait for this long; -1 while it waits
};
std::vector<TWorkerBeat> WorkerBeats();

// Wakes every worker after TimeOffset changed, so that waits on the corrected clock compute
// their targets again at once.
void AnnounceClockCorrection();
