/*
 * Plays an earthquake's reports into the live warning queue at their original pace. Start builds
 * the whole time table at once, and Tick, called repeatedly from outside, sends what has come due
 * and moves FNextSendItem on. FState steers both: Tick does nothing unless it is dsRunning, and
 * Start leaves a running exercise alone.
 */
#include "training/training_drill.h"

#include <chrono>

#include "common/globals.h"
#include "common/log.h"

using namespace std::chrono_literals;

std::vector<TTimeTableRec> TTrainingDrill::TimeTable(const TMainListRec& eq, TDateTime start, int* refusedReport) {
  if (refusedReport) *refusedReport = 0;
  // The origin moves by whole seconds, so the exercise earthquake starts within the second before start.
  const auto shift = std::chrono::duration_cast<std::chrono::seconds>(start - eq.EqTime);
  // With an origin of 14:46:18 and a start at 10:00:00.400, this is 10:00:00. A report from
  // 14:46:45 has a delay of 27 s and is due at 10:00:27.400.
  const TDateTime origin = eq.EqTime + shift;
  std::vector<TTimeTableRec> table;
  for (const TReportRec& rec : eq.FReports) {
    auto delay = std::chrono::duration_cast<std::chrono::seconds>(rec.DateTime - eq.EqTime);
    if (delay < 0s) delay = -delay;
    // A delay of exactly 320 s is accepted; 321 s refuses the whole earthquake, not just that
    // report.
    if (delay.count() > MaxDelaySeconds) {
      if (refusedReport) *refusedReport = rec.Index;
      return {};
    }
    TTimeTableRec entry;
    entry.DateTime = start + delay;
    TEEWRec& r = entry.Report;
    r.IsTraining = true;
    r.ReportID = rec.FID;
    r.DateTime = entry.DateTime.TruncSecond();
    r.IsFinal = eq.IsLastReport(rec);
    r.IsCancel = rec.IsCancel;
    r.IsAlert = rec.Flag;
    r.ReportNo = rec.Index;
    r.OccurTime = origin;
    r.EpicenterName = rec.FEpicenterName;
    r.EpicenterCoder = eq.FEpicenter;
    r.Epicenter = rec.LonLat;
    r.Magunitude = rec.Magnitude;
    r.Depth = QString::number(rec.FDepth) + QStringLiteral("km");
    r.MaxShindo = rec.FMaxShindo;
    table.push_back(std::move(entry));
  }
  return table;
}

TDrillState TTrainingDrill::Start(const TMainListRec& eq) {
  if (FState == dsRunning) return FState;
  FTimeTableList.clear();
  FNextSendItem = 0;
  FRefusedReport = 0;
  if (!FQueue()) return FState = dsNoQueue;
  try {
    FTimeTableList = TimeTable(eq, CorrectedNow(), &FRefusedReport);
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTrainingForm.ListView1ItemClickEx"), ExceptionText(std::current_exception()));
    FTimeTableList.clear();
  }
  // An earthquake without reports also ends as dsRefused, but with RefusedReport at 0.
  return FState = FTimeTableList.empty() ? dsRefused : dsRunning;
}

int TTrainingDrill::Tick() {
  int sent = 0;
  while (FState == dsRunning) {
    // Tested again after each send, so the Tick that sends the last report also finishes the
    // exercise.
    if (FNextSendItem >= Total()) {
      FState = dsFinished;
      break;
    }
    // The queue goes with the early warning; an exercise does not outlive it.
    TEEWQueue* queue = FQueue();
    if (!queue || queue->IsClosed()) {
      FState = dsStopped;
      break;
    }
    const TTimeTableRec& entry = FTimeTableList[size_t(FNextSendItem)];
    const TDateTime now = CorrectedNow();
    // Entries go out in table order, so one that is not due yet holds back those after it.
    if (now < entry.DateTime) break;
    try {
      // The queue gets its own copy; the table stays whole.
      auto rec = std::make_unique<TEEWRec>(entry.Report);
      rec->ReportTime = now - 300ms;
      queue->Push(std::move(rec));
      ++sent;
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TTrainingForm.Timer1Timer"), ExceptionText(std::current_exception()));
    }
    // Outside the try, so a report that failed is skipped; retrying it could keep this loop
    // running without end.
    ++FNextSendItem;
  }
  return sent;
}

void TTrainingDrill::Stop() {
  if (FState == dsRunning) FState = dsStopped;
}

TDateTime TTrainingDrill::NextDue() const {
  return FState == dsRunning && FNextSendItem < Total() ? FTimeTableList[size_t(FNextSendItem)].DateTime : TDateTime();
}
