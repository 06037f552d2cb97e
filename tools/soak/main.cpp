// soriva-soak: the whole program against soriva-sim while a warning scenario with shaking plays and
// the simulator's fault switches are thrown one after the other. Reports, and fails (exit code 1)
// when one of them is off:
//   - crashes: the program must run until the end;
//   - stuck workers: a worker at work without a wait for more than StuckMs, or a heartbeat file
//     that stops changing (the GUI thread);
//   - recovery: from the end of each fault to the next image the site served whole (<= 2 s);
//   - each fault in the log where it belongs;
//   - EEW.log: every report of the scenario that came while the program was listening;
//   - a clean close on SIGTERM (exit code 0, "Soriva: End" in the log).
//
//   soriva-soak [--seconds N (600)] [--out DIR (a temporary folder)] [--scenario NAME (tohoku2011)]
//               [--recovery-limit MS (2000)]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/clock.h"
#include "common/http_client.h"
#include "sim/sim_levels.h"
#include "sim/sim_request_log.h"

using namespace std::chrono_literals;

namespace {

constexpr int64_t StuckMs = 60'000;       // longer than any time-out of the program
constexpr int WarmUpSec = 25;              // start, NTP exchange, delay measurement
// Each switch stays on for less than the five failed seconds after which a poller pauses for
// KyoshinBasic.ErrorWaitTime (16 s by default), then the site is well for a while.
constexpr int FaultSec = 3;
constexpr int RecoverSec = 5;

// One fault switch, the log that must tell of it (empty: none, such as a 404 before publication)
// and a text of that log's lines. Switches that hit the warning document are thrown only while no
// report is due: a report that is current for one second would be lost to them by design.
struct TFaultPlan {
  const char* Switch;
  const char* Log;
  const char* Text;
  bool HitsWarnings = false;
  bool Ntp = false;
};
const TFaultPlan Plans[] = {
    {"404,always,target=image", "", ""},
    {"500,always,target=image", "NetError.log", "GetFromSite1"},
    {"reset,always,target=image", "NetError.log", "GetFromSite0"},
    {"stall,count=2,ms=12000,target=image", "NetError.log", "GetFromSite2"},
    {"truncate,always,target=image", "NetError.log", "GetFromSite2"},
    {"bad-gif,always", "SorivaError.log", "TKyoshinAccess"},
    {"huge-gif,always", "SorivaError.log", "not a GIF image"},
    {"wrong-size-gif,always", "SorivaError.log", "does not hold the station pixels"},
    {"garbage-json,always", "SorivaError.log", "TEEWJson", true},
    {"500,always,target=eew", "NetError.log", "TEEWJson.AccessNow1", true},
    {"ntp-lie,ms=5000,always", "", "", false, true},
    {"ntp-drop,always", "NetError.log", "TNTPClient", false, true},
    {"ntp-unsync,always", "", "", false, true},
    {"ntp-kod,always", "", "", false, true},
};

struct TFaultRun {
  const TFaultPlan* Plan;
  TDateTime From, To;
  int Hits = 0;            // requests the switch answered
  int64_t RecoveryMs = -1; // to the next whole image; -1: none came
};

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool Control(THttpClient& http, int port, const QString& what) {
  THttpRequest r;
  r.Url = QStringLiteral("http://127.0.0.1:%1/_sim/%2").arg(port).arg(what);
  r.ConnectTimeoutMs = r.ReadTimeoutMs = r.TotalTimeoutMs = 3000;
  return http.Perform(r).Ok();
}

// The heartbeat file: the largest time any worker has been at work without a wait.
struct TBeats {
  int64_t FileTime = -1;
  std::map<QString, int64_t> BusyMs;
};
TBeats ReadBeats(const QString& path) {
  TBeats b;
  for (const QString& line : ReadAll(path).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("time "))) {
      b.FileTime = line.mid(5).toLongLong();
      continue;
    }
    const QStringList f = line.split('\t');
    if (f.size() == 3) b.BusyMs[f[0]] = std::max<int64_t>(b.BusyMs[f[0]], f[2].toLongLong());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOptions({{"seconds", "run length", "N", "600"},
                     {"out", "folder for the run (kept)", "DIR"},
                     {"scenario", "a warning scenario with shaking", "NAME", "tohoku2011"},
                     {"recovery-limit", "longest time from a fault's end to the next whole image", "MS", "2000"},
                     {"sim", "soriva-sim", "EXE", SORIVA_SIM_EXE},
                     {"program", "soriva", "EXE", SORIVA_EXE}});
  parser.process(app);
  const int seconds = std::max(60, parser.value("seconds").toInt());
  const int64_t RecoveryLimitMs = parser.value("recovery-limit").toLongLong();
  QTemporaryDir temp;
  const QString out = parser.isSet("out") ? parser.value("out") : temp.path();
  QDir(out).removeRecursively();
  const QString appDir = out + "/app";
  QDir().mkpath(appDir);
  std::printf("soak: %d s of %s with every fault switch; folder %s\n", seconds, qPrintable(parser.value("scenario")),
              qPrintable(out));

  // The simulator: ±50 ms of publication jitter around the delay's middle.
  QProcess sim;
  sim.setProcessChannelMode(QProcess::MergedChannels);
  sim.setStandardOutputFile(out + "/sim.out");
  sim.start(parser.value("sim"), {"--scenario", parser.value("scenario"), "--jitter", "100", "--ports-file",
                                  out + "/ports", "--ini", appDir + "/Soriva.ini", "--log", out + "/requests.log"});
  if (!sim.waitForStarted(5000)) return std::fprintf(stderr, "soak: soriva-sim does not start\n"), 2;
  int port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    for (const QString& l : ReadAll(out + "/ports").split('\n'))
      if (l.startsWith("http=")) port = l.mid(5).toInt();
    if (port == 0) QThread::msleep(10);
  }
  if (port == 0) return std::fprintf(stderr, "soak: soriva-sim gave no port\n"), 2;
  THttpClient http;
  TDateTime simStart;
  for (const QString& l : [&] {
         THttpRequest r;
         r.Url = QStringLiteral("http://127.0.0.1:%1/_sim/status").arg(port);
         return QString::fromUtf8(http.Perform(r).Body).split('\n');
       }())
    if (l.startsWith("start\t") && l.size() >= 25)  // yyyy/MM/dd hh:mm:ss
      simStart = TDateTime::Encode(l.mid(6, 4).toInt(), l.mid(11, 2).toInt(), l.mid(14, 2).toInt(), l.mid(17, 2).toInt(),
                                   l.mid(20, 2).toInt(), l.mid(23, 2).toInt());
  QString error;
  const auto levels = LoadSimLevels(parser.value("scenario"), simStart, &error);
  if (!levels || simStart.IsZero()) return std::fprintf(stderr, "soak: %s\n", qPrintable(error)), 2;
  // The reports' times in the world of the simulator (no clock offset in these scenarios).
  std::vector<std::pair<int, TDateTime>> reports;
  const double repeat = levels->Scenario().RepeatSec;
  for (double play = 0; play < seconds + 60; play += repeat > 0 ? repeat : 1e9)
    for (const TSimQuake& q : levels->Scenario().Quakes)
      for (const TSimReport& r : q.Reports)
        reports.emplace_back(r.Number, simStart + std::chrono::milliseconds(int64_t((play + q.OriginSec + r.AfterOriginSec) * 1000)));
  const auto reportDue = [&](TDateTime from, TDateTime to) {
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.second >= from - 3s && r.second <= to + 3s; });
  };

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", out);
  env.insert("SORIVA_HEARTBEAT_FILE", out + "/heartbeat");
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.setStandardOutputFile(out + "/program.out");
  program.start(parser.value("program"), {"--appdir", appDir});
  if (!program.waitForStarted(10000)) return std::fprintf(stderr, "soak: soriva does not start\n"), 2;
  const TDateTime programStart = Clock().NowJst();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

  std::vector<TFaultRun> runs;
  std::map<QString, int64_t> busiest;
  int64_t lastBeatFile = -1, beatStillMs = 0, beatStillMaxMs = 0;
  size_t next = 0;
  bool crashed = false;
  auto phaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(WarmUpSec);
  bool faultOn = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (program.waitForFinished(1000)) {
      crashed = true;
      break;
    }
    const TBeats beats = ReadBeats(out + "/heartbeat");
    for (const auto& [name, ms] : beats.BusyMs) busiest[name] = std::max(busiest[name], ms);
    beatStillMs = beats.FileTime >= 0 && beats.FileTime == lastBeatFile ? beatStillMs + 1000 : 0;
    beatStillMaxMs = std::max(beatStillMaxMs, beatStillMs);
    lastBeatFile = beats.FileTime;
    if (std::chrono::steady_clock::now() < phaseEnd) continue;
    if (faultOn) {
      Control(http, port, "clear");
      runs.back().To = Clock().NowJst();
      faultOn = false;
      phaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(RecoverSec);
      continue;
    }
    if (deadline - std::chrono::steady_clock::now() < std::chrono::seconds(FaultSec + RecoverSec)) continue;
    // The next switch that may be thrown now.
    const TDateTime now = Clock().NowJst();
    for (size_t tried = 0; tried < std::size(Plans); ++tried, ++next) {
      const TFaultPlan& plan = Plans[next % std::size(Plans)];
      if (plan.HitsWarnings && reportDue(now, now + std::chrono::seconds(FaultSec))) continue;
      if (!Control(http, port, "fault?set=" + QString::fromLatin1(plan.Switch))) break;
      runs.push_back({&plan, now, now});
      faultOn = true;
      ++next;
      break;
    }
    phaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(FaultSec);
  }
  if (faultOn) {
    Control(http, port, "clear");
    runs.back().To = Clock().NowJst();
  }
  const TDateTime end = Clock().NowJst();

  // A clean close: SIGTERM, exit code 0, the log's last line.
  bool closed = false;
  if (!crashed) {
    program.terminate();
    closed = program.waitForFinished(30000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    if (!closed && program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
  }
  sim.terminate();
  sim.waitForFinished(5000);

  // Recovery: from each fault's end to the next image served whole.
  std::vector<TSimLogEntry> log;
  for (const QString& line : ReadAll(out + "/requests.log").split('\n', Qt::SkipEmptyParts))
    if (auto e = TSimLogEntry::FromLine(line)) log.push_back(*e);
  for (TFaultRun& run : runs) {
    for (const TSimLogEntry& e : log) {
      if (e.Arrival >= run.From && e.Arrival <= run.To + 1s &&
          (e.Answer.contains('(') || e.Answer == QLatin1String("reset") || e.Answer == QLatin1String("stall") ||
           e.Answer == QLatin1String("truncated") || e.Answer.startsWith(QLatin1String("ntp-")) ||
           ((e.Answer == QLatin1String("500") || e.Answer == QLatin1String("404")) && QByteArray(run.Plan->Switch).startsWith(e.Answer.toLatin1()))))
        ++run.Hits;
      if (run.RecoveryMs < 0 && e.Target == TSimTarget::Image && e.Arrival >= run.To && e.Answer == QLatin1String("200"))
        run.RecoveryMs = (e.Arrival - run.To).count();
    }
  }

  int failures = 0;
  const auto verdict = [&](bool ok) {
    failures += !ok;
    return ok ? "ok" : "FAIL";
  };
  std::printf("\ncrashes: %d  %s\n", crashed ? 1 : 0, verdict(!crashed));
  int stuck = 0;
  for (const auto& [name, ms] : busiest) stuck += ms > StuckMs;
  std::printf("workers: %zu, longest at work without a wait %lld ms (%s), stuck %d; heartbeat file unchanged for %lld ms "
              "at most  %s\n",
              busiest.size(),
              busiest.empty() ? 0LL : (long long)std::max_element(busiest.begin(), busiest.end(), [](auto& a, auto& b) { return a.second < b.second; })->second,
              busiest.empty() ? "-" : qPrintable(std::max_element(busiest.begin(), busiest.end(), [](auto& a, auto& b) { return a.second < b.second; })->first),
              stuck, (long long)beatStillMaxMs, verdict(!busiest.empty() && stuck == 0 && beatStillMaxMs < 10'000));

  std::map<QString, QString> logs;
  for (const char* name : {"NetError.log", "SorivaError.log", "SorivaInfo.log", "EEW.log"})
    logs[name] = ReadAll(appDir + "/" + name);
  std::printf("\n%-40s %5s %9s  %s\n", "fault (3 s each, then 5 s without)", "hits", "recovery", "log");
  int64_t worstRecovery = 0;
  for (const TFaultRun& run : runs) {
    const TFaultPlan& p = *run.Plan;
    const bool logged = !*p.Log || run.Hits == 0 || logs[p.Log].contains(QLatin1String(p.Text));
    const bool recovered = run.RecoveryMs >= 0 && run.RecoveryMs <= RecoveryLimitMs;
    worstRecovery = std::max(worstRecovery, run.RecoveryMs < 0 ? INT64_MAX : run.RecoveryMs);
    std::printf("%-40s %5d %7lld ms  %s%s  %s\n", p.Switch, run.Hits, (long long)run.RecoveryMs,
                *p.Log ? p.Log : "(none expected)", *p.Log && run.Hits > 0 ? (logged ? " found" : " MISSING") : "",
                verdict(logged && recovered));
  }
  std::printf("worst recovery %lld ms (limit %lld)\n", (long long)worstRecovery, (long long)RecoveryLimitMs);

  // EEW.log: every report due between the program's first warning request and the end.
  TDateTime listening;
  for (const TSimLogEntry& e : log)
    if (e.Target == TSimTarget::Eew && e.Answer == QLatin1String("200")) {
      listening = e.Arrival;
      break;
    }
  std::set<int> logged;
  for (const QString& line : logs["EEW.log"].split(QStringLiteral("\r\n")))
    if (line.startsWith(QLatin1String("ReportNo="))) logged.insert(line.mid(9).toInt());
  int due = 0, missing = 0;
  QString missed;
  for (const auto& [number, at] : reports) {
    if (listening.IsZero() || at < listening || at > end - 2s) continue;
    ++due;
    if (!logged.count(number)) {
      ++missing;
      missed += QStringLiteral(" %1").arg(number);
    }
  }
  std::printf("\nEEW.log: %d reports due while listening, %zu report numbers logged, missing:%s  %s\n", due,
              logged.size(), missing ? qPrintable(missed) : " none", verdict(missing == 0 && due > 0));
  const bool endLine = logs["SorivaInfo.log"].contains(QLatin1String("---------- Soriva: End"));
  std::printf("clean close (SIGTERM, exit code 0, \"Soriva: End\" logged): %s  %s\n", closed && endLine ? "yes" : "no",
              verdict(closed && endLine));
  std::printf("program ran %lld s; %zu faults thrown; %d checks failed\n", (long long)((end - programStart).count() / 1000),
              runs.size(), failures);
  return failures == 0 ? 0 : 1;
}
