#pragma once
// A stop request that a worker can wait on: Stop() wakes every wait at once.

#include <condition_variable>
#include <mutex>

class TStopSignal {
 public:
  void Stop() {
    {
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FCv.notify_all();
  }
  void Reset() {
    std::lock_guard lock(FMutex);
    FStopped = false;
  }
  bool IsStopped() const {
    std::lock_guard lock(FMutex);
    return FStopped;
  }

 private:
  friend class TSystemClock;
  friend class TFakeClock;
  mutable std::mutex FMutex;
  std::condition_variable FCv;
  bool FStopped = false;
};
