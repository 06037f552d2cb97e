#include "app/program.h"

#include <QDir>
#include <QPainter>

#include "app/main_form.h"
#include "common/globals.h"
#include "common/map_coords.h"
#include "map/main_page_form.h"
#include "map/monitor_options.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "options/options_page.h"

TProgram::TProgram() {
  mainForm_ = std::make_unique<TMainForm>();
  // The monitor's workers follow every new settings snapshot.
  UseOptionsForMonitor();
  SetHomeMapPos(LonLatToMapPos(Options().Location().Point()));
  mainPage_ = std::make_unique<TMainPageForm>();
  mainForm_->SetPageContent(tpMain, mainPage_.get());
  Wire();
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
  hooks.AudioMuteChanged = [](bool muted) { Options().NonUI().SetAudioMute(muted); };
  hooks.AudioVolumeChanged = [](double volume) { Options().NonUI().SetAudioVolume(float(volume)); };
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

  mainForm_->SetPreviewSource([page](QPainter& p, const QRect& box) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, page->FrameBitmap());
  });
  QObject::connect(page, &TMainPageForm::KMMainSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(true, false, false, false); });
  QObject::connect(page, &TMainPageForm::EEWSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(false, true, false, false); });
  QObject::connect(page, &TMainPageForm::KMAnalyzeSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(false, false, true, false); });
  QObject::connect(page, &TMainPageForm::ShindoSwitchOn, mainForm_.get(),
                   [this] { mainForm_->TurnOnAtStart(false, false, false, true); });
  if (TOptionsPage* optionsPage = mainForm_->OptionsPage())
    QObject::connect(optionsPage, &TOptionsPage::MapRedrawRequested, page, &TMainPageForm::MapRedraw);
}
