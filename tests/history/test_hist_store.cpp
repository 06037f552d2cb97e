/*
 * Runs the history store on real files in a temporary folder through three cases: a normal
 * restart, a file that is not a database, and a file locked by another connection. Rec builds
 * records whose times count back from the fixed Now, and Names reduces a loaded list to its
 * epicentre names, so that content and order compare in one step. A store closes at the end of its
 * block, which lets a test open the same path again as a restart would.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "common/clock.h"
#include "history/hist_store.h"
#include "support/log_capture.h"

namespace {

const TDateTime Now = TDateTime::Encode(2026, 12, 14, 12, 0, 0);

TEqHistRec Rec(int agoHours, const QString& name) {
  TEqHistRec r;
  r.EqHistSite = asAquaCmt;
  r.OccurDateTime = Now - std::chrono::hours(agoHours);
  // 90 s after the event, so a store that mixed up the two time fields would fail the comparison.
  r.AcquisitionTime = r.OccurDateTime + std::chrono::seconds(90);
  r.EpiCenterName = name;
  r.EpiCenterPos = QPointF(142.4, 38.3);
  r.Depth = QStringLiteral("20km");
  r.Magnitude = QStringLiteral("Mw7.3");
  r.MapUrl = QStringLiteral("http://127.0.0.1/map.png");
  // The length is given because the data holds a zero byte; without it the array would end there
  // and binary storage would go untested.
  r.MapStream = QByteArray("\x89PNG\r\n\x1a\n\0\1", 10);
  r.DetailsText = QStringLiteral("text");
  return r;
}

QStringList Names(const std::vector<TEqHistRec>& recs) {
  QStringList names;
  for (const auto& r : recs) names << r.EpiCenterName;
  return names;
}

}  // namespace

TEST(HistStore, ARestartKeepsTheRecordsAndExpiryDropsThem) {
  TLogCapture log;
  QTemporaryDir dir;
  const QString path = dir.filePath(THistStore::FileName);
  {
    THistStore store(path);
    ASSERT_TRUE(store.IsOpen());
    // The second argument is the expiry limit. 30 hours is inside 48, so this record must still be
    // there after the restart.
    EXPECT_TRUE(store.Save(Rec(30, "old"), Now - std::chrono::hours(48)));
    EXPECT_TRUE(store.Save(Rec(2, "a"), Now - std::chrono::hours(48)));
    EXPECT_TRUE(store.Save(Rec(1, "b"), Now - std::chrono::hours(48)));
  }
  {
    THistStore store(path);
    const auto recs = store.Load(Now - std::chrono::hours(48));
    ASSERT_EQ(Names(recs), QStringList({"old", "a", "b"}));
    const TEqHistRec expected = Rec(30, "old");
    EXPECT_EQ(recs[0].EqHistSite, expected.EqHistSite);
    EXPECT_EQ(recs[0].OccurDateTime, expected.OccurDateTime);
    EXPECT_EQ(recs[0].AcquisitionTime, expected.AcquisitionTime);
    EXPECT_EQ(recs[0].EpiCenterPos, expected.EpiCenterPos);
    EXPECT_EQ(recs[0].Magnitude, expected.Magnitude);
    EXPECT_EQ(recs[0].MapStream, expected.MapStream);
    EXPECT_EQ(recs[0].DetailsText, expected.DetailsText);
    // Reading asks only for the retention time; a write drops what has expired from the file.
    EXPECT_EQ(Names(store.Load(Now - std::chrono::hours(24))), QStringList({"a", "b"}));
    // With a 24-hour limit this write removes "old", which is 30 hours old.
    EXPECT_TRUE(store.Save(Rec(0, "c"), Now - std::chrono::hours(24)));
    // A limit far in the past filters nothing out, so this shows what the file really holds.
    EXPECT_EQ(Names(store.Load(TDateTime::FromMs(1))), QStringList({"a", "b", "c"}));
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST(HistStore, ABrokenFileIsSetAsideAndAFreshOneStarted) {
  TLogCapture log;
  QTemporaryDir dir;
  const QString path = dir.filePath(THistStore::FileName);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(8192, '\x5a'));  // not a database
  f.close();
  {
    THistStore store(path);
    ASSERT_TRUE(store.IsOpen());
    EXPECT_EQ(store.FilePath(), path);
    EXPECT_TRUE(store.Save(Rec(1, "a"), Now - std::chrono::hours(24)));
  }
  const QStringList broken = QDir(dir.path()).entryList({QStringLiteral("EqHistory.db.broken-*")});
  ASSERT_EQ(broken.size(), 1);
  QFile old(dir.filePath(broken[0]));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray(8192, '\x5a'));  // kept as it was
  // Setting the file aside must be reported, and only once.
  EXPECT_EQ(log.Take().size(), 1u);
  THistStore again(path);
  EXPECT_EQ(Names(again.Load(TDateTime::FromMs(1))), QStringList({"a"}));
}

TEST(HistStore, ALockedFileIsLeftAloneAndAnotherUsed) {
  TLogCapture log;
  QTemporaryDir dir;
  const QString path = dir.filePath(THistStore::FileName);
  { THistStore first(path); }
  {
    // The connection and its query live in this block because Qt wants both gone before
    // removeDatabase is called.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(path);
    ASSERT_TRUE(other.open());
    QSqlQuery hold(other);
    // An exclusive transaction keeps the store out of the file. It is held until the store below
    // has been destroyed.
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
      THistStore store(path);
      ASSERT_TRUE(store.IsOpen());
      EXPECT_NE(store.FilePath(), path);
      EXPECT_TRUE(QFileInfo(store.FilePath()).fileName().startsWith(QStringLiteral("EqHistory-")));
      EXPECT_TRUE(store.Save(Rec(1, "a"), Now - std::chrono::hours(24)));
    }
    hold.exec(QStringLiteral("ROLLBACK"));
    hold.finish();
    other.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("other"));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(log.Take().size(), 1u);
}
