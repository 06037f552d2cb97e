#pragma once
// TKyoshinAccess: a monitor poller. It downloads one monitor image per second (one per minute
// while disabled), reads every station of a free station list from it and routes the filled list
// to the display, the reaction analysis or the intensity list. Four run at once: A (acmap_s),
// B (jma_s), C (the other kinds on display) and L (the long-period site, which needs a login).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "geo/color_scale.h"
#include "common/date_time.h"
#include "common/http_client.h"
#include "common/kyoshin_offset_follower.h"
#include "common/records.h"
#include "common/worker.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_queues.h"
#include "monitor/monitor_settings.h"

class TPublicationWatch;

class TKyoshinAccess {
 public:
  // Created disabled and not running; Start() runs the thread. watch: shared with the other
  // pollers of the same site (null: the poller asks on its own); it outlives the poller.
  TKyoshinAccess(TKyoshinType kyoshinType, TKyoshinIndex kyoshinIndex, TMonitorQueues& queues,
                 TPublicationWatch* watch = nullptr);
  // Ends the thread and waits for it.
  ~TKyoshinAccess();
  TKyoshinAccess(const TKyoshinAccess&) = delete;
  TKyoshinAccess& operator=(const TKyoshinAccess&) = delete;

  void Start();

  // The owner's switch; the thread applies a change at once, also in the middle of a wait.
  void SetKyoshinEnabled(bool on);
  bool KyoshinEnabled() const { return FKyoshinEnabled.load(); }
  // The image kind of the next cycle; a change also ends a pause after repeated failures.
  void SetKMIndex(TKyoshinIndex index);
  TKyoshinIndex KMIndex() const { return TKyoshinIndex(FKyoshinIndex.load()); }
  TKyoshinType KyoshinType() const { return FKyoshinType; }

  // Observations for tests and the debug view.
  int ConsecutiveErrors() const { return FErrorCountSeen.load(); }
  int HttpClientsCreated() const { return FClientsCreated.load(); }
  int ImagesRead() const { return FImagesRead.load(); }
  // The averages' buffer read (0 or 1) and the number of switches so far.
  int AverageBuffer() const { return FAverageBufferSeen.load(); }
  int AverageSwitches() const { return FAverageSwitches.load(); }
  bool LoggedIn() const { return FLoggedIn.load(); }
  // Cycles that ended in an exception.
  int FailedCycles() const { return FWorker.Failures(); }

  // The logout at the end of the long-period thread is sent even while the program closes, with
  // this time-out of its own.
  static constexpr int LogoutTimeoutMs = 2000;

 private:
  void Execute();
  // One second of the loop: wait for the access time, fetch, route, pause after failures.
  void RunCycle();
  bool Stopping() const;
  void ApplyEnabled();
  void ReadSettings();
  void SetNextImageTime();
  // Waits for the deadline, ending early when another poller has read an image of the second to
  // fetch (then Work); a stop, and the events of wakeOn, end it as TWorker::Wait does.
  TWake WaitToAsk(TDeadline deadline, int wakeOn);
  // KyoshinOffset on the corrected clock as it is now (its steps since the delay was measured
  // added), read once a cycle into FSiteOffset: every request of the cycle is timed by it. The
  // delay measured again moves the learnt request times by the difference, so that they stay on
  // the site's publications.
  void FollowSiteOffset();
  void CreateHTTP();
  void Login();
  void Logout();
  THttpRequest Request(const QString& url) const;
  void Disconnect();
  void AccessNow();
  bool GetFromSite(const QString& url, QByteArray& stream);
  void Route(std::unique_ptr<TKMList> list);
  void ErrorPause();
  void ResetAverage();
  void AverageChange();

  const TKyoshinType FKyoshinType;
  const bool FIsLPE;
  TMonitorQueues& FQueues;
  TPublicationWatch* const FWatch;
  std::atomic<uint8_t> FKyoshinIndex;
  std::atomic<bool> FKyoshinEnabled{false};

  // Owned by the thread.
  bool FEnabled = false;
  TMonitorSettingsPtr FSettings;
  std::unique_ptr<THttpClient> Http;
  bool DoCreateHTTP = false;
  TKyoshinIndex FMainKyoshinIndex = acmap_s;
  TDateTime FNextImageTime;
  TDateTime FNextAccessTime;
  TDateTime FAskedImageTime;  // the last image asked for
  TKyoshinOffsetFollower FKyoshinOffset;
  std::chrono::milliseconds FSiteOffset{0};
  // KyoshinOffset is a measurement, not the fallback: the requests learn only then.
  bool FSiteOffsetMeasured = false;
  std::optional<TAskTiming> FAsk;  // made with the first settings read
  int64_t FNextAverageMs;  // monotonic: the averages switch at an interval
  QString FBaseURL, FLPEBaseURL, FLPELoginURL, FLPEFileURL;
  QString LMoniID;
  int FMaxErrorCount = 0;
  TAverageCells FAverages;
  std::unique_ptr<TColorScale> FColorScale;

  std::atomic<int> FErrorCountSeen{0};
  std::atomic<int> FClientsCreated{0};
  std::atomic<int> FImagesRead{0};
  std::atomic<int> FAverageBufferSeen{0};
  std::atomic<int> FAverageSwitches{0};
  std::atomic<bool> FLoggedIn{false};
  TWorker FWorker{QStringLiteral("TKyoshinAccess")};
};
