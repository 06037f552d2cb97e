#pragma once
// TTimerEx: a time-out on the corrected clock (CorrectedNow). Enabling starts a period of
// Interval ms; IsTimeOut() turns true when the period has passed and stays true until the timer
// is enabled again. Used by one thread.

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
  bool FEnabled = false;
};
