/*
 * Reads the text of the training earthquakes and checks the records, the error reports and the
 * first-start copy of the shipped file. In the text an earthquake line is followed by its "=>>"
 * report lines, which end up in that earthquake's FReports. A read returns the earthquakes
 * together with an error text and line number, so the tests check Ok() before they index into the
 * result. The epicentre table is passed to the file reader and turns numeric codes into names.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/platform.h"

#include "training_test_support.h"

TEST(EEWData, TheShippedFileHoldsTheTwoRealSequencesWhole) {
  const TEEWDataRead read = ReadEEWDataFile(ShippedEEWData(), Epicenters());
  ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
  ASSERT_EQ(read.Earthquakes.size(), 2u);

  // Refers into the read result, which therefore has to stay alive as long as the record is used.
  const TMainListRec& tohoku = *read.Earthquakes[0];
  EXPECT_EQ(tohoku.ID, "20110311144640");
  EXPECT_EQ(tohoku.EqTime, TDateTime::Encode(2011, 3, 11, 14, 46, 18));
  EXPECT_EQ(tohoku.FEpicenter, 288);
  EXPECT_EQ(tohoku.EpicenterName, "三陸沖");
  EXPECT_EQ(tohoku.LonLat, QPointF(142.9, 38.1));
  EXPECT_FLOAT_EQ(tohoku.Magnitude, 9.0f);
  EXPECT_EQ(tohoku.DepthText(), "24km");
  EXPECT_TRUE(tohoku.Flag);
  ASSERT_EQ(tohoku.FReports.size(), 15u);
  EXPECT_EQ(tohoku.MaxShindoText(), "6弱");
  // GetReportRec counts from 0 while Index counts from 1, so position 3 is report 4.
  const TReportRec& fourth = *tohoku.GetReportRec(3);
  EXPECT_EQ(fourth.Index, 4);
  EXPECT_EQ(fourth.DateTime, TDateTime::Encode(2011, 3, 11, 14, 46, 48));
  // A report line carries neither the identifier nor the origin time; both are taken over from the
  // earthquake above it.
  EXPECT_EQ(fourth.FID, tohoku.ID);
  EXPECT_EQ(fourth.FEqTime, tohoku.EqTime);
  EXPECT_EQ(fourth.FEpicenterName, "三陸沖");
  EXPECT_EQ(fourth.FMaxShindo, "5弱");
  // The report keeps its own estimate of 10 km; the earthquake's 24 km does not overwrite it.
  EXPECT_EQ(fourth.FDepth, 10);
  EXPECT_TRUE(fourth.Flag);
  EXPECT_FALSE(tohoku.GetReportRec(0)->Flag);
  EXPECT_EQ(tohoku.GetReportRec(11)->FMaxShindo, "5強");
  // With 15 reports the last position is 14, so 15 is the first one past the end and gives null
  // instead of a record.
  EXPECT_EQ(tohoku.GetReportRec(15), nullptr);

  const TMainListRec& noto = *read.Earthquakes[1];
  EXPECT_EQ(noto.EpicenterName, "石川県能登地方");
  ASSERT_EQ(noto.FReports.size(), 23u);
  EXPECT_EQ(noto.FReports.front().FMaxShindo, "0") << "不明 counts as 0";
  EXPECT_EQ(noto.FReports.back().Index, 23);
  EXPECT_TRUE(noto.IsLastReport(noto.FReports.back()));
  EXPECT_FALSE(noto.IsLastReport(noto.FReports.front()));
}

TEST(EEWData, IntensitiesAreReadAsClassTexts) {
  const struct {
    const char* field;
    const char* text;
  } cases[] = {{"5+", "5強"}, {"5-", "5弱"}, {"6+", "6強"}, {"6-", "6弱"}, {"3", "3"},
               {" 4 ", "4"},  {"7", "7"},    {"不明", "0"}, {"", "0"},    {"x", "0"}};
  // The case text goes into the seventh report field. Plus and minus become 強 and 弱, and blanks
  // around a digit are dropped. An unknown text such as "x" still reads without error and counts
  // as "0", unlike a malformed number in the other fields.
  for (const auto& c : cases) {
    const TEEWDataRead read = ReadData(QStringLiteral("2011/03/11-14:46:18,A,288,142.9,38.1,9.0,24km,1\n"
                                                      "  =>>2011/03/11-14:46:45,1,142.7,38.2,4.3,10,%1,0")
                                           .arg(QString::fromUtf8(c.field)));
    ASSERT_TRUE(read.Ok()) << c.field;
    EXPECT_EQ(read.Earthquakes[0]->FReports[0].FMaxShindo, QString::fromUtf8(c.text)) << c.field;
  }
}

TEST(EEWData, ReportsAreNumberedByPositionAndCodeZeroIsNamedCancelled) {
  // One text gathers the tolerated variations: blank lines, CRLF, blanks around fields, a depth
  // with or without its unit and a surplus ninth field. The reports carry the numbers 7 and 3, yet
  // get the indexes 1 and 2.
  const TEEWDataRead read = ReadData(QStringLiteral("\n2020/01/01-9:00:00,\"ID,1\",0, 140.0 ,35.0,4.5, 30 km ,0,extra\n\n"
                                                    "  =>>2020/01/01-09:00:05,7,140.0,35.0,4.5,30km,2,0\r\n"
                                                    "  =>>2020/01/01-09:00:09,3,140.0,35.0,4.5,30,2,1\n"));
  ASSERT_TRUE(read.Ok()) << read.Error.toStdString();
  const TMainListRec& eq = *read.Earthquakes[0];
  EXPECT_EQ(eq.ID, "ID,1") << "a quoted field keeps its comma";
  EXPECT_EQ(eq.EqTime, TDateTime::Encode(2020, 1, 1, 9, 0, 0)) << "one-digit hour";
  EXPECT_EQ(eq.EpicenterName, "キャンセル");
  // Code 0 supplies the name キャンセル but does not make the record a cancellation; code that needs to
  // know must look at IsCancel, not at the name.
  EXPECT_FALSE(eq.IsCancel);
  EXPECT_EQ(eq.FDepth, 30);
  EXPECT_FALSE(eq.Flag);
  ASSERT_EQ(eq.FReports.size(), 2u);
  EXPECT_EQ(eq.FReports[0].Index, 1);
  EXPECT_EQ(eq.FReports[1].Index, 2);
  EXPECT_FALSE(eq.FReports[0].IsCancel);
}

// A broken line stops the reading and is named by its number; the earthquakes above it stay, except
// the one the broken line belongs to.
TEST(EEWData, ABrokenLineIsReportedByItsNumber) {
  const QString good = QStringLiteral("2011/03/11-14:46:18,A,288,142.9,38.1,9.0,24km,1\n"
                                      "  =>>2011/03/11-14:46:45,1,142.7,38.2,4.3,10,1,0\n");
  const struct {
    const char* name;
    QString text;
    int line;
    size_t kept;
  } cases[] = {
      {"report before any earthquake", "  =>>2011/03/11-14:46:45,1,142.7,38.2,4.3,10,1,0\n" + good, 1, 0},
      {"magnitude not a number", good + "2011/03/12-01:00:00,B,288,142.9,38.1,M9,24km,1\n", 3, 1},
      {"broken report drops its earthquake",
       good + "2011/03/12-01:00:00,B,288,142.9,38.1,9.0,24km,1\n  =>>2011/03/12-01:00:05,1,142.7,38.2,4.3\n", 4, 1},
      {"too few fields", "2011/03/11-14:46:18,A,288,142.9\n", 1, 0},
      {"not a time", "2011-03-11 14:46:18,A,288,142.9,38.1,9.0,24km,1\n", 1, 0},
      {"no such date", "2011/13/11-14:46:18,A,288,142.9,38.1,9.0,24km,1\n", 1, 0},
      {"depth not an integer", "2011/03/11-14:46:18,A,288,142.9,38.1,9.0,deep,1\n", 1, 0},
      {"code not an integer", "2011/03/11-14:46:18,A,28.8,142.9,38.1,9.0,24km,1\n", 1, 0},
      {"report time broken", good + "  =>>2011/03/11-14:46,2,142.7,38.2,4.3,10,1,0\n", 3, 0},
      {"report number not an integer", good + "  =>>2011/03/11-14:46:50,two,142.7,38.2,4.3,10,1,0\n", 3, 0},
      {"unclosed quote", "2011/03/11-14:46:18,\"A,288,142.9,38.1,9.0,24km,1\n", 1, 0},
      {"latitude out of range", "2011/03/11-14:46:18,A,288,142.9,138.1,9.0,24km,1\n", 1, 0},
      {"magnitude not finite", "2011/03/11-14:46:18,A,288,142.9,38.1,nan,24km,1\n", 1, 0},
      {"empty identifier", "2011/03/11-14:46:18,,288,142.9,38.1,9.0,24km,1\n", 1, 0},
  };
  for (const auto& c : cases) {
    const TEEWDataRead read = ReadData(c.text);
    EXPECT_FALSE(read.Ok()) << c.name;
    EXPECT_EQ(read.ErrorLine, c.line) << c.name;
    EXPECT_TRUE(read.Error.startsWith(QStringLiteral("%1行目: ").arg(c.line))) << c.name << ": " << read.Error.toStdString();
    EXPECT_EQ(read.Earthquakes.size(), c.kept) << c.name;
  }
}

TEST(EEWData, AMissingFileIsAnErrorWithoutALine) {
  const TEEWDataRead read = ReadEEWDataFile(QStringLiteral("/nonexistent/EEWData.txt"), Epicenters());
  EXPECT_FALSE(read.Ok());
  // Line numbers start at 1, so 0 marks an error that belongs to no line.
  EXPECT_EQ(read.ErrorLine, 0);
  EXPECT_TRUE(read.Earthquakes.empty());
}

TEST(EEWData, TheChooserTableHasTheEpicentresFrom100) {
  EXPECT_EQ(Epicenters().size(), 332u);
  // The table starts at code 100, so a code is not a position in it and has to be looked up.
  EXPECT_EQ(Epicenters().front().Code, 100);
  EXPECT_EQ(TrainingEpicenterName(288, Epicenters()), "三陸沖");
  EXPECT_EQ(TrainingEpicenterName(11, Epicenters()), "") << "regional rows are not epicentres";
  // Code 0 lies below the first table row but still has a name, while an unknown code such as 11
  // gives an empty one.
  EXPECT_EQ(TrainingEpicenterName(0, Epicenters()), "キャンセル");
}

// The shipped drills reach the data folder on start, never over the user's own file.
TEST(EEWData, TheShippedFileIsCopiedOnlyWhenTheUserHasNone) {
  const QString shipped = QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp");
  QFile original(ShippedEEWData());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // The expected bytes come from the shipped file itself, so editing the drills does not break
  // this test.
  const QByteArray shippedBytes = original.readAll();
  const struct {
    const char* name;
    QByteArray before;  // empty: the user has no file
    QByteArray after;
  } cases[] = {{"no file", {}, shippedBytes}, {"own file", "own drills\n", "own drills\n"}};
  for (const auto& c : cases) {
    // A new folder for each case; otherwise the copy made by the first would count as the user's
    // own file in the second.
    QTemporaryDir appDir;
    const QString path = QDir(appDir.path()).filePath(QString::fromLatin1(EEWDataFileName));
    if (!c.before.isEmpty()) {
      // The block closes the file at its end, which flushes the user's bytes to disk before
      // CopyStartUpFiles runs.
      QFile own(path);
      ASSERT_TRUE(own.open(QIODevice::WriteOnly));
      own.write(c.before);
    }
    CopyStartUpFiles(shipped, appDir.path());
    QFile result(path);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << c.name;
    EXPECT_EQ(result.readAll(), c.after) << c.name;
  }
}
