// The whole program's reaction analysis against the simulator, both as separate processes: one
// program watches the miyagi scenario (started shortly before the earthquake), another the
// quiet-noise scenario, side by side. Each is closed while the miyagi episode still runs, which
// ends the episode and writes its summary line. KMMonitor.log must then hold exactly one line
// for miyagi, naming 宮城県 first, and nothing for the noisy quiet network. (Ten full minutes of
// the noisy network are analysed in-process on the fake clock: SimReaction.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "common/globals.h"
#include "program_environment.h"
#include "sim/sim_request_log.h"
#include "support/test_paths.h"

namespace {
struct TRun {
  QTemporaryDir Dir;
  QProcess Sim, Program;
  QString AppDir() const { return Dir.filePath("app"); }

  void Start(const QString& scenario, int skip) {
    Sim.start(QStringLiteral(SORIVA_SIM_EXE),
              {"--scenario", scenario, "--skip", QString::number(skip), "--ports-file", Dir.filePath("ports"), "--ini",
               Dir.filePath("Soriva.ini"), "--log", Dir.filePath("requests.log")});
    ASSERT_TRUE(Sim.waitForStarted(5000));
    for (int i = 0; i < 500 && ReadText(Dir.filePath("ports")).isEmpty(); ++i) QThread::msleep(10);
    ASSERT_FALSE(ReadText(Dir.filePath("ports")).isEmpty()) << Sim.readAllStandardError().toStdString();
    ASSERT_TRUE(QDir().mkpath(AppDir()));
    ASSERT_TRUE(QFile::copy(Dir.filePath("Soriva.ini"), AppDir() + "/Soriva.ini"));
    Program.setProcessEnvironment(ProgramEnvironment(Dir.path()));
    Program.setProcessChannelMode(QProcess::MergedChannels);
    Program.start(QStringLiteral(SORIVA_EXE), {"--appdir", AppDir()});
    ASSERT_TRUE(Program.waitForStarted(10000));
  }
  void Close() {
    Program.terminate();
    ASSERT_TRUE(Program.waitForFinished(30000));
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAll().right(4000).toStdString();
    Sim.terminate();
    ASSERT_TRUE(Sim.waitForFinished(5000));
  }
  // The program has read the acceleration image of this second.
  bool ImageRead(TDateTime stamp) const {
    for (const QString& line : ReadText(Dir.filePath("requests.log")).split('\n', Qt::SkipEmptyParts))
      if (auto e = TSimLogEntry::FromLine(line))
        if (e->Target == TSimTarget::Image && e->Kind == "acmap_s" && e->Answer == QLatin1String("200") && e->Stamp >= stamp)
          return true;
    return false;
  }
  QStringList KMMonitorLines() const {
    return ReadText(AppDir() + "/KMMonitor.log").split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
};
}  // namespace

TEST(EndToEnd, ReactionAnalysisOnBothScenarios) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer's decoder threads are invisible to ThreadSanitizer";
#endif
  // The miyagi earthquake's origin is 45 s into its scenario; started 25 s in, the program has
  // some 20 s of quiet images for its averages before the first station reacts (~14 s later).
  TRun miyagi, quiet;
  const TDateTime started = CorrectedNow();
  miyagi.Start(QStringLiteral("miyagi"), 25);
  quiet.Start(QStringLiteral("quiet-noise"), 0);
  // Closed once the program has read the image some 8 s into the episode (which began about 39 s
  // after the start), so the episode is still running.
  const TDateTime shaking = started + std::chrono::seconds(47);
  for (int i = 0; i < 600 && !miyagi.ImageRead(shaking); ++i) QThread::msleep(200);
  EXPECT_TRUE(miyagi.ImageRead(shaking)) << "the program never read the image of the shaking";
  miyagi.Close();
  quiet.Close();

  const QStringList lines = miyagi.KMMonitorLines();
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  // "yyyy/mm/dd hh:nn:ss-hh:nn:ss>>hh:nn:ss-area:gal,..."
  const QString summary = lines[0].mid(20);
  EXPECT_TRUE(summary.contains(">>")) << summary.toStdString();
  EXPECT_TRUE(summary.section('-', 1).startsWith(QStringLiteral("宮城県:"))) << summary.toStdString();
  std::printf("miyagi: %s\n", qPrintable(lines[0]));
  EXPECT_TRUE(quiet.KMMonitorLines().isEmpty()) << quiet.KMMonitorLines().join('\n').toStdString();

  for (const TRun* run : {&miyagi, &quiet}) {
    const QString errors = ReadText(run->AppDir() + "/SorivaError.log");
    EXPECT_FALSE(errors.contains("TKyoshinAnalyze")) << errors.toStdString();
    EXPECT_FALSE(errors.contains(".Execute")) << errors.toStdString();
  }
}
