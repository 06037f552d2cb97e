#pragma once
// A stop request that a worker can wait on: Stop() wakes every wait at once.

#include <condition_variable>
#include <mutex>

class TStopSignal {
 public:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
  }
  bool IsStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  friend class TSystemClock;
  friend class TFakeClock;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};
