/*
 * Turns queued reports into tracked earthquakes and keeps a warning mode on while one of them is
 * active. A round takes the queued reports into the earthquake list, then updates the states and
 * switches the mode, and last draws the panel and the wave-front layer, so a new report shows in
 * the same round and an expired earthquake is gone before the drawing. The list, the mode flag and
 * the pictures have no lock: the worker thread uses them, and the destructor stops it before
 * touching them. Window actions go to the GUI thread with copies of their data.
 */
#include "eew/eew_ctrl.h"

#include <QPainter>
#include <exception>

#include "common/clock.h"
#include "common/desktop_notifier.h"
#include "common/globals.h"
#include "common/log.h"
#include "eew/eew_merge.h"
#include "eew/eew_hooks.h"

TEEWCtrl::TEEWCtrl(TEEWCtrlConfig config) : FConfig(std::move(config)) {
  if (!FConfig.Settings) FConfig.Settings = [] { return std::make_shared<const TEEWSettings>(); };
  FSettings = FConfig.Settings();
  FSojihyoList = LoadSojihyo(FConfig.SojihyoPath);
  if (FSojihyoList->empty())
    WriteLog(ltError, QStringLiteral("TEEWCtrl.LoadSojihyo"), QStringLiteral("no travel-time table"));
  WriteLog(ltInfo, QStringLiteral("TEEWCtrl"), QStringLiteral("start thread"));
}

TEEWCtrl::~TEEWCtrl() {
  // The feed and relays first, so that nothing is queued for a controller that is going.
  FFeed.reset();
  FRelays.clear();
  FWorker.Stop();
  try {
    // A warning in progress ends as if it had expired: the flag is cleared and the window,
    // map and stay-on-top actions of its start are undone.
    if (FModeOn) EndMode();
    FQueue.Close();
    while (FQueue.Pop()) {
    }
    while (!FEqList.empty()) FEqList.pop_back();
    if (FConfig.Panel) FConfig.Panel->Set(nullptr);
    if (FConfig.Layer) FConfig.Layer->Set(nullptr);
    // The table goes after the earthquakes, which were built with a reference to it.
    ClearSojihyo(FSojihyoList);
    WriteLog(ltInfo, QStringLiteral("TEEWCtrl"), QStringLiteral("end thread"));
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.Destroy"), ExceptionText(std::current_exception()));
  }
}

void TEEWCtrl::Start() {
  if (FWorker.Running()) return;
  FWorker.Watch(FQueue);
  FWorker.Start([this] { Execute(); });
  // A feed that cannot be built is logged, and the controller runs on with its relays and the
  // other sources of the queue.
  if (FConfig.Feed && !FFeed) {
    try {
      FFeed = std::make_unique<TEEWJson>(FQueue, FConfig.FeedSettings);
      FFeed->Start();
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TEEWCtrl.CreateFeed"), ExceptionText(std::current_exception()));
    }
  }
  for (const TEEWRelayConfig& relay : FConfig.Relays) {
    Guarded("TEEWCtrl.CreateRelay", [&] {
      FRelays.push_back(std::make_unique<TEEWRelay>(FQueue, relay));
      FRelays.back()->Start();
    });
  }
}

void TEEWCtrl::Execute() {
  // Due at once, so the first round already does the periodic step.
  FNextPeriodicMs = Clock().MonotonicMs();
  while (FWorker.Cycle([&] {
    Round();
    FWorker.Wait(TDeadline::Monotonic(FNextPeriodicMs), woWork);
  })) {
  }
}

void TEEWCtrl::Round() {
  FSettings = FConfig.Settings();
  bool changed = false;
  while (PEEWRec rec = FQueue.Pop()) {
    // Copied before the move, because AddToList takes the record over and may drop it.
    const QPointF epicentre = rec->Epicenter;
    const QString json = rec->Json;
    if (AddToList(std::move(rec))) {
      FEpicenter = epicentre;
      if (DebugMode && !json.isEmpty()) WriteDebug(json);
    }
    // Set for a refused report too: a cancellation or final that repeats the last number returns
    // false and still changes the earthquake's state.
    changed = true;
  }
  const int64_t now = Clock().MonotonicMs();
  const bool periodic = now >= FNextPeriodicMs;
  // Counted from now and not from the missed time, so late steps are not made up: due at 1000 and
  // run at 1130, the next is at 1380.
  if (periodic) FNextPeriodicMs = now + Period.count();
  if (changed || (periodic && !FEqList.empty())) CheckEEWEnd();
  if (FModeOn && (changed || periodic)) {
    UpdatePanel();
    DrawCircles();
  }
  FRounds.fetch_add(1);
}

// Compares with the last report of each earthquake and gives the first match, null when there is
// none. The list keeps ownership; the pointer holds until CheckShow erases the entry.
TEqEach* TEEWCtrl::FindEarthquake(const TEEWRec& rec) const {
  for (const auto& eq : FEqList)
    if (eq->LastRec() && SameEarthquake(rec, *eq->LastRec())) return eq.get();
  return nullptr;
}

// True for a new earthquake or a higher report number. After report 5, another 5 or a late 4 gives
// false, though its cancel or final flag may still be acted on. An exception is logged and gives
// false as well.
bool TEEWCtrl::AddToList(PEEWRec rec) {
  try {
    TEqEach* eq = FindEarthquake(*rec);
    // A cancellation of an earthquake never seen, without its figures: nothing to cancel or show.
    if (!eq && rec->IsCancel && rec->OccurTime.IsZero()) return false;
    if (!eq) {
      auto created = std::make_unique<TEqEach>(*FSojihyoList, FSettings, FConfig.Voice);
      // Taken before the move, which empties rec; the record itself lives on in the earthquake.
      const TEEWRec& r = *rec;
      created->AddReport(std::move(rec), *FSettings);
      FireEEWHooks(*created, r, nullptr);
      JsonTestOut(r);
      WriteDebug(QStringLiteral("new id"));
      // Listed last, so an earthquake whose first report fails with an exception is not tracked.
      FEqList.push_back(std::move(created));
      return true;
    }
    if (eq->LastReportNo() < rec->ReportNo) {
      // This and the comparison below need the earlier report, so they come before AddReport makes
      // the new one the last.
      CompleteCancellation(*rec, *eq->LastRec());
      const TEEWRec& r = *rec;
      const TEEWRec* previous = eq->LastRec();
      const bool becameAlert = r.IsAlert && !(previous && previous->IsAlert);
      eq->AddReport(std::move(rec), *FSettings);
      FireEEWHooks(*eq, r, previous);
      // A forecast that turns into a warning is told again; at the mode's start it is told anyway.
      if (becameAlert && FModeOn) NotifyDesktop(r);
      JsonTestOut(r);
      WriteDebug(QStringLiteral("new report"));
      return true;
    }
    // Fired before DoCancel, while the earthquake is not yet marked, so a second copy of the
    // cancellation gives no second event. A cancellation counts here whatever its number, a final
    // only with the latest number.
    if (rec->IsCancel && !eq->Canceled()) FireEEWHooks(*eq, *rec, eq->LastRec());
    // The round redraws after it, so the cancelled earthquake's fronts go at once.
    if (rec->IsCancel) eq->DoCancel();
    else if (rec->IsFinal && rec->ReportNo == eq->LastReportNo()) eq->DoFinal();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.AddToList"), ExceptionText(std::current_exception()));
  }
  return false;
}

// The panel has room for one earthquake: the first active one in the list, which is the one
// tracked longest.
void TEEWCtrl::UpdatePanel() {
  try {
    for (const auto& eq : FEqList) {
      if (eq->EqState() != esActive) continue;
      // Another earthquake drew the panel last: its upper part is drawn again in full.
      eq->UpdatePanel2(FPanel, eq.get() != FPanelOwner);
      FPanelOwner = eq.get();
      // Published as a copy in a reused picture: the panel keeps its upper part between drawings.
      if (FConfig.Panel) {
        std::shared_ptr<QImage> out = FPanelPool.Take(FrameSizeOf(FPanel), FPanel.devicePixelRatio());
        for (int y = 0; y < FPanel.height(); ++y) {
          const auto* src = reinterpret_cast<const QRgb*>(FPanel.constScanLine(y));
          auto* dst = reinterpret_cast<QRgb*>(out->scanLine(y));
          // The panel is drawn with straight alpha and published premultiplied: red 200 at alpha
          // 128 becomes 100. Both pictures must have 32-bit pixels.
          for (int x = 0; x < FPanel.width(); ++x) dst[x] = qPremultiply(src[x]);
        }
        FConfig.Panel->Set(std::move(out));
      }
      return;
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.UpdatePanel"), ExceptionText(std::current_exception()));
  }
}

void TEEWCtrl::DrawCircles() {
  try {
    std::shared_ptr<QImage> layer = FLayerPool.Take(LayerSize);
    // A reused picture may still hold the fronts of an earlier drawing.
    layer->fill(Qt::transparent);
    const TCircleView view = FConfig.View ? FConfig.View() : TCircleView{};
    for (const auto& eq : FEqList)
      if (eq->EqState() == esActive) eq->DrawCircle(*layer, view);
    if (FConfig.Layer) FConfig.Layer->Set(std::move(layer));
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.DrawCircle"), ExceptionText(std::current_exception()));
  }
}

bool TEEWCtrl::CheckShow() {
  bool active = false;
  try {
    // Backwards, so that erasing entry i does not shift the entries still to be checked.
    for (int i = int(FEqList.size()) - 1; i >= 0; --i) {
      TEqEach& eq = *FEqList[size_t(i)];
      eq.CheckState(*FSettings);
      if (eq.EqState() == esWaitForDelete) {
        // A later earthquake could be allocated at the same address and pass for the owner, and
        // its upper part would then not be drawn in full.
        if (FPanelOwner == &eq) FPanelOwner = nullptr;
        FEqList.erase(FEqList.begin() + i);
        continue;
      }
      active = active || eq.EqState() == esActive;
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.CheckShow"), ExceptionText(std::current_exception()));
  }
  return active;
}

bool TEEWCtrl::CheckVisible() const {
  for (const auto& eq : FEqList)
    if (eq->Visible()) return true;
  return false;
}

// A desktop notice naming the earthquake that the panel shows.
void TEEWCtrl::NotifyDesktop() const {
  for (const auto& eq : FEqList)
    if (eq->EqState() == esActive && eq->LastRec()) {
      NotifyDesktop(*eq->LastRec());
      return;
    }
}

void TEEWCtrl::NotifyDesktop(const TEEWRec& rec) {
  TDesktopNotifier* notifier = DesktopNotifier();
  if (!notifier) return;
  // A training warning of magnitude 6.5 reads "訓練 警報", the epicentre's name, "M6.5" and the
  // intensity.
  notifier->Warning(QStringLiteral("%1%2 %3 M%4 最大震度%5")
                        .arg(rec.IsTraining ? QStringLiteral("訓練 ") : QString(),
                             rec.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報"), rec.EpicenterName)
                        .arg(double(rec.Magunitude), 0, 'f', 1)
                        .arg(rec.MaxShindo));
}

void TEEWCtrl::CheckEEWEnd() {
  try {
    const bool active = CheckShow();
    // Only a change of the mode acts; further reports of a running warning do not start it again.
    if (active == FModeOn) return;
    if (active) {
      FModeOn = true;
      EventStateInclude(esEEW);
      const bool visible = CheckVisible();
      // The posted action runs later on another thread, so it gets copies; the shared pointer
      // keeps this round's settings alive until then.
      const QPointF epicentre = FEpicenter;
      const TEEWSettingsPtr settings = FSettings;
      if (auto start = FConfig.Mode.Start) Post([=] { start(epicentre, visible, *settings); });
      // Called directly and not through Post, so it works without a Gui object too.
      if (settings->Wakeup && FConfig.Mode.Wakeup) FConfig.Mode.Wakeup();
      NotifyDesktop();
    } else {
      EndMode();
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TEEWCtrl.CheckEEWEnd"), ExceptionText(std::current_exception()));
  }
}

void TEEWCtrl::EndMode() {
  FModeOn = false;
  EventStateExclude(esEEW);
  FEpicenter = QPointF();
  FPanelOwner = nullptr;
  // Captures the hook and the settings but not the controller, because the destructor also posts
  // this and may be done before it runs.
  if (auto end = FConfig.Mode.End) Post([end, settings = FSettings] { end(*settings); });
}

void TEEWCtrl::Post(std::function<void()> action) {
  if (!FConfig.Gui) return;
  // Queued even when called on the GUI thread itself, so the caller does not run the action or
  // wait for it.
  QMetaObject::invokeMethod(FConfig.Gui, std::move(action), Qt::QueuedConnection);
}
