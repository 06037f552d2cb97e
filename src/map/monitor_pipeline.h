#pragma once
// TMonitorPipeline: the live monitor from the site to its layers. It owns the hand-over lists, the
// pollers A, B, C (and L while the long-period site is enabled), the monitor renderer and the
// information layer, and routes the pollers after every change of the display switch, the
// displayed index, the time shift or a function fed by the pollers (reaction analysis, intensity
// list). The program's runtime owns it; the main page shows what it renders.

#include <QPoint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "common/date_time.h"
#include "common/records.h"
#include "monitor/monitor_queues.h"
#include "monitor/publication_watch.h"

class TInfoLayer;
class TKyoshinAccess;
class TKyoshinLayer;

// A function fed by the pollers that runs only while switched on: the reaction analysis takes its
// lists from AnalyzeQueue, the intensity list from ShindoQueue. Destroying it ends and waits for
// its thread.
class TMonitorConsumer {
 public:
  virtual ~TMonitorConsumer() = default;
};

// A switched monitor function as the pipeline holds it: started here; destroying it ends its thread.
template <class T>
struct TConsumerOf : TMonitorConsumer {
  explicit TConsumerOf(std::unique_ptr<T> worker) : Worker(std::move(worker)) { Worker->Start(); }
  std::unique_ptr<T> Worker;
};

class TMonitorPipeline {
 public:
  static constexpr int LayerWidth = 300;
  static constexpr int LayerHeight = 350;

  // Creates the lists and fills the station-list pool, then starts the information layer, the
  // renderer and the pollers (disabled), so that every consumer runs before its producers.
  // A failure skips the steps after it; what was created stays.
  TMonitorPipeline();
  // Ends the switched functions, the pollers, the renderer and the information layer, in this
  // order, and empties every list.
  ~TMonitorPipeline();
  TMonitorPipeline(const TMonitorPipeline&) = delete;
  TMonitorPipeline& operator=(const TMonitorPipeline&) = delete;

  // The monitor display switch.
  void SetDisplayOn(bool on);
  bool DisplayOn() const { return FDisplayOn; }
  // Routes the pollers after a change of the displayed index (NonUI.LastIndex), the time shift or
  // a switch.
  void Reroute();

  // A consumer switches its function on, null switches it off; either way the pollers are routed
  // again, and lists still waiting for a function that went off go back to the pool.
  void SetAnalysis(std::unique_ptr<TMonitorConsumer> analysis);
  bool AnalysisOn() const { return bool(FAnalysis); }
  void SetIntensityList(std::unique_ptr<TMonitorConsumer> intensityList);
  bool IntensityListOn() const { return bool(FIntensityList); }

  // The map moved or the home marker moved: the renderer redraws from the list it holds.
  void ViewChanged();
  void MoveHome(QPoint homeMapPos);

  // Called on the renderer's thread after each monitor layer it publishes. The page sets it and
  // clears it before it goes; clearing waits for a call in progress.
  void SetLayerPublished(std::function<void(TDateTime imageTime)> hook);

  TMonitorQueues& Queues() { return FQueues; }
  TKyoshinAccess* Poller(TKyoshinType type) const;
  const TKyoshinLayer* Renderer() const { return FRenderer.get(); }

 private:
  void LayerPublished(TDateTime imageTime);
  void SwitchConsumer(std::unique_ptr<TMonitorConsumer>& slot, std::atomic<bool>& on, THandOverList<TKMList>& queue,
                      std::unique_ptr<TMonitorConsumer> next);
  void ReturnLists(THandOverList<TKMList>& queue);

  TMonitorQueues FQueues;
  bool FDisplayOn = false;
  bool FLongPeriodOn = false;  // LPKyoshinAccess.Enabled as read at creation: poller L exists
  std::mutex FHookLock;
  std::function<void(TDateTime)> FLayerPublished;
  std::unique_ptr<TInfoLayer> FInfoLayer;
  std::unique_ptr<TKyoshinLayer> FRenderer;
  TPublicationWatch FMonitorSite;  // shared by A, B and C; L reads another site
  std::unique_ptr<TKyoshinAccess> FKyoshinA, FKyoshinB, FKyoshinC, FKyoshinL;
  std::unique_ptr<TMonitorConsumer> FAnalysis, FIntensityList;
};

// Which pollers run for a displayed index and the switches (first matching row wins).
struct TPollerSwitches {
  bool A = false, B = false, C = false, L = false;
  bool SetC = false, SetL = false;  // C or L takes the displayed index
};
TPollerSwitches RoutePollers(TKyoshinIndex shown, bool timeShiftOn, bool monitorAnalyzeOn, bool shindoOn,
                             bool displayOn, bool longPeriodOn);
