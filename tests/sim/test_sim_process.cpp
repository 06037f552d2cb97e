// soriva-sim as scripts/demo runs it: ports file, settings file, request log, fault switches on the
// command line, and a clean end on SIGTERM.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "common/clock.h"
#include "common/http_client.h"
#include "sim/sim_request_log.h"
#include "time/sntp.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

TEST(SimProcess, RunsAsTheDemoStartsIt) {
  QTemporaryDir dir;
  QFile ini(dir.filePath("Soriva.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // One key has to survive the rewrite, BaseURL has to be replaced, and NTPPort is absent here, so
  // it has to be added.
  ini.write("[Basic]\r\nKyoshinAutoStart=1\r\n[KyoshinAccess]\r\nBaseURL=http://example.invalid/\r\n");
  ini.close();

  QProcess sim;
  // The fault is limited to one use and to the eew target, so the image request made before it
  // neither fails nor uses it up.
  sim.start(QStringLiteral(SORIVA_SIM_EXE),
            {"--scenario", "quiet", "--ports-file", dir.filePath("ports"), "--ini", dir.filePath("Soriva.ini"), "--log",
             dir.filePath("requests.log"), "--fault", "500,count=1,target=eew"});
  ASSERT_TRUE(sim.waitForStarted(5000));
  // The ports file is written last, once both servers listen.
  for (int i = 0; i < 500 && ReadText(dir.filePath("ports")).isEmpty(); ++i) QThread::msleep(10);
  // The wait above gives up after about 5 s; the text is then still empty, and the next check
  // fails with the simulator's error output.
  const QString ports = ReadText(dir.filePath("ports"));
  ASSERT_TRUE(ports.startsWith("http=")) << sim.readAllStandardError().toStdString();
  // The first line is "http=" and the port, the second "ntp=" and the port; mid() cuts off the 5
  // and 4 characters of the names.
  const QString http = ports.section('\n', 0, 0).mid(5);
  const QString ntp = ports.section('\n', 1, 1).mid(4);
  EXPECT_GT(http.toInt(), 0);
  EXPECT_GT(ntp.toInt(), 0);

  const QString settings = ReadText(dir.filePath("Soriva.ini"));
  EXPECT_TRUE(settings.contains("KyoshinAutoStart=1\r\n"));
  EXPECT_TRUE(settings.contains(QStringLiteral("BaseURL=http://127.0.0.1:%1/\r\n").arg(http)));
  EXPECT_TRUE(settings.contains(QStringLiteral("NTPPort=%1\r\n").arg(ntp)));
  EXPECT_FALSE(settings.contains("example.invalid"));

  // A second well in the past is published; the switch from the command line hits the first document.
  const TDateTime t = Clock().NowJst().TruncSecond() - 5s;
  const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(http);
  THttpClient client;
  const THttpResult image = client.Get(base + "data/map_img/RealTimeImg/jma_s/" + t.ToString("yyyyMMdd") + "/" +
                                       t.ToString("yyyyMMddhhmmss") + ".jma_s.gif");
  EXPECT_EQ(image.Outcome, THttpOutcome::Ok);
  EXPECT_TRUE(image.Body.startsWith("GIF89a"));
  const QString eew = base + "webservice/hypo/eew/" + t.ToString("yyyyMMddhhmmss") + ".json?jQuery0";
  // The same address is asked twice: the first request uses up the fault, the second gets the
  // ordinary document, which for the quiet scenario says there is no data.
  EXPECT_EQ(client.Get(eew).Status, 500);
  EXPECT_TRUE(client.Get(eew).Body.contains("データがありません"));

  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(5000));
  // A process killed by the signal itself would report CrashExit, so this shows that SIGTERM was
  // handled and the program ended on its own.
  EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(sim.exitCode(), 0);
  const QStringList lines = ReadText(dir.filePath("requests.log")).split('\n', Qt::SkipEmptyParts);
  // One line for each request above, in order: the image, the failed document and the good one.
  // Another request in this test would change the count and the indices.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(TSimLogEntry::FromLine(lines[0])->Answer, QStringLiteral("200"));
  EXPECT_EQ(TSimLogEntry::FromLine(lines[1])->Answer, QStringLiteral("500"));
  // The stamp is the second named in the requested address, not the time the request arrived.
  EXPECT_EQ(TSimLogEntry::FromLine(lines[2])->Stamp, t);
}

TEST(SimProcess, RefusesABrokenScenario) {
  QTemporaryDir dir;
  QFile f(dir.filePath("bad.scn"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("quake: lat 35\n");
  f.close();
  QProcess sim;
  // No ports file or terminate() is needed, as the program has to end by itself when the scenario
  // can't be read, and name the line at fault.
  sim.start(QStringLiteral(SORIVA_SIM_EXE), {"--scenario", dir.filePath("bad.scn")});
  ASSERT_TRUE(sim.waitForFinished(5000));
  EXPECT_EQ(sim.exitCode(), 1);
  EXPECT_TRUE(sim.readAllStandardError().contains("line 1"));
}

// The roughness from the command line reaches the running simulator: its status, its site's
// clock and its NTP answers. A value out of range is refused.
TEST(SimProcess, CommandLineSetsTheRoughness) {
  QTemporaryDir dir;
  QProcess sim;
  // The offset is in milliseconds, so the site's clock runs one minute behind this machine's.
  sim.start(QStringLiteral(SORIVA_SIM_EXE), {"--scenario", "quiet", "--ports-file", dir.filePath("ports"), "--jitter",
                                             "120", "--clock-offset", "-60000"});
  ASSERT_TRUE(sim.waitForStarted(5000));
  for (int i = 0; i < 500 && ReadText(dir.filePath("ports")).isEmpty(); ++i) QThread::msleep(10);
  const QString ports = ReadText(dir.filePath("ports"));
  ASSERT_TRUE(ports.startsWith("http=")) << sim.readAllStandardError().toStdString();
  const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(ports.section('\n', 0, 0).mid(5));

  THttpClient client;
  const QByteArray status = client.Get(base + "_sim/status").Body;
  // The tab before and the newline after pin the whole value: 1200 would not match.
  EXPECT_TRUE(status.contains("jitter_ms\t120\n")) << status.toStdString();
  EXPECT_TRUE(status.contains("clock_offset_ms\t-60000\n")) << status.toStdString();
  // A second published by this machine's clock lies a minute ahead of the site's.
  const TDateTime t = Clock().NowJst().TruncSecond() - 5s;
  auto image = [&](TDateTime second) {
    return client.Get(base + "data/map_img/RealTimeImg/jma_s/" + second.ToString("yyyyMMdd") + "/" +
                      second.ToString("yyyyMMddhhmmss") + ".jma_s.gif").Status;
  };
  // At the site t is still about 55 s in the future, so it isn't published yet; 60 s earlier is
  // about 5 s in its past, so that image is there.
  EXPECT_EQ(image(t), 404);
  EXPECT_EQ(image(t - 60s), 200);
  TSntpConfig ntp;
  ntp.Host = QStringLiteral("127.0.0.1");
  ntp.Port = ports.section('\n', 1, 1).mid(4).toInt();
  const TSntpResult offset = SntpExchange(ntp);
  ASSERT_TRUE(offset.Ok) << offset.Error.toStdString();
  // The offset counts this machine's clock minus the server's, so a server 60 s behind gives plus
  // 60000. The 200 ms leave room for the exchange itself.
  EXPECT_NEAR(double(offset.OffsetMs), 60000, 200);
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(5000));

  QProcess refused;
  // The value is not a number, so the program has to exit with 1 instead of starting with some
  // default.
  refused.start(QStringLiteral(SORIVA_SIM_EXE), {"--scenario", "quiet", "--jitter", "soon"});
  ASSERT_TRUE(refused.waitForFinished(5000));
  EXPECT_EQ(refused.exitCode(), 1);
}
