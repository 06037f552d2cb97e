#pragma once
// KyoshinOffset, the monitor site's publishing delay, holds against the corrected clock as it was
// when the delay was published. A later step of that clock (an NTP exchange, the machine's clock
// set) moves the site's seconds on it by the step, so until the delay is published again whoever
// times requests by it adds the steps since: TKyoshinOffsetFollower.

#include <chrono>
#include <cstdint>
#include <optional>

// Sets KyoshinOffset by the corrected clock as it is now (TTimeControl is its one writer).
void PublishKyoshinOffset(int64_t ms);

// One per thread that times requests by KyoshinOffset.
class TKyoshinOffsetFollower {
 public:
  // A step larger than this is a clock that was far off being set right, not one that slipped: what
  // was found by the old clock is taken as it is on the new one.
  static constexpr int64_t MaxFollowedStepMs = 60'000;

  // KyoshinOffset plus the steps of the corrected clock since it was published. A change of the
  // corrected clock against the monotonic one of at most TWorker::StepToleranceMs since the last
  // call is drift, not a step. KyoshinOffsetMs set directly (tests) holds from the first call that
  // sees it.
  std::chrono::milliseconds Offset();
  // The last Offset() met a new publication (the delay measured again, or the fallback set).
  bool Republished() const { return FRepublished; }

 private:
  std::optional<int64_t> FOffsetMs;  // KyoshinOffset as last seen
  std::optional<int64_t> FBasisMs;   // the corrected clock's skew it was published at
  int64_t FSkewMs = 0;               // the skew at the last call
  int64_t FStepsMs = 0;              // steps since the publication
  bool FRepublished = false;
};
