/*
 * Adds a drifting offset to the machine's time: with 500 ms and 60 ms per minute, the world is
 * 1100 ms ahead ten minutes after the anchor.
 */
#include "sim/sim_clock.h"

#include <cmath>

#include "common/clock.h"

int64_t TSimClock::OffsetMsAt(TDateTime machine) const {
  const double minutes = double((machine - FAnchor).count()) / 60000.0;
  return FOffsetMs + int64_t(std::llround(FDriftMsPerMin * minutes));
}

TDateTime TSimClock::FromMachine(TDateTime machine) const {
  return machine + std::chrono::milliseconds(OffsetMsAt(machine));
}

TDateTime TSimClock::Now() const { return FromMachine(Clock().NowJst()); }
