/*
 * Starts a complete runtime on a temporary folder and a loopback server, switches its parts on and
 * off, and checks what its end leaves behind. The runtime's destruction is the step under test: it
 * has to stop what still runs, clear the global flags and write the settings and the closing log
 * line. The log files are therefore read after the reset. AppClosing stays raised after a runtime
 * has gone, so each test clears it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/runtime.h"
#include "app/test_runtime.h"
#include "common/globals.h"
#include "support/eventually.h"
#include "map/monitor_pipeline.h"
#include "monitor/kyoshin_access.h"
#include "monitor/monitor_state.h"
#include "options/options.h"

// Three rounds in one process show that a runtime leaves nothing behind that keeps the next one
// from starting.
TEST(Runtime, StartsAndStopsRepeatedlyWithTheLogAroundEverything) {
  for (int i = 0; i < 3; ++i) {
    QTemporaryDir dir;
    TLoopbackServer site;
    auto runtime = StartTestRuntime(dir.path(), site);
    EXPECT_TRUE(runtime->Monitor().Poller(ktKyoshinA) && runtime->Monitor().Poller(ktKyoshinC));
    runtime.reset();
    EXPECT_TRUE(AppClosing.load());
    AppClosing = false;
    QFile log(dir.filePath("SorivaInfo.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    const qsizetype start = text.indexOf("---------- Soriva: Start");
    const qsizetype pollers = text.indexOf("TKyoshinAccess:start thread");
    const qsizetype end = text.indexOf("---------- Soriva: End");
    // indexOf() gives -1 for a missing text. Requiring start to be at least 0 and each later
    // position to be larger therefore proves presence and order at once.
    EXPECT_TRUE(start >= 0 && pollers > start && end > pollers) << text.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("Soriva.ini")));
  }
}

TEST(Runtime, AnalysisAndIntensityListSwitchOnAndOff) {
  QTemporaryDir dir;
  TLoopbackServer site;
  auto runtime = StartTestRuntime(dir.path(), site);
  // Each switch call returns the new state, so a pair of calls has to give true and then false,
  // with the global flag following.
  EXPECT_TRUE(runtime->SwitchMonitor());
  EXPECT_TRUE(MonitorAnalyzeOn.load());
  EXPECT_TRUE(runtime->SwitchShindo());
  EXPECT_TRUE(ShindoOn.load());
  EXPECT_FALSE(runtime->SwitchMonitor());
  EXPECT_FALSE(MonitorAnalyzeOn.load());
  EXPECT_FALSE(runtime->SwitchShindo());
  EXPECT_FALSE(ShindoOn.load());
  // On again, and left on: the runtime's end ends them.
  EXPECT_TRUE(runtime->SwitchMonitor());
  EXPECT_TRUE(runtime->SwitchShindo());
  runtime.reset();
  EXPECT_FALSE(MonitorAnalyzeOn.load());
  EXPECT_FALSE(ShindoOn.load());
  AppClosing = false;
}

TEST(Runtime, TheEarlyWarningSwitchStartsAndEndsTheControllerAndAWarningEndsWithIt) {
  QTemporaryDir dir;
  TLoopbackServer site;
  auto runtime = StartTestRuntime(dir.path(), site);
  EXPECT_TRUE(runtime->SwitchEEW());
  ASSERT_TRUE(runtime->EEW());
  EXPECT_FALSE(runtime->SwitchEEW());
  EXPECT_FALSE(runtime->EEWOn());
  // On again, with a warning in progress when the program ends.
  ASSERT_TRUE(runtime->SetEEW(true));
  auto rec = std::make_unique<TEEWRec>();
  rec->ReportID = "R1";
  // The report is handed over with its ownership; the test must not touch it after the push.
  rec->ReportNo = 1;
  rec->OccurTime = CorrectedNow();
  rec->Epicenter = {140.0, 35.0};
  rec->Magunitude = 5.0f;
  rec->Depth = "10km";
  runtime->EEW()->Queue().Push(std::move(rec));
  // The controller works on a thread of its own, so the state is awaited. Ending the runtime
  // earlier could miss the case of a warning in progress.
  ASSERT_TRUE(Eventually([] { return EventStateHas(esEEW); }));
  runtime.reset();
  AppClosing = false;
  EXPECT_FALSE(EventStateHas(esEEW));
  QFile log(dir.filePath("SorivaInfo.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  // SwitchEEW() and SetEEW(true) each started a controller, and each start needs its own end, the
  // second one brought about by the runtime's destruction.
  EXPECT_EQ(text.count("TEEWCtrl:start thread"), 2);
  EXPECT_EQ(text.count("TEEWCtrl:end thread"), 2);
  // The last controller thread has to finish before the closing line, or its messages could come
  // after the log's end mark.
  EXPECT_LT(text.lastIndexOf("TEEWCtrl:end thread"), text.indexOf("---------- Soriva: End"));
}

TEST(Runtime, ASettingsFileThatCannotBeWrittenAtTheEndIsLogged) {
  QTemporaryDir dir;
  TLoopbackServer site;
  auto runtime = StartTestRuntime(dir.path(), site);
  // A folder in place of the INI file makes the final save fail.
  ASSERT_TRUE(QFile::remove(dir.filePath("Soriva.ini")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("Soriva.ini"));
  runtime->Settings().NonUI().SetAudioVolume(0.25f);
  runtime.reset();
  AppClosing = false;
  QFile errors(dir.filePath("SorivaError.log"));
  // The failed save must not stop the runtime from ending; it shows only as an entry in the error
  // log.
  ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
  EXPECT_TRUE(errors.readAll().contains("-TOptions.Save:"));
}
