#pragma once
// TSimSite: the answers of the simulated outside services for one HTTP request, without sockets.
// It plays the strong-motion monitor site (an image per second and kind, published PublishDelayMs
// plus up to JitterMs after its second, 404 before, and never for the scenario's missing
// seconds; the warning document; the estimate and wave-front images; the long-period site with
// its login) and the version page, applies the fault switches and writes the request log. Paths
// under /_sim/ control the simulator itself. Its clock is the scenario's world clock.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"
#include "sim/sim_clock.h"
#include "sim/sim_faults.h"
#include "sim/sim_gif.h"
#include "sim/sim_levels.h"
#include "sim/sim_request_log.h"

using TSimHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

class TSimEcho;
class TSimOAuth;
class TSimBoard;

struct TSimRequest {
  QByteArray Method = "GET";
  QByteArray Target;  // path with query, as sent
  TSimHeaders Headers;
  QByteArray Body;
  TDateTime Arrival;  // Japan time by the simulator's clock

  QByteArray Header(const QByteArray& name) const;
};

struct TSimAnswer {
  enum TAction {
    aSend,      // the whole answer
    aReset,     // the status line, then a TCP reset
    aStall,     // nothing for StallMs, then close
    aTruncate,  // headers with the whole length, half the body, then close
  };
  int Status = 200;
  QByteArray ContentType = "text/plain; charset=utf-8";
  QByteArray Body;
  TSimHeaders Headers;
  TAction Action = aSend;
  int StallMs = 0;
};

class TSimSite {
 public:
  static constexpr int DefaultPublishDelayMs = 1500;
  static constexpr const char* DefaultLmoniId = "simsession";

  explicit TSimSite(std::shared_ptr<const TSimLevels> levels, int publishDelayMs = DefaultPublishDelayMs);

  TSimAnswer Handle(const TSimRequest& request);

  void SetPublishDelayMs(int ms) { FPublishDelayMs = ms; }
  int PublishDelayMs() const { return FPublishDelayMs; }
  void SetJitterMs(int ms) { FJitterMs = ms; }
  int JitterMs() const { return FJitterMs; }
  // When the image and warning document of a second appear (the delay plus that second's share
  // of the jitter); nothing for a missing second, whose images never appear.
  std::optional<TDateTime> PublishedAt(TDateTime second) const;
  // The world's time now, by which requests arrive and the NTP server answers.
  TDateTime Now() const { return FClock.Now(); }
  const TSimClock& WorldClock() const { return FClock; }
  TSimFaults& Faults() { return FFaults; }
  TSimRequestLog& Log() { return FLog; }
  const TSimLevels& Levels() const { return *FLevels; }
  // The stand-in for X's OAuth provider and posting API.
  TSimOAuth& OAuth() { return *FOAuth; }
  TSimBoard& Board() { return *FBoard; }

  // The monitor image of a kind and second (rendered once, then cached).
  QByteArray Image(TKyoshinIndex kind, TDateTime second);
  // Image kind of a URL word; false when unknown.
  static bool KindFromName(const QString& name, TKyoshinIndex& kind);

 private:
  TSimAnswer Route(const TSimRequest& request, TSimTarget& target, TDateTime& stamp, QByteArray& kindWord);
  TSimAnswer Control(const TSimRequest& request);
  TSimAnswer LongPeriodLogin(const TSimRequest& request);
  bool Missing(TDateTime second) const;
  TDateTime PublicationTime(TDateTime second) const;
  bool Published(TDateTime stamp, TDateTime arrival, bool image) const;
  static TSimAnswer NotFound();
  // A 200 with a broken, oversized or wrong-size GIF in place of the image of the second.
  TSimAnswer BadImage(TSimFaultKind kind, TKyoshinIndex imageKind, TDateTime stamp);

  std::shared_ptr<const TSimLevels> FLevels;
  TSimGifRenderer FRenderer;
  TSimClock FClock;
  std::atomic<int> FPublishDelayMs;
  std::atomic<int> FJitterMs;
  TSimFaults FFaults;
  TSimRequestLog FLog;
  std::shared_ptr<TSimEcho> FEcho;  // the webhook receiver
  std::shared_ptr<TSimOAuth> FOAuth;
  std::shared_ptr<TSimBoard> FBoard;  // the bulletin boards

  std::mutex FCacheMutex;
  std::map<std::pair<int, int64_t>, QByteArray> FCache;
  std::deque<std::pair<int, int64_t>> FCacheOrder;
};
