#pragma once
// TNTPClient: keeps TimeOffset (machine clock minus NTP time) current. Exchanges run 15 s after
// start, then 30 s, 180 s, 600 s and 1800 s after the previous one, and every 1800 s from then on.
// The thread sleeps on the replaceable clock between exchanges. A new TimeOffset wakes every
// worker (AnnounceClockCorrection), so that waits for wall-clock targets are timed again. Each
// offset set is written to the info log.

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/worker.h"
#include "time/sntp.h"

class TNTPClient {
 public:
  using TConfigSource = std::function<TSntpConfig()>;
  static constexpr int ScheduleSeconds[5] = {15, 30, 180, 600, 1800};

  // onSynced is called on the client's thread after each exchange that set TimeOffset (the
  // NTP-synced flag that starts a measurement of the monitor site's delay).
  explicit TNTPClient(TConfigSource config, std::function<void()> onSynced = {});
  ~TNTPClient();
  TNTPClient(const TNTPClient&) = delete;
  TNTPClient& operator=(const TNTPClient&) = delete;

  void Start();
  // One exchange now, on the calling thread; true when TimeOffset was set.
  bool DoNow();
  // Exchanges run so far.
  int ExchangeCount() const { return FExchanges.load(); }

 private:
  void Execute();
  void ScheduleNext();

  TConfigSource FConfig;
  std::function<void()> FOnSynced;
  std::atomic<int> FExchanges{0};
  int64_t FNextMs = 0;  // monotonic deadline of the next exchange
  int FCount = 0;
  TWorker FWorker{QStringLiteral("TNTPClient")};
};

// "ss.zzz" of a span of milliseconds, with a sign when negative ("02.500", "-00.250").
QString FormatSeconds(int64_t ms);
