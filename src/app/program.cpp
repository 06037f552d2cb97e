/*
 * Creates the main window and its pages, and connects them with each other and with the runtime.
 * TProgram owns the forms and hands out raw pointers to them inside hooks, so the order of
 * creation and destruction carries the safety of those pointers. The Create methods build one form
 * each and place it into a page or the bottom area. Wire then joins the quick settings, the
 * compositor and the option pages, and the destructor cuts these links before it releases the
 * objects. Many hooks read Options() when called, so changed settings apply without wiring again.
 */
#include "app/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include "app/desktop_entry.h"
#include "app/main_form.h"
#include "app/reaction_actions.h"
#include "board/bbs_form.h"
#include "board/support_bbs_form.h"
#include "capture/screen_capture.h"
#include "app/mini_window.h"
#include "common/desktop_notifier.h"
#include "hooks/hook_runner.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "history/eq_history_form.h"
#include "history/hist_store.h"
#include "map/main_page_form.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "options/options_item.h"
#include "options/page/adv_options_form.h"
#include "options/page/options_page.h"
#include "sound/audio.h"
#include "sound/notify_audio.h"
#include "training/training_form.h"
#include "time/time_slider_form.h"
#include "volcano/volcano_page.h"
#include "twitter/page/twitter_form.h"
#include "twitter/twitter_poster.h"

// The main window and main page come first because the later steps capture their pointers. Wire
// must follow CreateCapture, since it copies the pointer out of FCapture; called earlier, it would
// copy null.
TProgram::TProgram(std::chrono::steady_clock::time_point started, TRuntimePlatform platform)
    : FRuntime(std::move(platform)) {
  FMainForm = std::make_unique<TMainForm>(FRuntime.Settings(), FRuntime.Audio());
  FMainPage = std::make_unique<TMainPageForm>(FRuntime.Monitor());
  FMainForm->SetPageContent(tpMain, FMainPage.get());
  CreateTraining();
  CreateBoards();
  CreateTimeSlider();
  CreateVolCam();
  CreateHistory();
  CreateCapture();
  CreateTwitter();
  Wire();
  ReportFirstFrame(started);
}

TProgram::~TProgram() {
  // Each window's hooks point at the other: the main window's go first, then the main page with
  // the compositor's, then the main window. The runtime ends after every window.
  // The early warning's actions act on the windows: it ends first.
  FRuntime.SetEEW(false);
  FRuntime.SetEEWModeHooks({}, nullptr);
  // The capture holds hooks that call the main window's timer events, so it goes while that window
  // still exists.
  FCapture.reset();
  // The observer is a plain pointer to the poster and must be cleared before the poster is
  // destroyed.
  SetHookObserver(nullptr);
  FTwitterPoster.reset();
  FTwitter.reset();
  FMainForm->SetHooks({});
  FMainForm->SetPreviewSource({});
  // The first-frame event holds the main page's pointer and may still be waiting if nothing was
  // ever painted, so it is removed before the page goes.
  FMainForm->DeleteTimerEvent(FFirstFrameEvent);
  // The forms below are also Qt children of the main window's pages. Releasing them first takes
  // them out of their parents; otherwise they would be deleted twice.
  FHistory.reset();
  FVolCam.reset();
  FTraining.reset();
  FSupportBBS.reset();
  FBBS.reset();
  FTimeSlider.reset();
  FMainPage.reset();
  FMainForm.reset();
}

void TProgram::CreateHistory() {
  TEqHistoryHooks hooks;
  hooks.PlayBeep = [audio = &FRuntime.Audio()] { audio->PlayBeep(); };
  // One new entry goes three ways: to the bottom area, to the desktop notifier if there is one,
  // and to the user hooks. The last two share the same text.
  hooks.EqNotify = [form = FMainForm.get()](const TEqHistRec& rec) {
    form->EqNotify(&rec);
    const QString text = QStringLiteral("%1 %2 M%3 深さ%4")
                             .arg(rec.OccurDateTime.ToString(QStringLiteral("MM/dd hh:mm")), rec.EpiCenterName,
                                  rec.Magnitude, rec.Depth);
    if (TDesktopNotifier* notifier = DesktopNotifier()) notifier->NewHistoryEntry(text);
    FireHook(HistoryHookEvent(rec, text));
  };
  FHistory = std::make_unique<TEqHistoryForm>(
      std::move(hooks), [] { return TEqHistoryForm::SettingsFrom(*Options().Snapshot()); },
      std::make_unique<THistStore>(QDir(AppDir).filePath(QString::fromLatin1(THistStore::FileName))));
  FMainForm->SetPageContent(tpHistory, FHistory.get());
  // The sources start last, when the hooks and the page are already in place to receive entries.
  FHistory->StartSources(*Options().Snapshot());
}

void TProgram::CreateVolCam() {
  TVolCamPageConfig config;
  config.Settings = [] { return TVolCamConfig::From(Options().VolCam()); };
  config.Enabled = [] { return Options().VolCam().Enabled(); };
  config.ProgressHideMs = [] { return Options().VolCam().ProgressHideTime(); };
  // Unlike the three functions above, the folder is expanded once here, so a later change of the
  // option does not reach this page through the config.
  config.Folder = ExpandAppDir(Options().VolCam().VolCamFolder());
  FVolCam = std::make_unique<TVolCamPage>(std::move(config));
  FMainForm->SetPageContent(tpVolCam, FVolCam.get());
}

void TProgram::CreateCapture() {
  TScreenCaptureConfig config;
  config.Frame = [page = FMainPage.get()] { return page->FrameBitmap(); };
  // Builds a fresh copy of the settings on each call, so the capture works on one consistent set
  // even if the options change meanwhile.
  config.Settings = [] {
    const TOptionsScreenShot& o = Options().ScreenShot();
    TCaptureSettings s;
    s.Folder = o.Folder();
    s.CaptureInterval = o.CaptureInterval();
    s.CaptureType = o.CaptureType();
    s.MakeAnimatedGif = o.MakeAnimatedGif();
    s.Gif.Delay = o.GifFrameDelay();
    s.Gif.LastDelay = o.GifLastFrameDelay();
    // The option keeps the comment as one text; the GIF settings take it as separate lines.
    s.Gif.Comment = o.AnimetedGifComment().split(QLatin1Char('\n'));
    s.Gif.DeleteFolderAfter = o.DeleteFolderAfter();
    s.Gif.AnimatedGifFolder = o.AnimatedGifFolder();
    return s;
  };
  config.AddTimerEvent = [form = FMainForm.get()](std::unique_ptr<TTimerRec> rec) { return form->AddTimerEvent(std::move(rec)); };
  config.DeleteTimerEvent = [form = FMainForm.get()](int index) { form->DeleteTimerEvent(index); };
  // The poster is looked up through this at the time of the call, because it is created after the
  // capture and may not exist yet. A GIF that was not saved is neither logged nor passed on.
  config.GifDone = [this](const QString& path, bool saved) {
    if (saved) WriteLog(ltInfo, QStringLiteral("TAnimatedGif.MainJob"), path);
    if (saved && FTwitterPoster) FTwitterPoster->GifSaved(path);
  };
  FCapture = std::make_unique<TScreenCapture>(std::move(config));
}

// The "Twitter 設定" page, and the poster that receives every hook event (it posts only what the
// user switched on).
void TProgram::CreateTwitter() {
  FTwitter = std::make_unique<TTwitterForm>(Options());
  FMainForm->SetPageContent(TabTwitter, FTwitter.get());
  // The settings are taken from a snapshot on each call, so switches changed on the page count
  // from the next event.
  FTwitterPoster = std::make_unique<TTwitterPoster>([] { return TwitterPostSettings(*Options().Snapshot()); });
  SetHookObserver(FTwitterPoster.get());
}

// Exercises go into the early warning's queue while it is on.
void TProgram::CreateTraining() {
  TTrainingHooks hooks;
  // The early warning can be switched on and off while the program runs, so its queue is looked up
  // on each call and not kept. Null means that it is off.
  hooks.Queue = [runtime = &FRuntime]() -> TEEWQueue* { return runtime->EEW() ? &runtime->EEW()->Queue() : nullptr; };
  hooks.ShowMainPage = [form = FMainForm.get()] { form->ShowMainPage(); };
  FTraining = std::make_unique<TTrainingForm>(std::move(hooks));
  FMainForm->SetPageContent(tpTraining, FTraining.get());
}

// The board browser and the support board, each in its page of the main window.
void TProgram::CreateBoards() {
  FBBS = std::make_unique<TBBSForm>(FRuntime.Settings(), QDir(AppDir).filePath(QStringLiteral("BBS")));
  FMainForm->SetPageContent(TabBBS, FBBS.get());
  FSupportBBS = std::make_unique<TSupportBBSForm>(FRuntime.Settings());
  FMainForm->SetPageContent(TabSupportBBS, FSupportBBS.get());
  // The support board is opened from the information page, so its back button leads there.
  QObject::connect(FSupportBBS.get(), &TSupportBBSForm::BackRequested, FMainForm.get(), &TMainForm::ShowInfoPage);
}

// Connects the slider form both ways: its hooks update the bottom area and the main page, and the
// bottom area's buttons come back as SliderButtonClicked.
void TProgram::CreateTimeSlider() {
  TMainForm* form = FMainForm.get();
  TMainPageForm* page = FMainPage.get();
  TTimeSliderFormHooks hooks;
  hooks.SliderBtnOnOff = [form](bool on) { form->SliderBtnOnOff(on); };
  hooks.SetShiftedTime = [form](TDateTime t, const QString& speed) { form->SetShiftedTime(t, speed); };
  hooks.PlayStateChanged = [form](int state) { form->ShowPlayState(state); };
  hooks.TimeShiftChanged = [page](bool shifted) {
    // Back to live the display starts again from the acceleration image.
    if (!shifted) Options().NonUI().SetLastIndex(acmap_s);
    page->KyoshinIndexChanged();
  };
  // Takes one copy of the view state, so the rectangle and the zoom belong together.
  hooks.View = [] {
    const TMapViewState view = MapView.Get();
    return TCircleView{view.MapRect, view.MapZoom};
  };
  hooks.EEWSettings = [] { return TRuntime::EEWSettingsNow(); };
  hooks.StoreBaseTime = [](TDateTime baseTime) {
    Options().NonUI().SetSliderLastTime(baseTime.ToString(QStringLiteral("yyyyMMddhhmmss")));
    // The shifted image makes sense only with a shifted time, so the stored index goes back to the
    // live one.
    if (Options().NonUI().LastIndex() == shifted_acmap_s) Options().NonUI().SetLastIndex(acmap_s);
  };
  FTimeSlider = std::make_unique<TTimeSliderForm>(FRuntime.Monitor().Queues(), std::move(hooks),
                                                  [] { return TSliderSettings::From(*Options().Snapshot()); });
  // The slider becomes part of the bottom area here, which is why the destructor releases it
  // before the main window.
  form->SetSliderContent(FTimeSlider.get());
  QObject::connect(form, &TMainForm::SliderButtonClicked, FTimeSlider.get(), &TTimeSliderForm::SliderButtonClick);
}

// Polls every 50 ms until the compositor has painted once, then logs the time since the start and
// ends. The figure can be late by about one polling step.
void TProgram::ReportFirstFrame(std::chrono::steady_clock::time_point started) {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttRepeat;
  rec->Interval = 50;
  rec->OnNotify = [page = FMainPage.get(), started](bool& done) {
    // A missing compositor counts as not painted yet, so the event goes on waiting.
    done = page->LayerCtrl() && page->LayerCtrl()->Repaints() > 0;
    if (!done) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    WriteLog(ltInfo, QStringLiteral("TProgram.FirstFrame"), QStringLiteral("%1 ms after start").arg(ms.count()));
  };
  FFirstFrameEvent = FMainForm->AddTimerEvent(std::move(rec));
}

// The hooks hold raw pointers to the form, the page and the capture. The destructor replaces them
// with empty ones before the first of these objects is released.
TEEWModeHooks TProgram::EEWModeHooks() {
  TMainForm* form = FMainForm.get();
  TMainPageForm* page = FMainPage.get();
  TEEWModeHooks hooks;
  hooks.Start = [form, page, capture = FCapture.get()](QPointF epicentre, bool visible, const TEEWSettings& s) {
    if (Options().ScreenShot().EEWScreenCapture()) capture->StartShotEventInEEW();
    if (s.MoveAndZoomMap && page->MapPosData()) {
      const int index = page->MapPosData()->GetMapPos(epicentre);
      // The index must name an existing preset, and the map is not moved when it already shows
      // that one. With PresetCount as the limit, the highest index accepted is PresetCount - 1.
      if (index >= 0 && index < TMainPageForm::PresetCount && index != MapView.Get().CurrentMapIndex)
        page->MapGotoByIndex(index);
    }
    // Passing false for byUser marks this as the program's own change; End later asks the state
    // machine to go back.
    if (s.MiniWinClose && visible) form->ChangeWindowState(wcMainOnly, tpMain, false);
    // The native window exists only once the form has been created on screen, hence the test for
    // null.
    if (s.StayOnTop && form->windowHandle()) StayOnTop(form->windowHandle(), true);
  };
  hooks.End = [form, page](const TEEWSettings& s) {
    // The map stays where it is while a monitor reaction is still active, since that event may
    // need the view. Index 0 and below need no way back.
    if (!EventStateHas(esMonitorReaction) && s.MoveAndZoomMap && MapView.Get().CurrentMapIndex > 0) page->MoveToInit();
    form->BackWindowState();
    if (s.StayOnTop && form->windowHandle()) StayOnTop(form->windowHandle(), false);
  };
  hooks.Wakeup = [] { SendCtrlKey(); };
  return hooks;
}

// Joins the finished objects. The lambdas copy raw pointers, so each object named here must exist
// by now and must outlive the hooks that use it.
void TProgram::Wire() {
  TMainPageForm* page = FMainPage.get();
  TRuntime* runtime = &FRuntime;
  TQuickSettingsHooks hooks;
  hooks.SetKyoshinEnabled = [page](bool on) { page->SetKyoshinEnabled(on); };
  hooks.KyoshinIndexChanged = [page](int index) {
    // The option is stored first because the page's KyoshinIndexChanged takes no index and has to
    // find the new one there.
    Options().NonUI().SetLastIndex(TKyoshinIndex(index));
    page->KyoshinIndexChanged();
  };
  hooks.SwitchEEW = [runtime] { return runtime->SwitchEEW(); };
  hooks.SwitchMonitor = [runtime] { return runtime->SwitchMonitor(); };
  hooks.SwitchShindo = [runtime] { return runtime->SwitchShindo(); };
  hooks.SpotSizeChanged = [](int size) { Options().KyoshinBasic().SetSpotSize(size); };
  hooks.MapZoomChanged = [page](double zoom) { page->SetMapZoom(zoom); };
  hooks.MapGotoByIndex = [page](int index) { page->MapGotoByIndex(index); };
  hooks.ScreenShot = [capture = FCapture.get()] {
    // The name uses the corrected time down to the second, so two shots within one second get the
    // same name. The file goes into AppDir, not into the folder set for the timed captures.
    capture->ShotOnce(QDir(AppDir).filePath(QStringLiteral("ScreenShot") +
                                            CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss")) +
                                            TScreenCapture::Extension(Options().ScreenShot().CaptureType())));
  };
  hooks.LastIndex = [] { return int(Options().NonUI().LastIndex()); };
  hooks.SpotSize = [] { return Options().KyoshinBasic().SpotSize(); };
  hooks.MapZoom = [] { return double(MapView.Get().MapZoom); };
  // Reads the preset names anew on each call, so renamed presets show up without wiring again.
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
    // Both tests are needed: minimizing into the tray hides the window, so isMinimized is false
    // then and only the window state tells.
    compositor->IsMinimized = [form] { return form->isMinimized() || form->WindowCtrl() == wcMinimize; };
    compositor->FrameViewOfMainWindow = [form] { return form->VisibleInnerPreview(); };
    QObject::connect(compositor, &TLayerCtrl::ReceptionNoticeChanged, form, &TMainForm::SetMonitorNotice);
  }
  page->SetMiniPaintBox(FMainForm->MiniWindow());
  // The same function paints the inner preview and the mini window, so the frame is scaled to
  // whatever box it is given. Smoothing keeps the reduced picture readable.
  FMainForm->SetPreviewSource([page](QPainter& p, const QRect& box) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, page->FrameBitmap());
  });
  // The main page asks for these switches at start. They go through the form to the pop-up, so its
  // buttons match what was turned on.
  QObject::connect(page, &TMainPageForm::KMMainSwitchOn, form, [form] { form->TurnOnAtStart(ssMonitorDisplay); });
  QObject::connect(page, &TMainPageForm::EEWSwitchOn, form, [form] { form->TurnOnAtStart(ssEEW); });
  QObject::connect(page, &TMainPageForm::KMAnalyzeSwitchOn, form, [form] { form->TurnOnAtStart(ssReactionAnalysis); });
  QObject::connect(page, &TMainPageForm::ShindoSwitchOn, form, [form] { form->TurnOnAtStart(ssIntensityList); });
  if (TOptionsPage* optionsPage = FMainForm->OptionsPage()) {
    QObject::connect(optionsPage, &TOptionsPage::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
    // The page serves as context object: the connection ends when the page is destroyed, before
    // the runtime that the handler uses.
    QObject::connect(optionsPage, &TOptionsPage::Applied, page, [runtime] { runtime->ApplyLocation(); });
    QObject::connect(optionsPage, &TOptionsPage::Applied, page, [] {
      // Repeats the call that main makes at start, so a changed setting takes effect when it is
      // applied and not only at the next start.
      SyncAutostartEntry(Options().Basic().StartAtLogin(), QCoreApplication::applicationFilePath());
    });
  }
  if (TAdvOptionsForm* advOptions = FMainForm->AdvOptionsForm()) {
    QObject::connect(advOptions, &TAdvOptionsForm::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
    QObject::connect(advOptions, &TAdvOptionsForm::Applied, page, [runtime] { runtime->ApplyLocation(); });
    TAdvOptionsHooks advHooks;
    advHooks.PushVoice = [runtime](std::unique_ptr<TNotifyInfo> info) {
      // The queue takes over the voice entry; the caller must not use it afterwards.
      PushToList(&runtime->NotifyAudio().VoiceQueue(), std::move(info));
    };
    advHooks.PlaySoundFile = [runtime](const QString& file) { runtime->Audio().PlaySoundFile(file); };
    // Without a map layer the image stays null, and the caller has to expect that.
    advHooks.TestMap = [page](const TDrawMapRec& rec) {
      QImage map;
      if (TMapLayer* layer = page->MapLayer()) layer->TestMap(rec, map);
      return map;
    };
    // Both lists are fetched once, here, and not on each use as the functions above are.
    advHooks.Epicenters = page->EpicenterList();
    advHooks.Areas = page->AreaList();
    advOptions->SetHooks(std::move(advHooks));
  }
}
