/*
 * Checks the text block that a report leaves in EEW.log, first as a string from JsonTestOutText,
 * then as bytes in the file after JsonTestOut. Report supplies one fixed record and ReportBlock
 * its exact expected text; tests of other cases alter a copy of the record.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/log.h"
#include "eew/eew_json.h"

namespace {

TEEWRec Report() {
  TEEWRec r;
  r.DateTime = TDateTime::Encode(2018, 10, 26, 3, 36, 46);
  r.IsFinal = true;
  r.ReportNo = 11;
  r.ReportID = "20181026033619";
  r.ReportTime = TDateTime::Encode(2018, 10, 26, 3, 36, 42);
  r.OccurTime = TDateTime::Encode(2018, 10, 26, 3, 36, 8);
  r.Magunitude = 5.76f;
  r.EpicenterCoder = 287;
  r.EpicenterName = QStringLiteral("宮城県沖");
  r.Epicenter = QPointF(142.04, 38.16);
  r.Depth = "40km";
  r.MaxShindo = QStringLiteral("5弱");
  r.HypeType = "eew";
  r.IsAlert = true;
  return r;
}

// EpicenterCoder is expected as "-" although the record holds 287. The last line also ends in CR
// LF, so blocks can follow each other directly.
const char* const ReportBlock =
    "-------------\r\n"
    "DateTime=2018/10/26 03:36:46\r\n"
    "IsCancel=false\r\n"
    "IsFinal=true\r\n"
    "IsTraining=false\r\n"
    "ReportNo=11\r\n"
    "ReportID=20181026033619\r\n"
    "ReportTime=2018/10/26 03:36:42\r\n"
    "OccurTime=2018/10/26 03:36:08\r\n"
    "Magunitude=5.8\r\n"
    "EpicenterCoder=-\r\n"
    "EpicenterName=宮城県沖\r\n"
    "Epicenter=142.0 38.2\r\n"
    "Depth=40km\r\n"
    "MaxShindo=5弱\r\n"
    "HypeType=eew\r\n"
    "AlertType=警報\r\n";

}  // namespace

TEST(EewRec, DumpBlock) {
  EXPECT_EQ(JsonTestOutText(Report()).toStdString(), std::string(ReportBlock));
  TEEWRec cancel = Report();
  cancel.IsCancel = true;
  cancel.IsTraining = true;
  cancel.IsAlert = false;
  cancel.Epicenter = QPointF();
  const QStringList lines = JsonTestOutText(cancel).split("\r\n");
  // Guards the indexing below; the 18th piece is the empty text after the last CR LF.
  ASSERT_EQ(lines.size(), 18) << "17 lines, each ending CR LF";
  EXPECT_EQ(lines[2], "IsCancel=true");
  EXPECT_EQ(lines[4], "IsTraining=true");
  // A null position is written as zeros, not left blank.
  EXPECT_EQ(lines[12], "Epicenter=0.0 0.0");
  EXPECT_EQ(lines[16], QStringLiteral("AlertType=予報"));
  EXPECT_EQ(lines[17], "");
}

// A record that did not come through the parser (the training window) is cleaned too: a line
// break in a text cannot add lines to the log.
TEST(EewRec, DumpHoldsNoControlCharacters) {
  TEEWRec r = Report();
  r.EpicenterName = QStringLiteral("宮城県沖\r\nIsCancel=true");
  // Only the escape character goes; the printable "[31m" after it stays.
  r.Depth = "40km\x1b[31m";
  // U+202E reverses the display direction of text, and must be removed as well.
  r.ReportID = QStringLiteral("2018\u202e1026");
  const QString text = JsonTestOutText(r);
  EXPECT_EQ(text.count("\r\n"), 17);
  EXPECT_TRUE(text.contains(QStringLiteral("EpicenterName=宮城県沖IsCancel=true\r\n")));
  EXPECT_TRUE(text.contains("Depth=40km[31m\r\n"));
  EXPECT_TRUE(text.contains("ReportID=20181026\r\n"));
}

// EEW.log has one writer, the log thread: reports dumped from two threads stay whole blocks.
TEST(EewRec, JsonTestOutAppendsToEewLogThroughTheLogThread) {
  // The clock differs from the record's 2018 DateTime, so the expected block also shows that the
  // record's own time is written.
  TScopedFakeClock clock{TDateTime::Encode(2024, 1, 2, 3, 4, 5)};
  QTemporaryDir dir;
  constexpr int PerThread = 50;
  {
    TLog log(dir.path());
    auto dump = [] {
      for (int i = 0; i < PerThread; ++i) JsonTestOut(Report());
    };
    std::thread other(dump);
    dump();
    // The second thread must finish while the log still exists.
    other.join();
  }
  QFile f(QDir(dir.path()).filePath("EEW.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray all = f.readAll();
  const QByteArray block = QByteArray(ReportBlock);
  EXPECT_EQ(all.size(), block.size() * 2 * PerThread);
  // All 100 blocks are identical, so the order of the threads does not matter, but a block split
  // by another would break the match.
  EXPECT_EQ(all, block.repeated(2 * PerThread));
}
