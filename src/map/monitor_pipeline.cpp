#include "map/monitor_pipeline.h"

#include "common/globals.h"
#include "geo/tables.h"
#include "map/info_layer.h"
#include "monitor/kyoshin_access.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_settings.h"
#include "monitor/monitor_state.h"

TPollerSwitches RoutePollers(TKyoshinIndex shown, bool timeShiftOn, bool monitorAnalyzeOn, bool shindoOn,
                             bool displayOn, bool longPeriodOn) {
  TPollerSwitches s;
  s.A = monitorAnalyzeOn;
  s.B = shindoOn;
  // With time shift on, A and B run only for their consumers, and the C and L switches keep their
  // initial values.
  if (timeShiftOn) return s;
  // The poller of the kind on display also keeps feeding its analysis while the display is off.
  if (shown == acmap_s) {
    s.A = displayOn || monitorAnalyzeOn;
  } else if (shown == jma_s) {
    s.B = displayOn || shindoOn;
  } else if (shown >= abrspmx_s) {
    // The comparison relies on the enum placing the long-period kinds from abrspmx_s onwards.
    s.SetL = true;
    s.L = longPeriodOn && displayOn;
  } else {
    s.SetC = true;
    s.C = displayOn;
  }
  return s;
}

TMonitorPipeline::TMonitorPipeline() {
  MonitorDisplayOn = false;
  try {
    const TMonitorSettingsPtr settings = MonitorSettings();
    SetKMList2(FQueues.KMListPool, settings->KyoshinListCount);
    FLongPeriodOn = settings->LPEnabled;
    FInfoLayer = std::make_unique<TInfoLayer>(LayerWidth, LayerHeight, FQueues);
    FInfoLayer->Start();
    FRenderer = std::make_unique<TKyoshinLayer>(LayerWidth, LayerHeight, FQueues);
    FRenderer->LayerPublished = [this](TDateTime imageTime) { LayerPublished(imageTime); };
    FRenderer->Start();
    auto makePoller = [this](TKyoshinType type, TKyoshinIndex index) {
      TPublicationWatch* site = type == ktKyoshinL ? nullptr : &FMonitorSite;
      auto poller = std::make_unique<TKyoshinAccess>(type, index, FQueues, site);
      poller->SetKyoshinEnabled(false);
      poller->Start();
      return poller;
    };
    FKyoshinA = makePoller(ktKyoshinA, acmap_s);
    FKyoshinB = makePoller(ktKyoshinB, jma_s);
    FKyoshinC = makePoller(ktKyoshinC, acmap_b);
    if (FLongPeriodOn) FKyoshinL = makePoller(ktKyoshinL, abrspmx_s);
  } catch (...) {
  }
}

TMonitorPipeline::~TMonitorPipeline() {
  // The consumers, pollers, renderer and info layer are destroyed before the queues are emptied,
  // so none of them can add a list afterwards.
  FAnalysis.reset();
  MonitorAnalyzeOn = false;
  FIntensityList.reset();
  ShindoOn = false;
  FKyoshinA.reset();
  FKyoshinB.reset();
  FKyoshinC.reset();
  FKyoshinL.reset();
  FRenderer.reset();
  FInfoLayer.reset();
  for (THandOverList<TKMList>* q : {&FQueues.DisplayQueue, &FQueues.AnalyzeQueue, &FQueues.ShindoQueue, &FQueues.KMListPool})
    while (q->Pop()) {
    }
  while (FQueues.PrefMaskQueue.Pop()) {
  }
  MonitorDisplayOn = false;
}

TKyoshinAccess* TMonitorPipeline::Poller(TKyoshinType type) const {
  switch (type) {
    case ktKyoshinA: return FKyoshinA.get();
    case ktKyoshinB: return FKyoshinB.get();
    case ktKyoshinC: return FKyoshinC.get();
    case ktKyoshinL: return FKyoshinL.get();
    default: return nullptr;
  }
}

void TMonitorPipeline::SetDisplayOn(bool on) {
  FDisplayOn = on;
  MonitorDisplayOn = on;
  // While the application closes only the flags change; the pollers are left as they are.
  if (!AppClosing.load()) Reroute();
}

// Call after a change to any of its inputs, since it reads them only at the moment of the call.
// FKyoshinL is null if long period was off at construction.
void TMonitorPipeline::Reroute() {
  const TKyoshinIndex shown = MonitorSettings()->LastIndex;
  DisplayedKyoshinIndex = shown;
  const TPollerSwitches s =
      RoutePollers(shown, TimeShiftOn.load(), MonitorAnalyzeOn.load(), ShindoOn.load(), FDisplayOn, FLongPeriodOn);
  if (FKyoshinA) FKyoshinA->SetKyoshinEnabled(s.A);
  if (FKyoshinB) FKyoshinB->SetKyoshinEnabled(s.B);
  if (FKyoshinC) {
    // The index goes in before the switch, so the poller is not enabled with the previous kind.
    if (s.SetC) FKyoshinC->SetKMIndex(shown);
    FKyoshinC->SetKyoshinEnabled(s.C);
  }
  if (FKyoshinL) {
    if (s.SetL) FKyoshinL->SetKMIndex(shown);
    FKyoshinL->SetKyoshinEnabled(s.L);
  }
}

void TMonitorPipeline::SetAnalysis(std::unique_ptr<TMonitorConsumer> analysis) {
  SwitchConsumer(FAnalysis, MonitorAnalyzeOn, FQueues.AnalyzeQueue, std::move(analysis));
}

void TMonitorPipeline::SetIntensityList(std::unique_ptr<TMonitorConsumer> intensityList) {
  SwitchConsumer(FIntensityList, ShindoOn, FQueues.ShindoQueue, std::move(intensityList));
}

void TMonitorPipeline::SwitchConsumer(std::unique_ptr<TMonitorConsumer>& slot, std::atomic<bool>& on,
                                      THandOverList<TKMList>& queue, std::unique_ptr<TMonitorConsumer> next) {
  // The pollers stop feeding the old function before it ends, and feed the new one once it runs.
  on = false;
  Reroute();
  // Assigning destroys the old consumer here, between the two Reroute calls; a null next just
  // turns the function off.
  slot = std::move(next);
  on = bool(slot);
  Reroute();
  // Leftover lists go back only when nothing replaces the consumer; otherwise they stay queued for
  // the new one.
  if (!slot) ReturnLists(queue);
}

void TMonitorPipeline::ReturnLists(THandOverList<TKMList>& queue) {
  while (auto list = queue.Pop()) FQueues.Recycle(std::move(list));
}

void TMonitorPipeline::ViewChanged() {
  // The flag is set before the wake-up, so the renderer finds it when it runs.
  MapMoved = true;
  FQueues.WakeRenderer();
}

void TMonitorPipeline::MoveHome(QPoint homeMapPos) {
  SetHomeMapPos(homeMapPos);
  ViewChanged();
}

// Once this returns, a call to the old hook has finished and no new one can begin; an empty
// function clears the hook.
void TMonitorPipeline::SetLayerPublished(std::function<void(TDateTime)> hook) {
  std::lock_guard lock(FHookLock);
  FLayerPublished = std::move(hook);
}

void TMonitorPipeline::LayerPublished(TDateTime imageTime) {
  // Held during the call, so that the page's clearing waits for a call in progress.
  std::lock_guard lock(FHookLock);
  if (FLayerPublished) FLayerPublished(imageTime);
}
