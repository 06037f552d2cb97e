/*
 * Plays scripted clock changes against a follower and checks the offset it returns at each look. A
 * case is a list of acts, applied in order to a fake clock and to the global offsets; only a look
 * calls the follower, so it learns of a step at the next look. The globals outlive a case, so the
 * correction is zeroed before each one and both offsets are put back at the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/clock.h"
#include "common/globals.h"
#include "common/kyoshin_offset_follower.h"
#include "common/worker.h"

using namespace std::chrono_literals;

namespace {
// One thing that happens to the clocks or the offset, or a look of the follower.
struct TAct {
  enum TKind { Publish, SetDirectly, NtpStep, MachineStep, Pass, Look } Kind;
  int64_t Ms = 0;  // the offset published or set, or how far the corrected clock moves
};
TAct Publish(int64_t ms) { return {TAct::Publish, ms}; }
TAct SetDirectly(int64_t ms) { return {TAct::SetDirectly, ms}; }
TAct NtpStep(int64_t ms) { return {TAct::NtpStep, ms}; }  // a server that far ahead (negative: behind)
TAct MachineStep(int64_t ms) { return {TAct::MachineStep, ms}; }
TAct Pass(int64_t ms) { return {TAct::Pass, ms}; }
const TAct Look{TAct::Look};
}  // namespace

// The site publishes each second 1.5 s after it (4 s: the fallback); what the follower gives at
// each look.
TEST(KyoshinOffsetFollower, AddsTheStepsOfTheCorrectedClockUntilPublishedAgain) {
  // Drift is judged from one look to the next, not summed: two moves of exactly the tolerance
  // still give 1500, while a single move one millisecond larger is added whole.
  const int64_t tolerance = TWorker::StepToleranceMs;
  const struct {
    const char* what;
    std::vector<TAct> acts;
    std::vector<int64_t> looks;
  } cases[] = {
      {"no step", {Publish(1500), Look, Pass(1000), Look}, {1500, 1500}},
      {"NTP server 5 s ahead: forward step", {Publish(1500), Look, NtpStep(5000), Look, Pass(1000), Look}, {1500, 6500, 6500}},
      {"NTP server 5 s behind: backward step", {Publish(1500), Look, NtpStep(-5000), Look}, {1500, -3500}},
      {"the machine's clock set 5 s forward", {Publish(1500), Look, MachineStep(5000), Look}, {1500, 6500}},
      {"two steps add up", {Publish(1500), Look, NtpStep(5000), Look, MachineStep(-2000), Look}, {1500, 6500, 4500}},
      {"measured again after the step", {Publish(1500), Look, NtpStep(5000), Look, Publish(6480), Look}, {1500, 6500, 6480}},
      {"the same value published again (the fallback after a failed measurement)",
       {Publish(4000), Look, NtpStep(5000), Look, Publish(4000), Look}, {4000, 9000, 4000}},
      {"published before a step and looked at only after it", {Publish(1500), NtpStep(5000), Look}, {6500}},
      {"drift up to the tolerance at each look is no step",
       {Publish(1500), Look, MachineStep(tolerance), Look, MachineStep(tolerance), Look, MachineStep(-tolerance), Look},
       {1500, 1500, 1500, 1500}},
      {"just over the tolerance is a step", {Publish(1500), Look, MachineStep(tolerance + 1), Look}, {1500, 1500 + tolerance + 1}},
      {"a clock two minutes fast set right is not followed", {Publish(4000), Look, NtpStep(-120'000), Look}, {4000, 4000}},
      {"set directly: followed from the first look", {SetDirectly(1200), Look, NtpStep(5000), Look}, {1200, 6200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScopedFakeClock clock(TDateTime::Encode(2024, 1, 1, 12, 0, 10));
    TimeOffsetMs = 0;
    TKyoshinOffsetFollower follower;
    std::vector<int64_t> looks;
    for (const TAct& act : c.acts) {
      switch (act.Kind) {
        // Publishing drops the steps added so far even if the value is unchanged: 4000, then 9000
        // after a 5 s step, then 4000 again.
        case TAct::Publish: PublishKyoshinOffset(act.Ms); break;
        case TAct::SetDirectly: KyoshinOffsetMs = act.Ms; break;
        // The correction is subtracted from the machine's clock, so a server 5 s ahead takes it
        // from 0 to -5000 and the corrected clock jumps forward; 1500 then reads 6500.
        case TAct::NtpStep: TimeOffsetMs -= act.Ms; break;
        // A jump without elapsed time, which counts as a step; Advance below is time passing and
        // must leave the offset alone.
        case TAct::MachineStep: clock->SetNow(clock->NowJst() + std::chrono::milliseconds(act.Ms)); break;
        case TAct::Pass: clock->Advance(std::chrono::milliseconds(act.Ms)); break;
        case TAct::Look: looks.push_back(follower.Offset().count()); break;
      }
    }
    // Comparing whole lists also checks the number of looks, and a mismatch doesn't stop the later
    // cases or the restore below.
    EXPECT_EQ(looks, c.looks);
  }
  TimeOffsetMs = 0;
  PublishKyoshinOffset(DefaultKyoshinOffsetMs);
}
