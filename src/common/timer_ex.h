#pragma once
// TTimerEx: a time-out. Enabling starts a period of Interval ms; IsTimeOut() turns true when the
// period has passed and stays true until the timer is enabled again. The period runs on the
// monotonic clock, so a clock correction neither hastens nor delays it; StartTime and EndTime tell
// it on the corrected clock as it stood at the start. Used by one thread.

#include <cstdint>

#include "common/date_time.h"

class TTimerEx {
 public:
  explicit TTimerEx(int intervalMs) : FInterval(intervalMs) {}

  bool Enabled() const { return FEnabled; }
  // true: the period starts now; false: both times are cleared.
  void SetEnabled(bool on);
  bool IsTimeOut() const;
  // Changes the interval of the next period; the running one is unchanged.
  void ResetInterval(int intervalMs) { FInterval = intervalMs; }

  int Interval() const { return FInterval; }
  TDateTime StartTime() const { return FStartTime; }
  TDateTime EndTime() const { return FEndTime; }

 private:
  int FInterval;
  TDateTime FStartTime;
  TDateTime FEndTime;
  int64_t FEndMs = 0;  // monotonic
  bool FEnabled = false;
};
