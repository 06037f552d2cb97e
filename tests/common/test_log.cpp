#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "support/eventually.h"

namespace {
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LogTest : public testing::Test {
 protected:
  void TearDown() override { AppClosing = false; }
  TScopedFakeClock clock{TDateTime::Encode(2024, 1, 2, 3, 4, 5)};
  QTemporaryDir dir;
};
}  // namespace

TEST_F(LogTest, LinesGoToTheFileOfTheirTypeInTheExactFormat) {
  {
    TLog log(dir.path());
    WriteLog(ltInfo, "---------- Soriva: Start");
    WriteLog(ltError, "TKyoshinAccess.Login", "timed out");
    WriteLog(ltEEW, "第1報");
    WriteLog(ltKMAnalyze, "km");
    WriteLog(ltNetError, "net", "");
  }
  EXPECT_EQ(ReadAll(dir.filePath("SorivaInfo.log")), "2024/01/02 03:04:05----------- Soriva: Start\r\n");
  EXPECT_EQ(ReadAll(dir.filePath("SorivaError.log")), "2024/01/02 03:04:05-TKyoshinAccess.Login:timed out\r\n");
  EXPECT_EQ(ReadAll(dir.filePath("EEW.log")), QString("2024/01/02 03:04:05-第1報\r\n").toUtf8());
  EXPECT_EQ(ReadAll(dir.filePath("KMMonitor.log")), "2024/01/02 03:04:05-km\r\n");
  EXPECT_EQ(ReadAll(dir.filePath("NetError.log")), "2024/01/02 03:04:05-net\r\n") << "no ':' without Message2";
}

// A text block goes to its file as it is, in order with the lines around it.
TEST_F(LogTest, TextBlocksAreWrittenAsTheyAre) {
  {
    TLog log(dir.path());
    WriteLog(ltEEW, "before");
    WriteLogText(ltEEW, "-------------\r\nA=1\r\nB=二\r\n");
    WriteLog(ltEEW, "after");
  }
  EXPECT_EQ(ReadAll(dir.filePath("EEW.log")),
            QString("2024/01/02 03:04:05-before\r\n-------------\r\nA=1\r\nB=二\r\n2024/01/02 03:04:05-after\r\n").toUtf8());
}

TEST_F(LogTest, WriteLogWithoutALogThreadDoesNothing) {
  WriteLog(ltInfo, "nobody listens");
  EXPECT_EQ(LogQueue().Count(), 0);
}

// Closing the program does not close the log: what the shut-down reports (workers ending, the
// settings save) is written until the log thread itself ends.
TEST_F(LogTest, LinesAreTakenUntilTheLogThreadEnds) {
  {
    TLog log(dir.path());
    WriteLog(ltInfo, "before");
    AppClosing = true;
    WriteLog(ltInfo, "while closing");
  }
  WriteLog(ltInfo, "after the log thread");
  EXPECT_EQ(ReadAll(dir.filePath("SorivaInfo.log")),
            "2024/01/02 03:04:05-before\r\n2024/01/02 03:04:05-while closing\r\n");
}

TEST_F(LogTest, AFileThatCannotBeOpenedLosesOneLineNotTheLog) {
  // A folder in place of the log file makes the open fail.
  ASSERT_TRUE(QDir(dir.path()).mkdir("SorivaInfo.log"));
  TLogRec rec{CorrectedNow(), ltInfo, "lost", ""};
  EXPECT_FALSE(AppendLogRecord(dir.path(), rec));
  {
    TLog log(dir.path());
    WriteLog(ltInfo, "lost");
    // Out of the queue is not yet handled: wait for the write that fails.
    ASSERT_TRUE(Eventually([&] { return log.Handled() == 1; }));
    ASSERT_TRUE(QDir(dir.path()).rmdir("SorivaInfo.log"));
    WriteLog(ltInfo, "kept");
  }
  EXPECT_EQ(ReadAll(dir.filePath("SorivaInfo.log")), "2024/01/02 03:04:05-kept\r\n");
}

TEST_F(LogTest, DebugLinesOnlyInDebugMode) {
  DebugQueue().Reopen();
  WriteDebug("quiet");
  EXPECT_EQ(DebugQueue().Count(), 0);
  DebugMode = true;
  WriteDebug("loud");
  DebugMode = false;
  auto rec = DebugQueue().Pop();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->Text, "loud");
  DebugQueue().Close();
}
