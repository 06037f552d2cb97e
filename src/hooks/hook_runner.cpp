/*
 * Carries events from the threads that raise them to the user's programs and web addresses.
 * FireHook hands an event to the current runner and then to the observer; the runner pairs it with
 * the action list of that moment and puts it in a bounded queue. One worker takes the jobs out in
 * order and runs their actions one after another, as a child process or an HTTP POST. FMutex
 * guards the action list, the queue and the overflow flag, and is released before an action runs.
 */
#include "hook_runner.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <algorithm>

#include "common/clock.h"
#include "common/http_client.h"
#include "common/log.h"

namespace {
const QString Place = QStringLiteral("Hooks");
// Not owned: a runner set here must outlive each FireHook call that may already have loaded it.
std::atomic<THookRunner*> current{nullptr};

QString TimedOut(const THookAction& action) { return QStringLiteral("timed out after %1 s").arg(action.TimeoutSec); }

THookResult RunProgram(const THookAction& action, const THookEvent& event, const std::atomic<bool>* cancel) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Splits at the first "=", so a value that itself contains "=" arrives whole.
  for (const QString& pair : HookEnvironment(event)) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    env.insert(pair.left(eq), pair.mid(eq + 1));
  }
  process.setProcessEnvironment(env);
  // Output is discarded, so a talkative program cannot block on a full pipe.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  // Widened to 64 bits before multiplying; a time-out of 10 s puts the deadline 10000 ms ahead.
  const int64_t deadline = Clock().MonotonicMs() + int64_t(action.TimeoutSec) * 1000;
  process.start(action.Path, action.Arguments);
  if (!process.waitForStarted()) return {false, QStringLiteral("cannot start: ") + process.errorString()};
  process.write(HookJson(event));
  // The program sees the end of its input once the JSON is written; one that reads to the end
  // would otherwise wait until the time-out.
  process.closeWriteChannel();
  // Waits in short slices so that the cancel flag and the deadline are looked at in between. The
  // wait also drives the pending write, as no event loop runs here.
  while (!process.waitForFinished(int(THookRunner::PollSlice.count()))) {
    // waitForFinished also returns false when the process has already ended; that is a normal
    // finish, not a time-out.
    if (process.state() == QProcess::NotRunning) break;
    const bool stopping = cancel && cancel->load();
    if (stopping || Clock().MonotonicMs() >= deadline) {
      process.kill();
      process.waitForFinished();
      return {false, stopping ? QStringLiteral("ended at shut-down") : TimedOut(action)};
    }
  }
  if (process.exitStatus() == QProcess::CrashExit) return {false, QStringLiteral("crashed")};
  return {process.exitCode() == 0, QStringLiteral("exit code %1").arg(process.exitCode())};
}

// port() is -1 when the URL names none, so an address with an explicit 443 and one without a port
// count as different.
bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port();
}

THookResult Post(const THookAction& action, const THookEvent& event, THttpClient& http,
                 const std::atomic<bool>* cancel) {
  THttpRequest request;
  request.Url = action.Url.trimmed();
  request.Method = THttpMethod::PostBody;
  request.Body = HookJson(event);
  request.ContentType = "application/json";
  // Redirects are followed here, so that none leads to another host.
  request.FollowRedirects = false;
  request.TotalTimeoutMs = action.TimeoutSec * 1000;
  request.ConnectTimeoutMs = std::min(request.ConnectTimeoutMs, request.TotalTimeoutMs);
  request.MaxBytes = 64 * 1024;
  request.Cancel = cancel;
  // hop counts the redirects already followed. With MaxRedirects at 3 there are at most four
  // requests, and a fourth redirect falls through to the status checks below.
  for (int hop = 0;; ++hop) {
    const THttpResult result = http.Perform(request);
    const bool redirect = result.Status >= 300 && result.Status < 400 && !result.Header("Location").isEmpty();
    if (redirect && hop < THookRunner::MaxRedirects) {
      const QUrl from(request.Url);
      // Location may be relative, so it is resolved against the URL just requested.
      const QUrl to = from.resolved(QUrl(QString::fromUtf8(result.Header("Location"))));
      if (!SameOrigin(from, to))
        return {false, QStringLiteral("HTTP %1: redirect to another host refused").arg(result.Status)};
      // Only the URL changes; the next request repeats the POST with the same body.
      request.Url = to.toString();
      continue;
    }
    if (result.Ok()) return {true, QStringLiteral("HTTP %1").arg(result.Status)};
    if (result.Status != 0) return {false, QStringLiteral("HTTP %1").arg(result.Status)};
    if (result.Outcome == THttpOutcome::TimedOut) return {false, TimedOut(action)};
    return {false, QString::fromLatin1(HttpOutcomeName(result.Outcome)) + QStringLiteral(": ") + result.Error};
  }
}
}  // namespace

THookResult RunHookAction(const THookAction& action, const THookEvent& event, THttpClient& http,
                          const std::atomic<bool>* cancel) {
  if (const QString problem = action.Problem(); !problem.isEmpty()) return {false, problem};
  return action.Type == THookAction::Post ? Post(action, event, http, cancel) : RunProgram(action, event, cancel);
}

THookRunner* HookRunner() { return current.load(); }
void SetHookRunner(THookRunner* runner) { current.store(runner); }
namespace {
std::atomic<THookObserver*> observer{nullptr};
}
void SetHookObserver(THookObserver* o) { observer.store(o); }
void FireHook(const THookEvent& event) {
  if (THookRunner* runner = HookRunner()) runner->Fire(event);
  if (THookObserver* o = observer.load()) o->Observe(event);
}

THookRunner::THookRunner(THookActions actions)
    : FActions(std::make_shared<const THookActions>(std::move(actions))) {
  FWorker.Start([this] { Execute(); });
}

// The worker uses the queue and the mutex through this object, so it has to stop before the
// members are destroyed.
THookRunner::~THookRunner() { FWorker.Stop(); }

// Replaces the whole list instead of editing it: jobs already queued keep the list they were fired
// with.
void THookRunner::SetActions(THookActions actions) {
  auto next = std::make_shared<const THookActions>(std::move(actions));
  std::lock_guard lock(FMutex);
  FActions = std::move(next);
}

THookActionsPtr THookRunner::Actions() const {
  std::lock_guard lock(FMutex);
  return FActions;
}

void THookRunner::Fire(const THookEvent& event) {
  THookActionsPtr actions = Actions();
  // An event that no action wants takes no queue place and so cannot push out a wanted one.
  if (std::none_of(actions->begin(), actions->end(), [&](const THookAction& a) { return a.Wants(event.Kind); })) return;
  Push({event, std::move(actions), {}});
}

// Uses the lowest kind the action wants: one that wants 6 and 7 gets a sample of 6, hkShakingEnd.
// An action that wants nothing gets hkEEWFirst, and SetWants then keeps Run from skipping it.
void THookRunner::Test(THookAction action, TDone done) {
  THookKind kind = hkEEWFirst;
  for (int k = 0; k < HookKindCount; ++k)
    if (action.Wants(THookKind(k))) {
      kind = THookKind(k);
      break;
    }
  action.SetWants(kind, true);
  Push({SampleHookEvent(kind), std::make_shared<const THookActions>(THookActions{std::move(action)}), std::move(done)});
}

void THookRunner::Push(TJob job) {
  bool logDrop = false;
  {
    std::lock_guard lock(FMutex);
    // With 16 jobs waiting, a new one removes the oldest, so the length stays at 16. The log line
    // is written after the lock is released, so logging does not hold up other callers.
    if (FQueue.size() >= QueueCapacity) {
      FQueue.pop_front();
      FDropped.fetch_add(1);
      logDrop = !FOverflowLogged;
      FOverflowLogged = true;
    }
    FQueue.push_back(std::move(job));
  }
  if (logDrop)
    WriteLog(ltError, Place,
             QStringLiteral("queue full (%1 events): the oldest are dropped while an action is busy").arg(QueueCapacity));
  FWorker.Notify();
}

void THookRunner::Execute() {
  THttpClient http;
  while (FWorker.Cycle([&] {
    std::optional<TJob> job;
    {
      std::lock_guard lock(FMutex);
      if (!FQueue.empty()) {
        job = std::move(FQueue.front());
        FQueue.pop_front();
      } else {
        // Reset only when the worker finds the queue empty, so a long jam is logged once.
        FOverflowLogged = false;
      }
    }
    if (job)
      Run(*job, http);
    else
      FWorker.Wait(TDeadline::Never(), woWork);
  })) {
  }
}

void THookRunner::Run(const TJob& job, THttpClient& http) {
  for (const THookAction& action : *job.Actions) {
    // Once a stop is requested, the remaining actions of the job are skipped.
    if (!action.Wants(job.Event.Kind) || FWorker.Stopping()) continue;
    const THookResult result = RunHookAction(action, job.Event, http, FWorker.CancelFlag());
    const QString line =
        QStringLiteral("\"%1\" on %2: %3").arg(action.Name, HookKindName(job.Event.Kind), result.Detail);
    if (result.Ok)
      WriteDebug(Place + QStringLiteral(": ") + line);
    else
      WriteLog(ltError, Place, line);
    if (job.Done) job.Done(result);
    FFinished.fetch_add(1);
  }
}
