#pragma once
// TKyoshinOnce: the past-image fetcher of the time slider. Whenever the slider asks for another
// second it downloads that one monitor image, reads every station's plain level and hands the
// list to the renderer through DisplayQueue. Scrubbing must feel immediate: a new second abandons
// the download of an earlier one at once, and an answer for a second no longer wanted is dropped,
// so the display ends on the newest second asked for.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/date_time.h"
#include "common/http_client.h"
#include "common/records.h"
#include "common/worker.h"
#include "geo/color_scale.h"
#include "monitor/monitor_queues.h"
#include "monitor/monitor_settings.h"

class TKyoshinOnce {
 public:
  // An answer is a monitor image only inside these sizes (bytes, inclusive); others are retried.
  static constexpr int MinImageBytes = 1025;
  static constexpr int MaxImageBytes = 10239;
  static constexpr int MaxAttempts = 4;

  explicit TKyoshinOnce(TMonitorQueues& queues);
  // Abandons a download in progress, ends the thread and waits for it.
  ~TKyoshinOnce();
  TKyoshinOnce(const TKyoshinOnce&) = delete;
  TKyoshinOnce& operator=(const TKyoshinOnce&) = delete;

  void Start();

  // The second the display should show; a change fetches it. Zero wants nothing (back to live):
  // a download in progress is abandoned and its answer dropped.
  void SetKyoshinTime(TDateTime t);
  TDateTime KyoshinTime() const;

  // The kind fetched for the kind on display: the past images of the acceleration, intensity,
  // velocity and displacement kinds exist; the response and long-period kinds give acmap_s.
  static TKyoshinIndex FetchedIndex(TKyoshinIndex shown);

  // Observations for tests and the debug view.
  int Requests() const { return FRequests.load(); }
  int Delivered() const { return FDelivered.load(); }
  int Dropped() const { return FDropped.load(); }
  int Failures() const { return FFailures.load(); }
  TDateTime LastDelivered() const { return TDateTime::FromMs(FLastDeliveredMs.load()); }
  int FailedCycles() const { return FWorker.Failures(); }

 private:
  void Execute();
  void RunCycle();
  void CreateHTTP();
  THttpRequest Request(const QString& url) const;
  bool GetFromSite(const QString& url, QByteArray& stream);
  void AccessNow(TDateTime time, uint64_t generation);
  // Still the second the slider wants (no newer request, not abandoned).
  bool Wanted(uint64_t generation) const;

  TMonitorQueues& FQueues;

  // The wanted second and its request number, written by the slider, taken by the thread.
  mutable std::mutex FLock;
  TDateTime FWantedTime;
  uint64_t FWantedGeneration = 0;
  uint64_t FTakenGeneration = 0;
  // Set when the wanted second changes or the fetcher ends: the download in progress gives up.
  std::atomic<bool> FAbandon{false};

  // Owned by the thread.
  TMonitorSettingsPtr FSettings;
  std::unique_ptr<THttpClient> Http;
  bool DoCreateHTTP = false;
  std::unique_ptr<TColorScale> FColorScale;

  std::atomic<int> FRequests{0};
  std::atomic<int> FDelivered{0};
  std::atomic<int> FDropped{0};
  std::atomic<int> FFailures{0};
  std::atomic<int64_t> FLastDeliveredMs{0};
  TWorker FWorker{QStringLiteral("TKyoshinOnce")};
};
