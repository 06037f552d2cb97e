/*
 * Holds the shared flags and offsets at their start values and works out corrected time afresh on
 * each call.
 */
#include "common/globals.h"

#include "common/clock.h"

QString AppDir;
std::atomic<bool> AppClosing{false};
std::atomic<bool> DebugMode{false};
std::atomic<bool> TimeShiftOn{false};
std::atomic<bool> NoiseReductionOn{false};
std::atomic<bool> SaveImageRequest{false};
std::atomic<bool> IsStayOnTop{false};
std::atomic<bool> MiniBoxVisible{false};
std::atomic<int64_t> TimeOffsetMs{0};
std::atomic<bool> TimeOffsetMeasured{false};
std::atomic<int64_t> KyoshinOffsetMs{DefaultKyoshinOffsetMs};
std::atomic<uint8_t> EventState{0};

// With TimeOffsetMs at 1500 (machine ahead), 12:00:01.500 becomes 12:00:00.000.
TDateTime CorrectedNow() { return Clock().NowJst() - std::chrono::milliseconds(TimeOffsetMs.load()); }
// The clocks are read one after the other, so results can differ slightly without a step.
int64_t CorrectedSkewMs() { return CorrectedNow().Ms() - Clock().MonotonicMs(); }
