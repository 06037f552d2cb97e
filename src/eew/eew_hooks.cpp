/*
 * Copies one report into an event and fires it for the report's stage, then again for a newly
 * issued warning and for the start of a training, changing only the kind.
 */
#include "eew/eew_hooks.h"

#include <cmath>

#include "common/globals.h"
#include "hooks/hook_runner.h"

void FireEEWHooks(const TEqEach& eq, const TEEWRec& rec, const TEEWRec* previous) {
  THookEvent e;
  e.Time = CorrectedNow();
  e.IsTraining = rec.IsTraining;
  e.ReportID = rec.ReportID;
  e.ReportNo = rec.ReportNo;
  e.IsWarning = rec.IsAlert;
  e.IsFinal = rec.IsFinal;
  e.IsCancel = rec.IsCancel;
  e.OccurTime = rec.OccurTime;
  e.Magnitude = rec.Magunitude;
  e.Epicenter = rec.EpicenterName;
  if (!rec.Epicenter.isNull()) e.EpicenterAt = rec.Epicenter;
  e.Depth = rec.Depth;
  e.MaxIntensity = rec.MaxShindo;
  if (eq.Shindo() > 0) e.EstIntensity = eq.Shindo();
  // Negative once the wave has passed: 12.6 s ahead gives 13, 2.4 s ago gives -2.
  if (!eq.SWaveReached().IsZero())
    e.SecondsToS = int(std::lround(double((eq.SWaveReached() - e.Time).count()) / 1000.0));

  auto fire = [&e](THookKind kind) {
    e.Kind = kind;
    FireHook(e);
  };
  // The order decides: a cancellation comes before everything, and a first report that is also
  // final counts as first.
  fire(rec.IsCancel ? hkEEWCancelled : !previous ? hkEEWFirst : rec.IsFinal ? hkEEWFinal : hkEEWUpdate);
  if (rec.IsAlert && !rec.IsCancel && !(previous && previous->IsAlert)) fire(hkEEWWarning);
  if (rec.IsTraining && !previous) fire(hkTrainingStart);
}
