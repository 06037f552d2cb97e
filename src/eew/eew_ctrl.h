#pragma once
// TEEWCtrl: the early-warning function while it is switched on. It owns the report queue, the
// feed that fills it (TEEWJson), the travel-time table and the tracked earthquakes; it turns reports into
// earthquakes, keeps their states, publishes the warning panel and the wave-front layer four times
// a second while the warning mode is on, and switches that mode (the early-warning flag of
// EventState) with the window actions that go with it. The actions are posted to the GUI thread;
// the controller never waits for it. Destroying it ends a warning in progress like its expiry.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>
#include <vector>

#include "common/published_image.h"
#include "common/worker.h"
#include "eew/eew_json.h"
#include "eew/eew_rec.h"
#include "eew/eew_relay.h"
#include "eew/eew_settings.h"
#include "eew/eq_each.h"
#include "geo/sojihyo.h"
#include "sound/notify_audio.h"

// What the warning mode does to the windows; Start and End run on the GUI thread.
struct TEEWModeHooks {
  // epicentre: of the latest accepted report; visible: an earthquake is shown.
  std::function<void(QPointF epicentre, bool visible, const TEEWSettings& settings)> Start;
  std::function<void(const TEEWSettings& settings)> End;
  // Wakes the display; runs on the controller's thread when EEW.Wakeup is set.
  std::function<void()> Wakeup;
};

struct TEEWCtrlConfig {
  // The current settings; taken once per round on the controller's thread.
  std::function<TEEWSettingsPtr()> Settings;
  // The part of the map the circle layer covers; read on the controller's thread.
  std::function<TCircleView()> View;
  // The controller runs the site's feed into its queue (off: reports come only from Queue()).
  bool Feed = false;
  TEEWFeedSettingsSource FeedSettings;
  // The relays switched on; each runs its own connection into the queue.
  std::vector<TEEWRelayConfig> Relays;
  TEEWModeHooks Mode;
  // An object of the GUI thread that the mode's actions are posted to (null: no actions); it must
  // outlive the controller.
  QObject* Gui = nullptr;
  // Where the announcements go (null: none).
  TVoiceQueue* Voice = nullptr;
  // Where the panel and the wave-front layer are published; must outlive the controller.
  TPublishedImage* Panel = nullptr;
  TPublishedImage* Layer = nullptr;
  QString SojihyoPath = QStringLiteral(":/SojihyoData");
};

class TEEWCtrl {
 public:
  static constexpr std::chrono::milliseconds Period{250};
  static constexpr QSize LayerSize{300, 350};

  explicit TEEWCtrl(TEEWCtrlConfig config);
  // Stops the thread and the feed; a warning still on ends with its actions.
  ~TEEWCtrl();
  TEEWCtrl(const TEEWCtrl&) = delete;
  TEEWCtrl& operator=(const TEEWCtrl&) = delete;

  void Start();
  // Reports go here (the feed, the training window, tests).
  TEEWQueue& Queue() { return FQueue; }

  // One round of the thread: takes every queued report, then the periodic step when it is due.
  // Tests call it directly without Start().
  void Round();
  bool ModeOn() const { return FModeOn; }
  const std::vector<std::unique_ptr<TEqEach>>& Earthquakes() const { return FEqList; }
  // Rounds completed by the thread (for tests that wait on its work).
  int Rounds() const { return FRounds.load(); }
  const std::vector<std::unique_ptr<TEEWRelay>>& Relays() const { return FRelays; }

 private:
  void Execute();
  bool AddToList(PEEWRec rec);
  TEqEach* FindEarthquake(const TEEWRec& rec) const;
  void UpdatePanel();
  void DrawCircles();
  bool CheckShow();
  bool CheckVisible() const;
  void CheckEEWEnd();
  void NotifyDesktop() const;
  static void NotifyDesktop(const TEEWRec& rec);
  void EndMode();
  void Post(std::function<void()> action);

  TEEWCtrlConfig FConfig;
  TEEWSettingsPtr FSettings;  // this round's
  TEEWQueue FQueue;
  std::unique_ptr<TSojihyo> FSojihyoList;
  std::vector<std::unique_ptr<TEqEach>> FEqList;
  std::unique_ptr<TEEWJson> FFeed;
  std::vector<std::unique_ptr<TEEWRelay>> FRelays;
  QPointF FEpicenter;
  bool FModeOn = false;
  int64_t FNextPeriodicMs = 0;
  QImage FPanel;
  TImagePool FPanelPool, FLayerPool;
  const TEqEach* FPanelOwner = nullptr;
  std::atomic<int> FRounds{0};
  TWorker FWorker{QStringLiteral("TEEWCtrl")};
};
