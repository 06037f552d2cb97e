#include "common/kyoshin_offset_follower.h"

#include <cstdlib>
#include <mutex>

#include "common/globals.h"
#include "common/worker.h"

namespace {
// The last publication and the corrected clock's skew at it; changed with KyoshinOffsetMs under
// the one lock, so a reader sees them together.
struct TPublication {
  int64_t Ms;
  int64_t SkewMs;
};
std::mutex publicationMutex;
std::optional<TPublication> lastPublication;
}  // namespace

void PublishKyoshinOffset(int64_t ms) {
  std::lock_guard lock(publicationMutex);
  lastPublication = TPublication{ms, CorrectedSkewMs()};
  KyoshinOffsetMs = ms;
}

std::chrono::milliseconds TKyoshinOffsetFollower::Offset() {
  int64_t offset;
  std::optional<int64_t> basis;
  {
    std::lock_guard lock(publicationMutex);
    offset = KyoshinOffsetMs.load();
    if (lastPublication && lastPublication->Ms == offset) basis = lastPublication->SkewMs;
  }
  const int64_t skew = CorrectedSkewMs();
  // A publication (the same value again too: its clock is another) counts the steps afresh from
  // its clock; a value set directly, from now.
  FRepublished = offset != FOffsetMs || basis != FBasisMs;
  if (FRepublished) {
    FOffsetMs = offset;
    FBasisMs = basis;
    FStepsMs = 0;
    FSkewMs = basis.value_or(skew);
  }
  const int64_t step = skew - FSkewMs;
  if (std::abs(step) > MaxFollowedStepMs)
    FStepsMs = 0;
  else if (std::abs(step) > TWorker::StepToleranceMs)
    FStepsMs += step;
  FSkewMs = skew;
  return std::chrono::milliseconds(offset + FStepsMs);
}
