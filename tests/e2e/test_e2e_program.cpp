// The whole program against the simulator, both as separate processes, as `make demo` runs them:
// soriva polls the simulated monitor site, sets its clock by the simulated NTP server (whose world
// runs 20 s ahead of this machine, as for a PC 20 s slow), measures the site's publication delay
// and then asks for each image just after it is published; closing it (SIGTERM) ends every
// worker. E2E_PROGRAM_SECONDS sets the run length (default 60 s).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>

#include "percentile.h"
#include "program_environment.h"
#include "sim/sim_request_log.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

TEST(EndToEnd, WholeProgramAgainstTheSimulator) {
#if defined(__SANITIZE_THREAD__)
  // The program's sound player decodes in GStreamer's threads (libmpg123), which hand buffers
  // over inside uninstrumented libraries: ThreadSanitizer stops the program on those hand-overs.
  GTEST_SKIP() << "GStreamer's decoder threads are invisible to ThreadSanitizer";
#endif
  const int seconds = qEnvironmentVariableIsSet("E2E_PROGRAM_SECONDS") ? std::max(30, qEnvironmentVariableIntValue("E2E_PROGRAM_SECONDS")) : 60;
  constexpr int PublishDelayMs = 1500;
  // Without jitter each second is published exactly PublishDelayMs after it, so the spread of the
  // requests below is the program's own. The log's times are the world's: they fit the stamps only
  // once the program has corrected its clock.
  constexpr int ClockOffsetMs = 20000;
  QTemporaryDir dir;
  const QString appDir = dir.filePath("app");

  QProcess sim;
  sim.start(QStringLiteral(SORIVA_SIM_EXE),
            {"--scenario", "miyagi", "--skip", "30", "--delay", QString::number(PublishDelayMs), "--jitter", "0",
             "--clock-offset", QString::number(ClockOffsetMs), "--ports-file",
             dir.filePath("ports"), "--ini", dir.filePath("Soriva.ini"), "--log", dir.filePath("requests.log")});
  ASSERT_TRUE(sim.waitForStarted(5000));
  for (int i = 0; i < 500 && ReadText(dir.filePath("ports")).isEmpty(); ++i) QThread::msleep(10);
  ASSERT_FALSE(ReadText(dir.filePath("ports")).isEmpty()) << sim.readAllStandardError().toStdString();
  ASSERT_TRUE(QDir().mkpath(appDir));
  ASSERT_TRUE(QFile::copy(dir.filePath("Soriva.ini"), appDir + "/Soriva.ini"));

  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment(dir.path()));
  program.setProcessChannelMode(QProcess::MergedChannels);
  const auto started = std::chrono::steady_clock::now();
  program.start(QStringLiteral(SORIVA_EXE), {"--appdir", appDir});
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_FALSE(program.waitForFinished(seconds * 1000)) << "ended early: " << program.readAll().toStdString();
  program.terminate();  // SIGTERM: the program closes as when its window is closed
  ASSERT_TRUE(program.waitForFinished(30000));
  const double closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() - seconds * 1000.0;
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAll().right(4000).toStdString();
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(5000));

  std::vector<TSimLogEntry> log;
  for (const QString& line : ReadText(dir.filePath("requests.log")).split('\n', Qt::SkipEmptyParts))
    if (auto e = TSimLogEntry::FromLine(line)) log.push_back(*e);
  ASSERT_FALSE(log.empty());

  // Every image address in the site's form, for a Japan-time second.
  for (const TSimLogEntry& e : log) {
    if (e.Target != TSimTarget::Image && e.Target != TSimTarget::Probe) continue;
    const QByteArray expected = "/data/map_img/RealTimeImg/" + e.Kind + "/" + e.Stamp.ToString("yyyyMMdd").toLatin1() +
                                "/" + e.Stamp.ToString("yyyyMMddhhmmss").toLatin1() + "." + e.Kind + ".gif";
    EXPECT_EQ(e.Path.toStdString(), expected.toStdString());
  }

  // The clock: an NTP exchange, then the probe of the site's delay (404 while it waits for a
  // second to appear), after which the pollers follow the measured delay.
  const auto ntp = std::find_if(log.begin(), log.end(), [](const TSimLogEntry& e) { return e.Target == TSimTarget::Ntp; });
  ASSERT_NE(ntp, log.end()) << "no NTP request";
  std::vector<std::pair<TDateTime, TDateTime>> bursts;  // probe bursts: first and last arrival
  for (const TSimLogEntry& e : log) {
    if (e.Target != TSimTarget::Probe) continue;
    if (bursts.empty() || e.Arrival - bursts.back().second > 1000ms) bursts.emplace_back(e.Arrival, e.Arrival);
    bursts.back().second = e.Arrival;
  }
  ASSERT_FALSE(bursts.empty()) << "no delay measurement";
  EXPECT_GE(bursts.front().first, ntp->Arrival);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const TSimLogEntry& e) {
    return e.Target == TSimTarget::Probe && e.Answer == QLatin1String("404");
  }));
  // Until the exchange the program's clock is 20 s slow: it asks for seconds at least that old.
  int beforeNtp = 0;
  for (const TSimLogEntry& e : log) {
    if (e.Target != TSimTarget::Image || e.Arrival >= ntp->Arrival) continue;
    ++beforeNtp;
    EXPECT_GE((e.Arrival - e.Stamp).count(), ClockOffsetMs) << e.Line().toStdString();
  }
  EXPECT_GT(beforeNtp, 0);
  auto settled = [&](TDateTime t) {
    if (t <= bursts.front().second + 1000ms) return false;
    for (const auto& [first, last] : bursts)
      if (t >= first && t <= last + 1000ms) return false;
    return true;
  };

  // After the measurement: each second of the displayed kind fetched once, soon after its
  // publication, after at most two requests that came too early.
  std::vector<int64_t> late;
  std::vector<TDateTime> stamps;
  std::map<int64_t, int> asked;
  for (const TSimLogEntry& e : log) {
    if (e.Target != TSimTarget::Image || e.Kind != "acmap_s" || !settled(e.Arrival)) continue;
    EXPECT_LE(++asked[e.Stamp.Ms()], 3) << e.Line().toStdString();
    if (e.Answer == QLatin1String("404")) continue;
    EXPECT_EQ(e.Answer, QStringLiteral("200")) << e.Line().toStdString();
    late.push_back((e.Arrival - e.Stamp).count() - PublishDelayMs);
    stamps.push_back(e.Stamp);
  }
  ASSERT_GE(late.size(), 10u);
  // A new measurement may move the plan by a second or two; otherwise every second comes once.
  int gaps = 0;
  for (size_t i = 1; i < stamps.size(); ++i) gaps += (stamps[i] - stamps[i - 1]) != 1s;
  EXPECT_LE(gaps, int(bursts.size()));
  std::printf("%zu probe bursts; %zu requests after the delay measurement: after publication by p50 %lld ms, p95 %lld ms, "
              "min %lld ms, max %lld ms; closing took %.0f ms\n",
              bursts.size(), late.size(), (long long)Percentile(late, 0.5), (long long)Percentile(late, 0.95),
              (long long)*std::min_element(late.begin(), late.end()), (long long)*std::max_element(late.begin(), late.end()),
              closeMs);
  EXPECT_GE(*std::min_element(late.begin(), late.end()), 0);
  // The images come soon after their publication (at the first request, or at a retry within the
  // safety delay while the timing learns the site), far below the 4 s assumed before measuring, and
  // keep to their plan: the spread is the safety delay, with room for a loaded machine's scheduling.
  EXPECT_LE(Percentile(late, 0.95), 1000);
  EXPECT_LE(Percentile(late, 0.95) - Percentile(late, 0.05), 150);

  // The logs: start and end, every poller started, and no worker ended by an error.
  const QString info = ReadText(appDir + "/SorivaInfo.log");
  EXPECT_TRUE(info.contains("---------- Soriva: Start"));
  EXPECT_TRUE(info.contains("---------- Soriva: End"));
  EXPECT_EQ(info.count("TKyoshinAccess:start thread"), 3);
  const QString errors = ReadText(appDir + "/SorivaError.log");
  EXPECT_FALSE(errors.contains(".Execute")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("TKyoshinAccess")) << errors.toStdString();
}
