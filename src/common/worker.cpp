#include "common/worker.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"

namespace {
// Every live worker, for the announcement of a clock correction.
std::mutex registryMutex;
std::set<TWorker*>& Registry() {
  static auto* workers = new std::set<TWorker*>;  // lives for the whole process
  return *workers;
}
}  // namespace

const char* WakeName(TWake wake) {
  switch (wake) {
    case TWake::Stop: return "Stop";
    case TWake::Switch: return "Switch";
    case TWake::Work: return "Work";
    case TWake::Corrected: return "Corrected";
    case TWake::Deadline: return "Deadline";
  }
  return "?";
}

TDeadline TDeadline::After(std::chrono::milliseconds span) { return Monotonic(Clock().MonotonicMs() + span.count()); }

TWorker::TWorker(QString name) : FName(std::move(name)) {
  std::lock_guard lock(registryMutex);
  Registry().insert(this);
}

TWorker::~TWorker() {
  Stop();
  std::lock_guard lock(registryMutex);
  Registry().erase(this);
}

void TWorker::Start(std::function<void()> body) {
  // Nothing here clears FStopRequested, so a worker that was stopped does not start again.
  if (FThread.joinable() || FStopRequested) return;
  FBusySinceMs = Clock().MonotonicMs();
  FThread = std::thread([this, body = std::move(body)] {
    SetCurrentThreadName(FName);
    body();
    FBusySinceMs = -1;
  });
}

void TWorker::RequestStop() {
  FStopRequested = true;
  Ring();
}

void TWorker::Stop() {
  RequestStop();
  // The join comes first, so watched lists can notify the worker until its thread has ended.
  if (FThread.joinable()) FThread.join();
  for (const auto& unwatch : FUnwatch) unwatch();
  FUnwatch.clear();
}

bool TWorker::Stopping() const { return FStopRequested.load() || AppClosing.load(); }

void TWorker::Ring() { FAttention.Stop(); }

void TWorker::Notify() {
  FWork = true;
  Ring();
}

void TWorker::NotifySwitch() {
  FSwitch = true;
  Ring();
}

TWake TWorker::Wait(TDeadline deadline, int wakeOn) {
  FBusySinceMs = -1;
  const TWake wake = WaitFor(deadline, wakeOn);
  FBusySinceMs = Clock().MonotonicMs();
  return wake;
}

TWake TWorker::WaitFor(TDeadline deadline, int wakeOn) {
  const bool corrected = deadline.IsCorrected();
  const int64_t skew = corrected ? CorrectedSkewMs() : 0;
  for (;;) {
    // Reset before looking: an event after this point rings again and ends the wait below.
    FAttention.Reset();
    if (Stopping()) return TWake::Stop;
    // The exchange takes the event; when both are pending, Switch is reported now and Work stays
    // for the next wait.
    if ((wakeOn & woSwitch) && FSwitch.exchange(false)) return TWake::Switch;
    if ((wakeOn & woWork) && FWork.exchange(false)) return TWake::Work;
    const int64_t now = Clock().MonotonicMs();
    int64_t until = deadline.MonotonicMs();
    if (corrected) {
      // Measured against the skew at the start of the wait: an offset changed by 2000 ms ends it
      // here, a drift of 50 ms does not.
      if (std::abs(CorrectedSkewMs() - skew) > StepToleranceMs) return TWake::Corrected;
      const int64_t left = (deadline.At() - CorrectedNow()).count();
      if (left <= 0) return TWake::Deadline;
      // A step of the machine clock is announced by nobody: look again now and then.
      until = now + std::min(left, CorrectedSliceMs);
    } else if (now >= until) {
      return TWake::Deadline;
    }
    Clock().WaitUntil(FAttention, until);
  }
}

bool TWorker::Sleep(std::chrono::milliseconds span) {
  // With woNothing and a monotonic deadline, the wait can end only with Stop or Deadline.
  return Wait(TDeadline::After(span), woNothing) == TWake::Deadline;
}

void TWorker::CycleFailed(const std::exception_ptr& e) {
  ++FFailures;
  WriteLog(ltError, FName + QStringLiteral(".Execute"), ExceptionText(e));
  Sleep(ErrorPause);
}

std::vector<TWorkerBeat> WorkerBeats() {
  const int64_t now = Clock().MonotonicMs();
  std::vector<TWorkerBeat> beats;
  std::lock_guard lock(registryMutex);
  for (const TWorker* worker : Registry()) {
    const int64_t since = worker->BusySinceMs();
    beats.push_back({worker->Name(), worker->Running(), since < 0 ? -1 : now - since});
  }
  return beats;
}

void AnnounceClockCorrection() {
  // The destructor unregisters under this same lock, so no worker in the set is destroyed while it
  // is rung.
  std::lock_guard lock(registryMutex);
  for (TWorker* worker : Registry()) worker->Ring();
}
