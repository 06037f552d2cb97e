#pragma once
// TSimSite: the answers of the simulated outside services for one HTTP request, without sockets.
// It plays the strong-motion monitor site (an image per second and kind, published only
// PublishDelayMs after its second, 404 before; the warning document; the estimate and wave-front
// images; the long-period site with its login) and the version page, applies the fault switches and writes the
// request log. Paths under /_sim/ control the simulator itself.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"
#include "sim/sim_faults.h"
#include "sim/sim_gif.h"
#include "sim/sim_levels.h"
#include "sim/sim_request_log.h"

using TSimHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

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

  void SetPublishDelayMs(int ms) { publishDelayMs_ = ms; }
  int PublishDelayMs() const { return publishDelayMs_; }
  TSimFaults& Faults() { return faults_; }
  TSimRequestLog& Log() { return log_; }
  const TSimLevels& Levels() const { return *levels_; }

  // The monitor image of a kind and second (rendered once, then cached).
  QByteArray Image(TKyoshinIndex kind, TDateTime second);
  // Image kind of a URL word; false when unknown.
  static bool KindFromName(const QString& name, TKyoshinIndex& kind);

 private:
  TSimAnswer Route(const TSimRequest& request, TSimTarget& target, TDateTime& stamp, QByteArray& kindWord);
  TSimAnswer Control(const TSimRequest& request);
  TSimAnswer LongPeriodLogin(const TSimRequest& request);
  bool Published(TDateTime stamp, TDateTime arrival) const;
  static TSimAnswer NotFound();

  std::shared_ptr<const TSimLevels> levels_;
  TSimGifRenderer renderer_;
  std::atomic<int> publishDelayMs_;
  TSimFaults faults_;
  TSimRequestLog log_;

  std::mutex cacheMutex_;
  std::map<std::pair<int, int64_t>, QByteArray> cache_;
  std::deque<std::pair<int, int64_t>> cacheOrder_;
};
