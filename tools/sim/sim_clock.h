#pragma once
// The simulated world's clock, which the site's publication and the NTP server follow: this
// machine's clock, off by a fixed amount that may grow at a steady rate, so that the program's
// clock correction has something to correct.

#include <cstdint>

#include "common/date_time.h"

class TSimClock {
 public:
  TSimClock() = default;
  // anchor: the machine's time at which the world is exactly offsetMs away.
  TSimClock(int64_t offsetMs, double driftMsPerMin, TDateTime anchor)
      : FOffsetMs(offsetMs), FDriftMsPerMin(driftMsPerMin), FAnchor(anchor) {}

  // The world's time at a time of this machine's clock.
  TDateTime FromMachine(TDateTime machine) const;
  // The world's time now (the machine's clock is the program's replaceable clock).
  TDateTime Now() const;
  // How far the world is ahead of the machine at a time of the machine's clock.
  int64_t OffsetMsAt(TDateTime machine) const;

 private:
  int64_t FOffsetMs = 0;
  double FDriftMsPerMin = 0;
  TDateTime FAnchor;
};
