// soriva-soak: the whole program against soriva-sim while a warning scenario with shaking plays and
// the simulator's fault switches are thrown one after the other (the NTP ones at the program's NTP
// exchanges, the garbage pages beside the others until the history sources have met them). Reports
// each switch (thrown, hit, found in its log, recovery) and fails (exit code 1) when one of these
// is off:
//   - crashes: the program must run until the end;
//   - stuck workers: a worker at work without a wait for more than StuckMs, or a heartbeat file
//     that stops changing (the GUI thread);
//   - recovery: from the end of each fault to the next image the site served whole (<= 2 s);
//   - each fault that hit a request in the log where it belongs (a switch no request met in a
//     short run is listed as not shown, not failed);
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
#include <optional>
#include <set>

#include "common/clock.h"
#include "common/http_client.h"
#include "time/ntp_client.h"
#include "sim/sim_faults.h"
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
// An NTP switch goes on this long before the exchange it waits for, and is taken back this long
// after it when the exchange has not come.
constexpr std::chrono::seconds NtpEarlySec{6};
constexpr std::chrono::seconds NtpLateSec{15};
// A garbage-page switch comes back this long after the history sources used one up: in between
// they read the real pages.
constexpr int BackgroundRestSec = 45;

// When a switch is thrown. Cycle: in turn, FaultSec on, then RecoverSec without. NtpExchange: a
// few seconds before one of the program's NTP exchanges (their schedule is fixed, so a 60 s run
// reaches two), until that exchange has taken it. Background: the history sources ask once a
// minute (every 15 s during an earthquake), so the switch waits, beside the cycle, for them.
enum class TWhen { Cycle, NtpExchange, Background };

// One fault switch, what the request log shows for a request it hit, the log that must tell of
// it (empty: none, such as a 404 before publication) and texts of that log's lines ("a|b": one of
// them). Switches that hit the warning document are thrown only while no report is due: a report
// that is current for one second would be lost to them by design. A garbage page must be noted
// with its own address, except a JMA document (read again at the next fetch, noted only after its
// attempts) and the version page (the version check tries again and gives up quietly).
struct TFaultPlan {
  const char* Switch;
  const char* Answer;
  const char* Log;
  const char* Text;
  TWhen When = TWhen::Cycle;
  bool HitsWarnings = false;
};
const TFaultPlan Plans[] = {
    {"404,always,target=image", "404", "", ""},
    {"500,always,target=image", "500", "NetError.log", "GetFromSite1"},
    {"reset,always,target=image", "reset", "NetError.log", "GetFromSite0"},
    {"stall,count=2,ms=12000,target=image", "stall", "NetError.log", "GetFromSite2"},
    {"truncate,always,target=image", "truncated", "NetError.log", "GetFromSite2"},
    {"bad-gif,always", "200(bad-gif)", "SorivaError.log", "TKyoshinAccess"},
    {"huge-gif,always", "200(huge-gif)", "SorivaError.log", "not a GIF image"},
    {"wrong-size-gif,always", "200(wrong-size-gif)", "SorivaError.log", "does not hold the station pixels"},
    {"garbage-json,always", "200(garbage-json)", "NetError.log", "TEEWJson.AccessNow2:not a JSON document", TWhen::Cycle, true},
    {"500,always,target=eew", "500", "NetError.log", "TEEWJson.AccessNow1:HTTP 500", TWhen::Cycle, true},
    // In the order of the exchanges: the first at 15 s, the second at 45 s, then 225 s, 825 s.
    {"ntp-drop,count=1", "ntp-drop", "NetError.log", "TNTPClient.DoNow:no reply", TWhen::NtpExchange},
    // The server 5 s ahead steps the program's clock forward: the program cannot tell a lie from a
    // correction, but notes the offset, and its requests follow the site across the step.
    {"ntp-lie,ms=5000,count=1", "ntp(ntp-lie)", "SorivaInfo.log",
     "TNTPClient.DoNow:TimeOffset - -05.0|TNTPClient.DoNow:TimeOffset - -04.9", TWhen::NtpExchange},
    {"ntp-unsync,count=1", "ntp(ntp-unsync)", "NetError.log", "TNTPClient.DoNow:refused|TNTPClient.DoNow:server",
     TWhen::NtpExchange},
    {"ntp-kod,count=1", "ntp(ntp-kod)", "NetError.log", "TNTPClient.DoNow:refused (kiss code RATE)", TWhen::NtpExchange},
    {"garbage-page,count=3,target=other", "200(garbage-page)", "SorivaError.log", ": not a readable", TWhen::Background},
};

QString KindOf(const TFaultPlan& plan) { return QString::fromLatin1(plan.Switch).section(QLatin1Char(','), 0, 0); }

struct TFaultRun {
  const TFaultPlan* Plan;
  TDateTime From, To;
  int Hits = 0;            // requests the switch answered
  int64_t RecoveryMs = -1; // to the next whole image; -1: none came
  QStringList Missing;     // garbage pages not noted
};

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

THttpResult Control(THttpClient& http, int port, const QString& what) {
  THttpRequest r;
  r.Url = QStringLiteral("http://127.0.0.1:%1/_sim/%2").arg(port).arg(what);
  r.ConnectTimeoutMs = r.ReadTimeoutMs = r.TotalTimeoutMs = 3000;
  return http.Perform(r);
}

// A switch of that kind is still waiting for requests to hit.
bool Pending(THttpClient& http, int port, const QString& kind) {
  for (const QString& l : QString::fromUtf8(Control(http, port, "status").Body).split('\n'))
    if (l.startsWith(QStringLiteral("fault\t") + kind + QLatin1Char(','))) return true;
  return false;
}

bool HasOneOf(const QString& log, const char* texts) {
  for (const QString& t : QString::fromUtf8(texts).split(QLatin1Char('|')))
    if (log.contains(t)) return true;
  return false;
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
  bool crashed = false;
  const auto startSteady = std::chrono::steady_clock::now();
  const auto sinceStart = [&] { return std::chrono::steady_clock::now() - startSteady; };

  // The cycle.
  std::vector<const TFaultPlan*> cycle, ntp, background;
  for (const TFaultPlan& p : Plans)
    (p.When == TWhen::Cycle ? cycle : p.When == TWhen::NtpExchange ? ntp : background).push_back(&p);
  size_t next = 0;
  auto phaseEnd = startSteady + std::chrono::seconds(WarmUpSec);
  std::optional<size_t> cycleRun;  // the run of the switch on now

  // The NTP switches, one per exchange of the program's fixed schedule (from its start; the
  // exchange comes up to a few seconds later, once the main page is up), in the order of Plans.
  struct TNtpSlot {
    const TFaultPlan* Plan;
    std::chrono::seconds At;
    std::optional<size_t> Run;
  };
  std::vector<TNtpSlot> ntpSlots;
  {
    std::chrono::seconds at{0};
    for (size_t k = 0;; ++k) {
      at += std::chrono::seconds(TNTPClient::ScheduleSeconds[std::min<size_t>(k, std::size(TNTPClient::ScheduleSeconds) - 1)]);
      if (at + NtpLateSec > std::chrono::seconds(seconds)) break;
      ntpSlots.push_back({ntp[k % ntp.size()], at, std::nullopt});
    }
  }
  // Background switches: armed after the warm-up, again RecoverSec after each was used up.
  std::map<const TFaultPlan*, std::optional<size_t>> backgroundRuns;
  std::map<const TFaultPlan*, std::chrono::steady_clock::time_point> backgroundNext;
  for (const TFaultPlan* p : background) backgroundNext[p] = startSteady + std::chrono::seconds(WarmUpSec);

  const auto start = [&](const TFaultPlan& plan) -> std::optional<size_t> {
    if (!Control(http, port, "fault?set=" + QString::fromLatin1(plan.Switch)).Ok()) return std::nullopt;
    const TDateTime now = Clock().NowJst();
    runs.push_back({&plan, now, now, 0, -1, {}});
    return runs.size() - 1;
  };
  const auto stop = [&](size_t run) {
    Control(http, port, "clear?kind=" + KindOf(*runs[run].Plan));
    runs[run].To = Clock().NowJst();
  };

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

    for (TNtpSlot& slot : ntpSlots) {
      if (!slot.Run && sinceStart() >= slot.At - NtpEarlySec && sinceStart() < slot.At) slot.Run = start(*slot.Plan);
      if (slot.Run && runs[*slot.Run].To == runs[*slot.Run].From) {
        const bool taken = !Pending(http, port, KindOf(*slot.Plan));
        if (taken || sinceStart() >= slot.At + NtpLateSec) stop(*slot.Run);
      }
    }
    for (const TFaultPlan* p : background) {
      std::optional<size_t>& run = backgroundRuns[p];
      if (run && !Pending(http, port, KindOf(*p))) {
        stop(*run);
        run.reset();
        backgroundNext[p] = std::chrono::steady_clock::now() + std::chrono::seconds(BackgroundRestSec);
      }
      if (!run && std::chrono::steady_clock::now() >= backgroundNext[p] &&
          deadline - std::chrono::steady_clock::now() > std::chrono::seconds(FaultSec + RecoverSec)) {
        run = start(*p);
        backgroundNext[p] = deadline;
      }
    }

    if (std::chrono::steady_clock::now() < phaseEnd) continue;
    if (cycleRun) {
      stop(*cycleRun);
      cycleRun.reset();
      phaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(RecoverSec);
      continue;
    }
    if (deadline - std::chrono::steady_clock::now() < std::chrono::seconds(FaultSec + RecoverSec)) continue;
    // While an NTP switch waits for its exchange the cycle rests, so that the time to the next
    // image after the exchange is the NTP fault's own.
    if (std::any_of(ntpSlots.begin(), ntpSlots.end(), [&](const TNtpSlot& slot) {
          return slot.Run && runs[*slot.Run].To == runs[*slot.Run].From;
        }))
      continue;
    // The next switch that may be thrown now.
    const TDateTime now = Clock().NowJst();
    for (size_t tried = 0; tried < cycle.size(); ++tried, ++next) {
      const TFaultPlan& plan = *cycle[next % cycle.size()];
      if (plan.HitsWarnings && reportDue(now, now + std::chrono::seconds(FaultSec))) continue;
      cycleRun = start(plan);
      ++next;
      break;
    }
    phaseEnd = std::chrono::steady_clock::now() + std::chrono::seconds(FaultSec);
  }
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].To == runs[i].From) stop(i);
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

  // Hits, and recovery: from each fault's end to the next image served whole.
  std::vector<TSimLogEntry> log;
  for (const QString& line : ReadAll(out + "/requests.log").split('\n', Qt::SkipEmptyParts))
    if (auto e = TSimLogEntry::FromLine(line)) log.push_back(*e);
  std::map<QString, QString> logs;
  for (const char* name : {"NetError.log", "SorivaError.log", "SorivaInfo.log", "EEW.log"})
    logs[name] = ReadAll(appDir + "/" + name);
  for (TFaultRun& run : runs) {
    const auto target = ParseSimFault(QString::fromLatin1(run.Plan->Switch))->Target;
    // An NTP switch is over with its exchange (the soak sees it a little later).
    TDateTime over = run.To;
    for (const TSimLogEntry& e : log)
      if (run.Plan->When == TWhen::NtpExchange && e.Arrival >= run.From && e.Arrival <= run.To + 1s &&
          e.Answer == QLatin1String(run.Plan->Answer))
        over = e.Arrival;
    for (const TSimLogEntry& e : log) {
      if (e.Arrival >= run.From && e.Arrival <= run.To + 1s && e.Answer == QLatin1String(run.Plan->Answer) &&
          (!target || e.Target == *target)) {
        ++run.Hits;
        const bool retried = (e.Path.contains("/quake/data/") && !e.Path.contains("list.json")) ||
                             e.Path.startsWith("/version/");
        if (run.Plan->When == TWhen::Background && !retried &&
            !logs[run.Plan->Log].contains(QString::fromUtf8(e.Path) + QLatin1String(run.Plan->Text)))
          run.Missing << QString::fromUtf8(e.Path);
      }
      if (run.RecoveryMs < 0 && e.Target == TSimTarget::Image && e.Arrival >= over && e.Answer == QLatin1String("200"))
        run.RecoveryMs = (e.Arrival - over).count();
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

  std::printf("\n%6s  %-36s %5s %9s  %s\n", "at s", "fault", "hits", "recovery", "log");
  int64_t worstRecovery = 0;
  struct TSummary {
    int Thrown = 0, Hit = 0, Logged = 0;
    int64_t MinMs = INT64_MAX, MaxMs = -1;
  };
  std::map<const TFaultPlan*, TSummary> summary;
  for (const TFaultRun& run : runs) {
    const TFaultPlan& p = *run.Plan;
    const bool logged = !*p.Log || run.Hits == 0 ||
                        (p.When == TWhen::Background ? run.Missing.isEmpty() : HasOneOf(logs[p.Log], p.Text));
    // A garbage page does not touch the monitor: its recovery is not a figure of the run.
    const bool timed = p.When != TWhen::Background;
    const bool recovered = !timed || (run.RecoveryMs >= 0 && run.RecoveryMs <= RecoveryLimitMs);
    if (timed) worstRecovery = std::max(worstRecovery, run.RecoveryMs < 0 ? INT64_MAX : run.RecoveryMs);
    TSummary& sum = summary[&p];
    ++sum.Thrown;
    sum.Hit += run.Hits > 0;
    sum.Logged += run.Hits > 0 && logged && *p.Log;
    if (timed && run.RecoveryMs >= 0) {
      sum.MinMs = std::min(sum.MinMs, run.RecoveryMs);
      sum.MaxMs = std::max(sum.MaxMs, run.RecoveryMs);
    }
    std::printf("%6lld  %-36s %5d %7lld ms  %s%s%s  %s\n", (long long)((run.From - programStart).count() / 1000), p.Switch,
                run.Hits, timed ? (long long)run.RecoveryMs : -1LL, *p.Log ? p.Log : "(none expected)",
                *p.Log && run.Hits > 0 ? (logged ? " found" : " MISSING") : "",
                run.Missing.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + run.Missing.join(QLatin1Char(' ')) + QLatin1Char(')')),
                verdict(logged && recovered));
  }
  std::printf("\n%-36s %6s %4s %7s  %s\n", "switch", "thrown", "hit", "in log", "recovery ms (min-max)");
  QStringList notShown;
  for (const TFaultPlan& p : Plans) {
    const TSummary& sum = summary[&p];
    if (sum.Hit == 0) notShown << KindOf(p);
    std::printf("%-36s %6d %4d %7s  %s\n", p.Switch, sum.Thrown, sum.Hit,
                *p.Log ? qPrintable(QStringLiteral("%1/%2").arg(sum.Logged).arg(sum.Hit)) : "-",
                sum.MaxMs < 0 ? "-" : qPrintable(QStringLiteral("%1-%2").arg(sum.MinMs).arg(sum.MaxMs)));
  }
  // The NTP switches wait for the program's exchanges (15 s, 45 s, 225 s, 825 s after the start):
  // a short run shows some of them only.
  std::printf("switches not shown in this run (never thrown, or no request came while on): %s\n",
              notShown.isEmpty() ? "none" : qPrintable(notShown.join(QStringLiteral(", "))));
  std::printf("worst recovery %lld ms (limit %lld)\n", (long long)worstRecovery, (long long)RecoveryLimitMs);

  // EEW.log: every report due between the program's first warning request and the last second
  // it asked about (a clock set late by a lying NTP server asks late) or the end.
  TDateTime listening, lastAsked;
  for (const TSimLogEntry& e : log)
    if (e.Target == TSimTarget::Eew && e.Answer == QLatin1String("200")) {
      if (listening.IsZero()) listening = e.Arrival;
      lastAsked = std::max(lastAsked, e.Stamp);
    }
  const TDateTime dueUntil = std::min(end - 2s, lastAsked - 1s);
  std::set<int> logged;
  for (const QString& line : logs["EEW.log"].split(QStringLiteral("\r\n")))
    if (line.startsWith(QLatin1String("ReportNo="))) logged.insert(line.mid(9).toInt());
  int due = 0, missing = 0;
  QString missed;
  for (const auto& [number, at] : reports) {
    if (listening.IsZero() || at < listening || at > dueUntil) continue;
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
