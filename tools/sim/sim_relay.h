#pragma once
// The two public relays of JMA's early warnings, played from the scenario: the P2P earthquake
// information WebSocket API (code 556: warnings and their cancellations only) and Wolfx's JMA EEW
// socket (every report, a heartbeat a minute). Each relay is a WebSocket server on 127.0.0.1 with a
// delay of its own after the report's time, so that any combination of sources, in any order,
// can carry a scenario. Faults: "drop" (reports lost), "silence" (nothing sent for a while),
// "garbage" (a message that is not JSON), "oversized" (a message over the program's limit).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/date_time.h"
#include "sim/sim_clock.h"
#include "sim/sim_levels.h"

enum class TSimRelayKind : uint8_t { P2P, Wolfx };
constexpr int SimRelayCount = 2;
QString SimRelayName(TSimRelayKind kind);  // "p2p", "wolfx"
std::optional<TSimRelayKind> SimRelayFromName(const QString& name);

// The message a relay sends for one report; nothing when that relay does not carry it (P2P: a
// forecast). eventId is the earthquake's id, as the warning document's report_id.
std::optional<QByteArray> SimRelayMessage(TSimRelayKind kind, const TSimQuake& quake, const TSimReport& report,
                                          TDateTime origin, const QString& eventId, TDateTime sentAt);
QByteArray SimWolfxHeartbeat(TDateTime now);

enum class TSimRelayFaultKind : uint8_t { Drop, Silence, Garbage, Oversized };
struct TSimRelayFault {
  TSimRelayFaultKind Kind = TSimRelayFaultKind::Drop;
  std::optional<TSimRelayKind> Relay;  // nothing: both
  int Count = 1;                       // messages hit (drop, garbage, oversized)
  int Ms = 10000;                      // silence length
};
// "kind[,relay=p2p|wolfx][,count=N][,ms=N]"; nothing, with the reason in error, when it is not one.
std::optional<TSimRelayFault> ParseSimRelayFault(const QString& text, QString* error = nullptr);
// Size of the oversized message: over the program's 1 MiB limit.
constexpr int SimOversizedBytes = 2 * 1024 * 1024;

struct TSimRelayPlan {
  bool On = false;
  uint16_t Port = 0;  // 0: any free port
  int DelayMs = 0;    // after the report's time
};

class TSimRelays;
struct TIniSetting;
// The program's relay settings for the relays that are on (switched on, at the simulator's
// address); the others are switched off.
std::vector<TIniSetting> SimRelaySettings(const TSimRelays& relays, const TSimRelayPlan (&plans)[SimRelayCount]);

class TSimRelays {
 public:
  // clock: the world's, as the site's (TSimSite::WorldClock).
  TSimRelays(std::shared_ptr<const TSimLevels> levels, TSimClock clock);
  ~TSimRelays();
  TSimRelays(const TSimRelays&) = delete;
  TSimRelays& operator=(const TSimRelays&) = delete;

  // Starts the servers that are on; false, with the reason in error, when one cannot listen.
  bool Start(const TSimRelayPlan (&plans)[SimRelayCount], QString* error = nullptr);
  void Stop();
  uint16_t Port(TSimRelayKind kind) const { return FPorts[int(kind)].load(); }
  // "ws://127.0.0.1:P/..." as the program's setting takes it.
  QString Url(TSimRelayKind kind) const;
  void AddFault(const TSimRelayFault& fault);
  void SetDelayMs(TSimRelayKind kind, int ms) { FDelayMs[int(kind)] = ms; }
  // Report messages sent so far (to any client), for tests and the status page.
  int Sent(TSimRelayKind kind) const { return FSent[int(kind)].load(); }
  int Clients(TSimRelayKind kind) const { return FClients[int(kind)].load(); }

 private:
  class TServer;
  friend class TServer;
  // What a fault does to the next message of a relay: nothing, or the fault's kind.
  std::optional<TSimRelayFaultKind> TakeFault(TSimRelayKind kind, int64_t nowMs);

  std::shared_ptr<const TSimLevels> FLevels;
  const TSimClock FClock;
  std::unique_ptr<TServer> FServer;
  std::atomic<uint16_t> FPorts[SimRelayCount]{};
  std::atomic<int> FDelayMs[SimRelayCount]{};
  std::atomic<int> FSent[SimRelayCount]{};
  std::atomic<int> FClients[SimRelayCount]{};
  std::mutex FMutex;
  std::vector<TSimRelayFault> FFaults;
  int64_t FSilentUntilMs[SimRelayCount]{};
};
