#pragma once
// TTrainingDrill: one exercise. Starting it plans every report of the chosen earthquake as if the
// earthquake began now: each report is due at now + its original delay after origin, with the
// origin moved into the second before now. Tick() sends the reports that are due into the live
// early-warning queue, marked IsTraining. Plans and sends both run on the corrected clock.

#include <functional>
#include <vector>

#include "eew/eew_rec.h"
#include "training/eew_data.h"

// One planned send: the report as it will go out, and when.
struct TTimeTableRec {
  TDateTime DateTime;  // when to send, on the corrected clock
  TEEWRec Report;      // everything but ReportTime, which is set at sending
};

enum TDrillState {
  dsIdle,
  dsRunning,
  dsFinished,   // every report was sent
  dsRefused,    // a report came more than MaxDelay after origin, or there is none: not started
  dsNoQueue,    // the early warning is off: not started
  dsStopped,    // the early warning went off during the exercise; nothing more is sent
};

class TTrainingDrill {
 public:
  // The early-warning queue, or null while the early warning is off. Asked at every send, since
  // the queue goes with the early warning.
  using TQueueSource = std::function<TEEWQueue*()>;
  static constexpr int MaxDelaySeconds = 320;

  explicit TTrainingDrill(TQueueSource queue) : FQueue(std::move(queue)) {}

  // The time table of an earthquake started at start; empty with refusedReport set (its 1-based
  // index) when a report lies more than MaxDelaySeconds from the origin.
  static std::vector<TTimeTableRec> TimeTable(const TMainListRec& eq, TDateTime start, int* refusedReport = nullptr);

  // Starts an exercise unless one is running; returns the new state (dsRunning when started).
  TDrillState Start(const TMainListRec& eq);
  // Sends every report that is due, in order; returns the number sent now.
  int Tick();
  // Ends the exercise without sending the rest (the page goes).
  void Stop();

  TDrillState State() const { return FState; }
  bool Processing() const { return FState == dsRunning; }
  int Sent() const { return FNextSendItem; }
  int Total() const { return int(FTimeTableList.size()); }
  // The report that made the last start fail (1-based), or 0.
  int RefusedReport() const { return FRefusedReport; }
  // When the next report is due; zero when none is.
  TDateTime NextDue() const;

 private:
  TQueueSource FQueue;
  std::vector<TTimeTableRec> FTimeTableList;
  int FNextSendItem = 0;
  int FRefusedReport = 0;
  TDrillState FState = dsIdle;
};
