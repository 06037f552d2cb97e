#include "common/timer_ex.h"

#include "common/globals.h"

void TTimerEx::SetEnabled(bool on) {
  FEnabled = on;
  if (on) {
    FStartTime = CorrectedNow();
    FEndTime = FStartTime + std::chrono::milliseconds(FInterval);
  } else {
    FStartTime = TDateTime();
    FEndTime = TDateTime();
  }
}

bool TTimerEx::IsTimeOut() const { return FEnabled && CorrectedNow() >= FEndTime; }
