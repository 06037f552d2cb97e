// The whole program's history against the simulator, both as separate processes: soriva reads the
// simulated Hi-net, AQUA and JMA JSON sources at start, files the scenario's earthquake from all
// three into one entry, announces it, keeps it in its store, and after a restart lists it again
// without announcing it twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "support/test_paths.h"

namespace {

// Runs soriva in appDir for the given time, then closes it as its window would be.
void RunProgram(const QString& appDir, const QString& runtimeDir, int ms) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  const QString lsan = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (lsan.isEmpty() ? QString() : lsan + ":") +
                                 QStringLiteral("suppressions=" SORIVA_SOURCE_DIR "/tests/e2e/lsan.supp"));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(SORIVA_EXE), {"--appdir", appDir});
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_FALSE(program.waitForFinished(ms)) << "ended early: " << program.readAll().toStdString();
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAll().right(4000).toStdString();
}

int CountLines(const QString& text, const QString& needle) {
  int n = 0;
  for (const QString& line : text.split('\n'))
    n += line.contains(needle);
  return n;
}

}  // namespace

TEST(EndToEnd, HistoryFromEverySourceKeptAcrossARestart) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer's decoder threads are invisible to ThreadSanitizer";
#endif
  QTemporaryDir dir;
  const QString appDir = dir.filePath("app");
  QProcess sim;
  // 245 s into the scenario: its earthquake (origin at 45 s) is on every history source.
  sim.start(QStringLiteral(SORIVA_SIM_EXE), {"--scenario", "miyagi", "--skip", "245", "--ports-file", dir.filePath("ports"),
                                             "--ini", dir.filePath("Soriva.ini")});
  ASSERT_TRUE(sim.waitForStarted(5000));
  for (int i = 0; i < 500 && ReadText(dir.filePath("ports")).isEmpty(); ++i) QThread::msleep(10);
  ASSERT_FALSE(ReadText(dir.filePath("ports")).isEmpty()) << sim.readAllStandardError().toStdString();
  ASSERT_TRUE(QDir().mkpath(appDir));
  ASSERT_TRUE(QFile::copy(dir.filePath("Soriva.ini"), appDir + "/Soriva.ini"));

  RunProgram(appDir, dir.path(), 8000);
  const QString firstLog = ReadText(appDir + "/SorivaInfo.log");
  // The scenario's earthquake from Hi-net, AQUA (its CMT solution by now) and JMA's list, and the
  // earlier one only where a source shows it (none: each shows its newest).
  EXPECT_EQ(CountLines(firstLog, "TEqHistoryForm.AddToList:Hi-net"), 1) << firstLog.toStdString();
  EXPECT_EQ(CountLines(firstLog, "TEqHistoryForm.AddToList:AQUA-CMT"), 1) << firstLog.toStdString();
  EXPECT_EQ(CountLines(firstLog, "TEqHistoryForm.AddToList:JMA"), 1) << firstLog.toStdString();
  EXPECT_EQ(CountLines(firstLog, "宮城県沖"), 3);
  EXPECT_EQ(CountLines(firstLog, "(old)"), 0);

  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(appDir + "/EqHistory.db");
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT site, name, length(map) FROM records ORDER BY id")));
    int rows = 0, images = 0;
    while (q.next()) {
      ++rows;
      EXPECT_EQ(q.value(1).toString(), QStringLiteral("宮城県沖"));
      images += q.value(2).toInt() > 0;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(images, 2);  // Hi-net's and AQUA's; JMA's documents come without one
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));

  // Started again, the sources report the same events: nothing new is listed or announced.
  RunProgram(appDir, dir.path(), 6000);
  const QString secondLog = ReadText(appDir + "/SorivaInfo.log").mid(firstLog.size());
  EXPECT_EQ(CountLines(secondLog, "TEqHistoryForm.AddToList"), 0) << secondLog.toStdString();
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(5000));
}
