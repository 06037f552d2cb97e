/*
 * Flattens the settings model into the plain records that the monitor and the base map work from.
 * UseOptionsForMonitor installs a source function; from then on a request for monitor settings
 * takes the current options snapshot and converts it only if it differs from the last one
 * converted. The map colours have no such cache: DrawMapRecFrom builds a new record on every call.
 */
#include "map/monitor_options.h"

#include <mutex>

TMonitorSettingsPtr MonitorSettingsFrom(const TOptionsData& o) {
  auto s = std::make_shared<TMonitorSettings>();
  s->BaseURL = o.KyoshinAccess.BaseURL();
  s->ImageFile = o.KyoshinAccess.ImageFile();
  // TMonitorPipeline's constructor keeps its own copy of this to decide on the long-period poller,
  // and Reroute uses that copy, so a later change here does not reach the routing.
  s->LPEnabled = o.LPKyoshinAccess.Enabled();
  s->LPNeedLogin = o.LPKyoshinAccess.NeedLogin();
  s->LPUserName = o.LPKyoshinAccess.UserName();
  s->LPPassword = o.LPKyoshinAccess.Password();
  s->LPLoginURL = o.LPKyoshinAccess.LoginURL();
  s->LPBaseURL = o.LPKyoshinAccess.BaseURL();
  s->LPFileURL = o.LPKyoshinAccess.FileURL();
  s->KyoshinTimeOut = o.NetAccess.KyoshinTimeOut();
  s->UserAgent = o.NetAccess.UserAgent();
  const TOptionsKyoshinBasic& b = o.KyoshinBasic;
  s->MaxColorError = b.MaxColorError();
  s->MaxError = b.MaxError();
  s->ErrorWaitTime = b.ErrorWaitTime();
  s->SpotSize = b.SpotSize();
  s->NoBlueSpot = b.NoBlueSpot();
  s->NoiseReduction = b.NoiseReduction();
  s->NRMin = b.NRMin();
  s->IndexFontName = b.IndexFontName();
  s->IndexFontSize = b.IndexFontSize();
  s->IndexFontColor = b.IndexFontColor();
  s->IsIndexFontBold = b.IsIndexFontBold();
  s->TimeFontName = b.TimeFontName();
  s->TimeFontSize = b.TimeFontSize();
  s->TimeFontColor = b.TimeFontColor();
  s->IsTimeFontBold = b.IsTimeFontBold();
  s->KMInfoPanelColor = b.KMInfoPanelColor();
  s->KMInfoPanelOpacity = b.KMInfoPanelOpacity();
  s->KMInfoPanelMargin = b.KMInfoPanelMargin();
  s->SafetyDelay = b.SafetyDelay();
  s->LPESafetyDelay = b.LPESafetyDelay();
  const TOptionsKyoshinAdvanced& a = o.KyoshinAdvanced;
  s->SpotReactedBy = a.SpotReactedBy();
  s->SpotIncThreshold = a.SpotIncThreshold();
  s->SpotAbsThreshold = a.SpotAbsThreshold();
  s->ReactedBlendRate = a.ReactedBlendRate();
  s->LabelLineColor = a.LabelLineColor();
  s->LabelBackColor = a.LabelBackColor();
  s->LabelFontColor = a.LabelFontColor();
  s->IsPrefReacted = a.IsPrefReacted();
  s->IsBlockReacted = a.IsBlockReacted();
  s->MinSpotsInBlock = a.MinSpotsInBlock();
  s->MinSpotsInReactedPref = a.MinSpotsInReactedPref();
  s->MoveAndZoomMap = a.MoveAndZoomMap();
  s->Wakeup = a.Wakeup();
  s->StayOnTop = a.StayOnTop();
  s->RestoreMainWindow = a.RestoreMainWindow();
  s->AudioOut = a.AudioOut();
  s->AudioFile = a.AudioFile();
  // Indexed by area number, so PrefSensitivity needs room for PrefAreaCount entries.
  for (int i = 0; i < PrefAreaCount; ++i) s->PrefSensitivity[size_t(i)] = o.MonitorPref.GetSensitivity(i);
  s->DrawOnMap = o.Location.DrawOnMap();
  s->MarkerType = o.Location.MarkerType();
  s->DrawOpacity = o.Location.DrawOpacity();
  s->KyoshinAutoStart = o.Basic.KyoshinAutoStart();
  s->MonitorMonitorAutoStart = o.Basic.MonitorMonitorAutoStart();
  s->EEWAutoStart = o.Basic.EEWAutoStart();
  s->ShindoAutoStart = o.Basic.ShindoAutoStart();
  s->MoveMapByPan = o.Basic.MoveMapByPan();
  s->ScaleBlack = o.Ctrls.ScaleBlack();
  s->ScaleWhite = o.Ctrls.ScaleWhite();
  s->ShindoEnabled = o.Shindo.Enabled();
  s->MinShindo = o.Shindo.MinShindo();
  s->ShindoBitmapBackColor = o.Shindo.BitmapBackColor();
  s->ShindoTitleBackColor = o.Shindo.TitleBackColor();
  s->ShindoTitleFontColor = o.Shindo.TitleFontColor();
  s->ShindoItemBackColor = o.Shindo.ItemBackColor();
  s->ShindoItemFontColor = o.Shindo.ItemFontColor();
  s->SliderEnabled = o.TimeSlider.Enabled();
  s->KyoshinListCount = o.NonUI.KyoshinListCount();
  // Reroute reads this as the kind on display and picks the poller by it.
  s->LastIndex = o.NonUI.LastIndex();
  for (int i = 0; i < o.MapPos.MapCount(); ++i) {
    const TMapPosRec* rec = o.MapPos.GetRecByIndex(i);
    // A missing record still takes a slot, so positions equal preset indices: with three presets
    // and no record for 1, entry 2 remains preset 2. Present records are copied, so no pointer
    // into o is kept.
    s->MapPos.push_back(rec ? std::optional<TMapPosRec>(*rec) : std::nullopt);
  }
  return s;
}

TDrawMapRec DrawMapRecFrom(const TOptionsData& o) {
  const TOptionsJapanMap& j = o.JapanMap;
  TDrawMapRec r;
  r.IsSeaMono = j.IsSeaMono();
  r.SeaMono = j.SeaMonoColor();
  r.SeaGrad1 = j.SeaGradColor1();
  r.SeaGrad2 = j.SeaGradColor2();
  r.IsJapanMono = j.IsJapanMono();
  r.JapanMono = j.JapanMonoColor();
  r.JapanGrad1 = j.JapanGradColor1();
  r.JapanGrad2 = j.JapanGradColor2();
  r.IsForeignDraw = j.IsForeignDraw();
  r.IsForeignMono = j.IsForeignMono();
  r.ForeignMono = j.ForeignMonoColor();
  r.ForeignGrad1 = j.ForeignGradColor1();
  r.ForeignGrad2 = j.ForeignGradColor2();
  r.IsKenkyoDraw = j.IsKenkyoDraw();
  r.KenkyoBlend = j.KenkyoBlend();
  return r;
}

void UseOptionsForMonitor() {
  struct TCache {
    std::mutex lock;
    TOptionsSnapshot from;
    TMonitorSettingsPtr made;
  };
  // Static, because the installed function outlives this call and uses the cache without capturing
  // it.
  static TCache cache;
  SetMonitorSettingsSource([]() -> TMonitorSettingsPtr {
    const TOptionsSnapshot snap = Options().Snapshot();
    // No options snapshot means no monitor settings; the cache is left as it is.
    if (!snap) return nullptr;
    // The conversion runs under the lock, so threads asking at the same time for one new snapshot
    // share a single result.
    std::lock_guard lock(cache.lock);
    if (cache.from != snap) {
      // made is set before from: if the conversion throws, from still holds the old snapshot and
      // the next request tries again.
      cache.made = MonitorSettingsFrom(*snap);
      cache.from = snap;
    }
    return cache.made;
  });
}
