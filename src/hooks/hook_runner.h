#pragma once
// THookRunner: runs the user's hook actions on its own worker, so an action never delays the
// warning. Fire() only queues: the queue holds QueueCapacity events, and when an action hangs the
// oldest waiting events are dropped (one log line per overflow). Each action runs with its own
// time-out on the replaceable clock; a failure is logged with its exit code or HTTP status.
//
// Event sources call the process-wide runner: FireHook(event) (nothing when there is none or
// no action wants the event's kind).

#include <QString>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "common/worker.h"
#include "hooks/hook_action.h"
#include "hooks/hook_event.h"

class THttpClient;

struct THookResult {
  bool Ok = false;
  QString Detail;  // "exit code 0", "HTTP 200", "timed out after 10 s" …
};

// Runs one action for one event on the calling thread; a set cancel flag ends it early.
THookResult RunHookAction(const THookAction& action, const THookEvent& event, THttpClient& http,
                          const std::atomic<bool>* cancel);

class THookRunner {
 public:
  static constexpr size_t QueueCapacity = 16;
  // How often a running program is looked at (time-out on the clock, stop request).
  static constexpr std::chrono::milliseconds PollSlice{20};
  // A POST follows at most this many redirects, and only on the same scheme, host and port.
  static constexpr int MaxRedirects = 3;
  using TDone = std::function<void(const THookResult&)>;

  explicit THookRunner(THookActions actions = {});
  // Stops the worker; a running action is ended.
  ~THookRunner();
  THookRunner(const THookRunner&) = delete;
  THookRunner& operator=(const THookRunner&) = delete;

  void SetActions(THookActions actions);
  THookActionsPtr Actions() const;

  // Queues the event for the actions (as they are now) that want its kind; any thread.
  void Fire(const THookEvent& event);
  // Runs one action with a sample event of its first kind; done is called on the worker.
  void Test(THookAction action, TDone done);

  // Events dropped from a full queue, and action runs finished (for tests and the debug view).
  int Dropped() const { return FDropped.load(); }
  int Finished() const { return FFinished.load(); }

 private:
  struct TJob {
    THookEvent Event;
    THookActionsPtr Actions;
    TDone Done;  // set for a test run
  };
  void Push(TJob job);
  void Execute();
  void Run(const TJob& job, THttpClient& http);

  mutable std::mutex FMutex;
  THookActionsPtr FActions;
  std::deque<TJob> FQueue;
  bool FOverflowLogged = false;
  std::atomic<int> FDropped{0};
  std::atomic<int> FFinished{0};
  TWorker FWorker{QStringLiteral("THookRunner")};
};

// The process-wide runner; null while the program has none (tests, start-up, shut-down).
THookRunner* HookRunner();
void SetHookRunner(THookRunner* runner);
// Fire() on the process-wide runner, if any, and Observe() on the process-wide observer.
void FireHook(const THookEvent& event);

// Another receiver of every event (the poster to X); Observe must only queue, on any thread.
class THookObserver {
 public:
  virtual ~THookObserver() = default;
  virtual void Observe(const THookEvent& event) = 0;
};
void SetHookObserver(THookObserver* observer);
