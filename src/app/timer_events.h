#pragma once
// The main window's timer events: one-shot and repeating callbacks on the GUI thread. Their
// intervals run on the monotonic clock, so a clock correction neither delays nor hastens them.
// The owner calls Tick() every 50 ms while IsActive().

#include <memory>
#include <vector>

#include "common/records.h"

class TTimerEventService {
 public:
  // Takes the record; returns its index (never reused), or -1 for a null record.
  int AddTimerEvent(std::unique_ptr<TTimerRec> rec);
  // Restarts the period of an event; the service is active again even for an unknown index.
  void ResetTimerEvent(int index);
  void DeleteTimerEvent(int index);
  // Runs every due event, the last added first.
  void Tick();

  bool IsActive() const { return FActive; }
  int Count() const { return int(FEvents.size()); }
  bool Contains(int index) const;

 private:
  std::vector<std::unique_ptr<TTimerRec>> FEvents;
  int FNextIndex = 0;
  bool FActive = false;
};
