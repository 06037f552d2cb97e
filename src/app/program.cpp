#include "app/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include "app/desktop_entry.h"
#include "app/main_form.h"
#include "app/reaction_actions.h"
#include "app/mini_window.h"
#include "common/desktop_notifier.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "history/eq_history_form.h"
#include "history/hist_store.h"
#include "map/main_page_form.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "options/page/adv_options_form.h"
#include "options/page/options_page.h"
#include "sound/audio.h"

TProgram::TProgram(std::chrono::steady_clock::time_point started, TRuntimePlatform platform)
    : FRuntime(std::move(platform)) {
  FMainForm = std::make_unique<TMainForm>(FRuntime.Settings(), FRuntime.Audio());
  FMainPage = std::make_unique<TMainPageForm>(FRuntime.Monitor());
  FMainForm->SetPageContent(tpMain, FMainPage.get());
  CreateHistory();
  Wire();
  ReportFirstFrame(started);
}

TProgram::~TProgram() {
  // Each window's hooks point at the other: the main window's go first, then the main page with
  // the compositor's, then the main window. The runtime ends after every window.
  // The early warning's actions act on the windows: it ends first.
  FRuntime.SetEEW(false);
  FRuntime.SetEEWModeHooks({}, nullptr);
  FMainForm->SetHooks({});
  FMainForm->SetPreviewSource({});
  FMainForm->DeleteTimerEvent(FFirstFrameEvent);
  FHistory.reset();
  FMainPage.reset();
  FMainForm.reset();
}

void TProgram::CreateHistory() {
  TEqHistoryHooks hooks;
  hooks.PlayBeep = [audio = &FRuntime.Audio()] { audio->PlayBeep(); };
  hooks.EqNotify = [form = FMainForm.get()](const TEqHistRec& rec) {
    form->EqNotify(&rec);
    if (TDesktopNotifier* notifier = DesktopNotifier())
      notifier->NewHistoryEntry(QStringLiteral("%1 %2 M%3 深さ%4")
                                    .arg(rec.OccurDateTime.ToString(QStringLiteral("MM/dd hh:mm")), rec.EpiCenterName,
                                         rec.Magnitude, rec.Depth));
  };
  FHistory = std::make_unique<TEqHistoryForm>(
      std::move(hooks), [] { return TEqHistoryForm::SettingsFrom(*Options().Snapshot()); },
      std::make_unique<THistStore>(QDir(AppDir).filePath(QString::fromLatin1(THistStore::FileName))));
  FMainForm->SetPageContent(tpHistory, FHistory.get());
  FHistory->StartSources(*Options().Snapshot());
}

void TProgram::ReportFirstFrame(std::chrono::steady_clock::time_point started) {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttRepeat;
  rec->Interval = 50;
  rec->OnNotify = [page = FMainPage.get(), started](bool& done) {
    done = page->LayerCtrl() && page->LayerCtrl()->Repaints() > 0;
    if (!done) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    WriteLog(ltInfo, QStringLiteral("TProgram.FirstFrame"), QStringLiteral("%1 ms after start").arg(ms.count()));
  };
  FFirstFrameEvent = FMainForm->AddTimerEvent(std::move(rec));
}

TEEWModeHooks TProgram::EEWModeHooks() {
  TMainForm* form = FMainForm.get();
  TMainPageForm* page = FMainPage.get();
  TEEWModeHooks hooks;
  hooks.Start = [form, page](QPointF epicentre, bool visible, const TEEWSettings& s) {
    if (s.MoveAndZoomMap && page->MapPosData()) {
      const int index = page->MapPosData()->GetMapPos(epicentre);
      if (index >= 0 && index < TMainPageForm::PresetCount && index != MapView.Get().CurrentMapIndex)
        page->MapGotoByIndex(index);
    }
    if (s.MiniWinClose && visible) form->ChangeWindowState(wcMainOnly, tpMain, false);
    if (s.StayOnTop && form->windowHandle()) StayOnTop(form->windowHandle(), true);
  };
  hooks.End = [form, page](const TEEWSettings& s) {
    if (!EventStateHas(esMonitorReaction) && s.MoveAndZoomMap && MapView.Get().CurrentMapIndex > 0) page->MoveToInit();
    form->BackWindowState();
    if (s.StayOnTop && form->windowHandle()) StayOnTop(form->windowHandle(), false);
  };
  hooks.Wakeup = [] { SendCtrlKey(); };
  return hooks;
}

void TProgram::Wire() {
  TMainPageForm* page = FMainPage.get();
  TRuntime* runtime = &FRuntime;
  TQuickSettingsHooks hooks;
  hooks.SetKyoshinEnabled = [page](bool on) { page->SetKyoshinEnabled(on); };
  hooks.KyoshinIndexChanged = [page](int index) {
    Options().NonUI().SetLastIndex(TKyoshinIndex(index));
    page->KyoshinIndexChanged();
  };
  hooks.SwitchEEW = [runtime] { return runtime->SwitchEEW(); };
  hooks.SwitchMonitor = [runtime] { return runtime->SwitchMonitor(); };
  hooks.SwitchShindo = [runtime] { return runtime->SwitchShindo(); };
  hooks.SpotSizeChanged = [](int size) { Options().KyoshinBasic().SetSpotSize(size); };
  hooks.MapZoomChanged = [page](double zoom) { page->SetMapZoom(zoom); };
  hooks.MapGotoByIndex = [page](int index) { page->MapGotoByIndex(index); };
  hooks.ScreenShot = [page] {
    page->SaveBitmap(QDir(AppDir).filePath(QStringLiteral("ScreenShot") +
                                           CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss")) +
                                           QStringLiteral(".png")));
  };
  hooks.LastIndex = [] { return int(Options().NonUI().LastIndex()); };
  hooks.SpotSize = [] { return Options().KyoshinBasic().SpotSize(); };
  hooks.MapZoom = [] { return double(MapView.Get().MapZoom); };
  hooks.MapPresetNames = [] {
    QStringList names;
    const TOptionsMapPos& presets = Options().MapPos();
    for (int i = 0; i < presets.MapCount(); ++i)
      if (const TMapPosRec* rec = presets.GetRecByIndex(i)) names << rec->Name;
    return names;
  };
  FMainForm->SetHooks(std::move(hooks));

  TMainForm* form = FMainForm.get();
  runtime->SetReactionActions(std::make_shared<TWindowReactionActions>(form, page));
  FRuntime.SetEEWModeHooks(EEWModeHooks(), form);
  if (TLayerCtrl* compositor = page->LayerCtrl()) {
    compositor->IsMinimized = [form] { return form->isMinimized() || form->WindowCtrl() == wcMinimize; };
    compositor->FrameViewOfMainWindow = [form] { return form->VisibleInnerPreview(); };
    QObject::connect(compositor, &TLayerCtrl::ReceptionNoticeChanged, form, &TMainForm::SetMonitorNotice);
  }
  page->SetMiniPaintBox(FMainForm->MiniWindow());
  FMainForm->SetPreviewSource([page](QPainter& p, const QRect& box) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, page->FrameBitmap());
  });
  QObject::connect(page, &TMainPageForm::KMMainSwitchOn, form, [form] { form->TurnOnAtStart(ssMonitorDisplay); });
  QObject::connect(page, &TMainPageForm::EEWSwitchOn, form, [form] { form->TurnOnAtStart(ssEEW); });
  QObject::connect(page, &TMainPageForm::KMAnalyzeSwitchOn, form, [form] { form->TurnOnAtStart(ssReactionAnalysis); });
  QObject::connect(page, &TMainPageForm::ShindoSwitchOn, form, [form] { form->TurnOnAtStart(ssIntensityList); });
  if (TOptionsPage* optionsPage = FMainForm->OptionsPage()) {
    QObject::connect(optionsPage, &TOptionsPage::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
    QObject::connect(optionsPage, &TOptionsPage::Applied, page, [runtime] { runtime->ApplyLocation(); });
    QObject::connect(optionsPage, &TOptionsPage::Applied, page, [] {
      SyncAutostartEntry(Options().Basic().StartAtLogin(), QCoreApplication::applicationFilePath());
    });
  }
  if (TAdvOptionsForm* advOptions = FMainForm->AdvOptionsForm()) {
    QObject::connect(advOptions, &TAdvOptionsForm::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
    QObject::connect(advOptions, &TAdvOptionsForm::Applied, page, [runtime] { runtime->ApplyLocation(); });
  }
}
