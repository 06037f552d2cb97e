/*
 * Keeps each period twice: on the corrected clock for display, and on the monotonic clock for
 * IsTimeOut to compare.
 */
#include "common/timer_ex.h"

#include "common/clock.h"
#include "common/globals.h"

void TTimerEx::SetEnabled(bool on) {
  FEnabled = on;
  if (on) {
    FStartTime = CorrectedNow();
    FEndTime = FStartTime + std::chrono::milliseconds(FInterval);
    FEndMs = Clock().MonotonicMs() + FInterval;
  } else {
    FStartTime = TDateTime();
    FEndTime = TDateTime();
  }
}

bool TTimerEx::IsTimeOut() const { return FEnabled && Clock().MonotonicMs() >= FEndMs; }
