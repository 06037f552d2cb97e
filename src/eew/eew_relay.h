#pragma once
// The public relays of JMA's early warnings over WebSocket: the P2P earthquake information API
// (code 556, warnings only) and Wolfx's JMA EEW feed (forecasts and warnings). TEEWRelay keeps one
// connection on a thread of its own and pushes every report it reads onto the controller's queue,
// marked with its source; the controller merges them with the monitor feed's. The parsers, the
// backoff and the address check are free so that tests and the simulator use the same ones.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/records.h"
#include "eew/eew_rec.h"

enum class TEEWRelayKind : uint8_t { P2P, Wolfx };

// The source name that the panel and EEW.log show.
QString EEWSourceName(TEEWRelayKind kind);

// One message of a relay as a report; null for a message that is no report (other codes of the
// P2P socket, Wolfx's heartbeat and pong) and for one that cannot be read (logged as
// "TEEWRelay.Parse"). Source and DateTime are left for the relay to set.
PEEWRec RelayParse(TEEWRelayKind kind, const QByteArray& text, const std::vector<TEpicenterRec>& epicenters);

// Waits between tries: 1 s, doubling up to 60 s; back to 1 s after a success.
class TRelayBackoff {
 public:
  static constexpr std::chrono::milliseconds First{1000};
  static constexpr std::chrono::milliseconds Longest{60000};
  std::chrono::milliseconds Next();
  void Reset() { FNext = First; }

 private:
  std::chrono::milliseconds FNext = First;
};

// A relay's address is used only with TLS (wss), or without it to this machine (the simulator).
bool RelayUrlAllowed(const QUrl& url);

struct TEEWRelayConfig {
  TEEWRelayKind Kind = TEEWRelayKind::P2P;
  QString Url;
};

// Largest message read; a longer one closes the connection, which is then tried again.
constexpr int64_t RelayMaxMessageBytes = 1024 * 1024;
// A ping every PingEvery; a connection that hears nothing (no message, no pong) for SilenceLimit
// or does not open within ConnectLimit is dropped and tried again.
constexpr std::chrono::milliseconds RelayPingEvery{20000};
constexpr std::chrono::milliseconds RelaySilenceLimit{60000};
constexpr std::chrono::milliseconds RelayConnectLimit{10000};
// How often the connection's thread looks at the clock.
constexpr std::chrono::milliseconds RelayTick{50};

class TEEWRelay {
 public:
  TEEWRelay(TEEWQueue& queue, TEEWRelayConfig config, const QString& epicenterPath = QStringLiteral(":/Epicenter"));
  // Ends the thread and waits for it; the connection is dropped.
  ~TEEWRelay();
  TEEWRelay(const TEEWRelay&) = delete;
  TEEWRelay& operator=(const TEEWRelay&) = delete;

  void Start();
  const QString& Name() const { return FName; }

  // Observations for tests and the debug view.
  int Attempts() const { return FAttempts.load(); }   // connections begun
  int Connects() const { return FConnects.load(); }   // connections opened
  int Failures() const { return FFailures.load(); }   // tries and connections that ended
  int Messages() const { return FMessages.load(); }
  int Pongs() const { return FPongs.load(); }
  int RecordsQueued() const { return FRecordsQueued.load(); }
  bool Up() const { return FUp.load(); }
  // Monotonic ms of the next try while the relay is down, else 0.
  int64_t NextAttemptMs() const { return FNextAttemptMs.load(); }

 private:
  class TLink;
  class TThread;
  friend class TLink;

  TEEWQueue& FQueue;
  const TEEWRelayConfig FConfig;
  const QString FName;
  const std::vector<TEpicenterRec> FEpicenterList;
  std::unique_ptr<TThread> FThread;

  std::atomic<int> FAttempts{0}, FConnects{0}, FFailures{0}, FMessages{0}, FPongs{0}, FRecordsQueued{0};
  std::atomic<bool> FUp{false};
  std::atomic<int64_t> FNextAttemptMs{0};
};
