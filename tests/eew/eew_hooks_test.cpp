/*
 * Feeds short sequences of reports to an early-warning controller and checks which hook events
 * come out, through real shell programs that the hook runner starts. Each program appends one line
 * to a file in a temporary folder, and the file's lines are compared in order with the expected
 * events. The runner is global state: it is registered before the controller is made and taken out
 * again before the file is read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/globals.h"
#include "eew/eew_ctrl.h"
#include "eew_test_support.h"
#include "hooks/hook_runner.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {
struct TStep {
  int No;
  bool Final = false, Cancel = false, Alert = false, Training = false;
};

// Every early-warning event goes to a program that appends "event number training [s]" to a file.
THookAction Recorder(const QString& file) {
  THookAction a;
  a.Name = QStringLiteral("record");
  a.Path = QStringLiteral("/bin/sh");
  // The shell adds " s" only when SORIVA_SECONDS_TO_S is set and not empty, so the expected lines
  // show that a value was given without depending on the number.
  a.Arguments = QStringList{
      "-c", QStringLiteral("echo \"$SORIVA_EVENT $SORIVA_REPORT_NO $SORIVA_IS_TRAINING${SORIVA_SECONDS_TO_S:+ s}\" >> '%1'")
                .arg(file)};
  for (THookKind k : {hkEEWFirst, hkEEWUpdate, hkEEWWarning, hkEEWFinal, hkEEWCancelled, hkTrainingStart})
    a.SetWants(k, true);
  return a;
}
}  // namespace

// Which events each sequence of reports fires, in order; repeated and older numbers fire nothing.
TEST(EEWHooks, EachAcceptedReportFiresItsEvents) {
  const struct {
    const char* name;
    std::vector<TStep> steps;
    QStringList events;
  } cases[] = {
      {"plain", {{1}, {2}, {2}, {1}, {3, true}}, {"eew.first 1 0 s", "eew.update 2 0 s", "eew.final 3 0 s"}},
      {"warning later", {{1}, {2, false, false, true}, {3, false, false, true}},
       {"eew.first 1 0 s", "eew.update 2 0 s", "eew.warning 2 0 s", "eew.update 3 0 s"}},
      {"warning at once", {{1, false, false, true}}, {"eew.first 1 0 s", "eew.warning 1 0 s"}},
      {"cancelled by a newer report", {{1}, {2, false, true}}, {"eew.first 1 0 s", "eew.cancelled 2 0 s"}},
      {"cancellation repeats the number", {{1}, {1, false, true}, {1, false, true}},
       {"eew.first 1 0 s", "eew.cancelled 1 0 s"}},
      {"training", {{1, false, false, false, true}, {2, false, false, false, true}},
       {"eew.first 1 1 s", "training.started 1 1 s", "eew.update 2 1 s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScopedFakeClock clock;
    EventState = 0;
    SetUserLocation({TestHome, 1.0f});
    QTemporaryDir dir;
    const QString file = dir.filePath("events");
    TLogCapture log;
    THookRunner runner({Recorder(file)});
    SetHookRunner(&runner);
    {
      TEEWCtrl ctrl(TEEWCtrlConfig{});
      for (const TStep& s : c.steps) {
        PEEWRec rec = Report(TTestQuake{}, s.No, s.Final, s.Cancel, s.Alert);
        rec->IsTraining = s.Training;
        ctrl.Queue().Push(std::move(rec));
        ctrl.Round();
      }
    }
    // Cleared before the first ASSERT below: a failing ASSERT returns from the test and destroys
    // the runner, which would leave the global pointer dangling.
    SetHookRunner(nullptr);
    // The programs run on their own, so the file is complete only once as many have finished as
    // events are expected.
    ASSERT_TRUE(Eventually([&] { return runner.Finished() == int(c.events.size()); }));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), c.events);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('\n').toStdString();
    EventState = 0;
  }
}
