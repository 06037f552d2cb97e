#include "app/program.h"

#include <QDir>
#include <QPainter>

#include "app/main_form.h"
#include "sound/audio.h"
#include "geo/geodesy.h"
#include "common/globals.h"
#include "sound/notify_audio.h"
#include "common/log.h"
#include "geo/map_coords.h"
#include "map/main_page_form.h"
#include "map/monitor_options.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "options/page/options_page.h"
#include "time/ntp_client.h"
#include "time/time_control.h"

TProgram::TProgram(std::chrono::steady_clock::time_point started) {
  mainForm_ = std::make_unique<TMainForm>();
  // The monitor's workers follow every new settings snapshot.
  UseOptionsForMonitor();
  ApplyLocation();
  mainPage_ = std::make_unique<TMainPageForm>(Services());
  mainForm_->SetPageContent(tpMain, mainPage_.get());
  Wire();
  ReportFirstFrame(started);
}

// The home point of the estimates and of the map marker.
void TProgram::ApplyLocation() {
  const TOptionsLocation& location = Options().Location();
  SetUserLocation({location.Point(), location.AmpFactor()});
  SetHomeMapPos(LonLatToMapPos(location.Point()));
  MapMoved = true;
}

namespace {
// The program's clock correction: NTP sets TimeOffset, and each exchange has the monitor site's
// delay measured again. The NTP client goes first, so it never reaches an ended measurement.
struct TClockCorrection {
  TTimeControl timeControl;
  TNTPClient ntpClient;
  TClockCorrection()
      : timeControl(TimeControlBaseUrl(Options().KyoshinAccess().ImageFile(), Options().KyoshinAccess().BaseURL()),
                    [] {
                      const TOptionsSnapshot o = Options().Snapshot();
                      return TTimeControlConfig{o->NetAccess.UserAgent(), o->NetAccess.TimeControlTimeOut()};
                    }),
        ntpClient(
            [] {
              const TOptionsSnapshot o = Options().Snapshot();
              TSntpConfig c;
              c.Host = o->NetAccess.NTPServerURL();
              c.Port = o->NetAccess.NTPPort();
              return c;
            },
            [this] { timeControl.NtpSynced(); }) {
    timeControl.Start();
    ntpClient.Start();
  }
};
}  // namespace

TMainPageServices TProgram::Services() {
  TMainPageServices services;
  services.CreateTimeControl = [] { return std::make_shared<TClockCorrection>(); };
  services.CreateNotifyAudio = [this] {
    TNotifyAudioConfig config;
    const TOptionsNotification& n = Options().Notification();
    for (int i = 0; i < int(config.Lists.size()); ++i) config.Lists[i] = n.GetList(i);
    config.SoundFolder = QDir(AppDir).filePath(QStringLiteral("Sound")) + QLatin1Char('/');
    TAudio& audio = mainForm_->Audio();
    auto notify = std::make_shared<TNotifyAudio>(config, audio.SoundQueue(), audio);
    notify->Start();
    return notify;
  };
  return services;
}

void TProgram::ReportFirstFrame(std::chrono::steady_clock::time_point started) {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttRepeat;
  rec->Interval = 50;
  rec->OnNotify = [this, started](bool& done) {
    done = mainPage_->LayerCtrl() && mainPage_->LayerCtrl()->Repaints() > 0;
    if (!done) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    WriteLog(ltInfo, QStringLiteral("TProgram.FirstFrame"), QStringLiteral("%1 ms after start").arg(ms.count()));
  };
  mainForm_->AddTimerEvent(std::move(rec));
}

TProgram::~TProgram() {
  // The main page ends every monitor thread before the main window frees the log and the settings.
  mainPage_.reset();
  mainForm_.reset();
}

void TProgram::Wire() {
  TMainPageForm* page = mainPage_.get();
  TMainFormHooks hooks;
  hooks.SetKyoshinEnabled = [page](bool on) { page->SetKyoshinEnabled(on); };
  hooks.KyoshinIndexChanged = [page](int index) {
    Options().NonUI().SetLastIndex(TKyoshinIndex(index));
    page->KyoshinIndexChanged();
  };
  hooks.SwitchEEW = [page] { return page->SwitchEEW(); };
  hooks.SwitchMonitor = [page] { return page->SwitchMonitor(); };
  hooks.SwitchShindo = [page] { return page->SwitchShindo(); };
  hooks.SpotSizeChanged = [](int size) { Options().KyoshinBasic().SetSpotSize(size); };
  hooks.MapZoomChanged = [page](double zoom) {
    TMapViewState view = MapView.Get();
    view.MapZoom = float(zoom);
    MapView.Set(view);
    page->RecalcMapRect();
    MapMoved = true;
  };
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
  mainForm_->SetHooks(std::move(hooks));

  TMainForm* form = mainForm_.get();
  if (TLayerCtrl* compositor = page->LayerCtrl()) {
    compositor->IsMinimized = [form] { return form->isMinimized() || form->WindowCtrl() == wcMinimize; };
    compositor->FrameViewOfMainWindow = [form] { return form->VisibleInnerPreview(); };
    QObject::connect(compositor, &TLayerCtrl::ReceptionNoticeChanged, form, &TMainForm::SetMonitorNotice);
  }
  mainForm_->SetPreviewSource([page](QPainter& p, const QRect& box) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, page->FrameBitmap());
  });
  QObject::connect(page, &TMainPageForm::KMMainSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(TMainForm::ssMonitorDisplay); });
  QObject::connect(page, &TMainPageForm::EEWSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(TMainForm::ssEEW); });
  QObject::connect(page, &TMainPageForm::KMAnalyzeSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(TMainForm::ssReactionAnalysis); });
  QObject::connect(page, &TMainPageForm::ShindoSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(TMainForm::ssIntensityList); });
  if (TOptionsPage* optionsPage = mainForm_->OptionsPage()) {
    QObject::connect(optionsPage, &TOptionsPage::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
    QObject::connect(optionsPage, &TOptionsPage::Applied, page, [] { ApplyLocation(); });
  }
}
