#pragma once
// The settings that the monitor threads and the main page read, as one immutable snapshot. A
// worker takes the current snapshot once per cycle; the program installs a source that builds it
// from the settings model, tests install their own.

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/records.h"

struct TMonitorSettings {
  // KyoshinAccess
  QString BaseURL;
  QString ImageFile = QStringLiteral("(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
  // LPKyoshinAccess
  bool LPEnabled = false;
  bool LPNeedLogin = true;
  QString LPUserName;
  QString LPPassword;
  QString LPLoginURL;
  QString LPBaseURL;
  QString LPFileURL =
      QStringLiteral("(BaseURL)data/[lmoniID]/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
  // NetAccess
  int KyoshinTimeOut = 5000;
  QString UserAgent = QStringLiteral("Soriva version 1");
  // KyoshinBasic
  int MaxColorError = 700;
  int MaxError = 4;
  int ErrorWaitTime = 16;
  int SpotSize = 1;
  int NoBlueSpot = 8;
  bool NoiseReduction = false;
  int NRMin = 8;
  QString IndexFontName = QStringLiteral("メイリオ");
  float IndexFontSize = 12;
  TAlphaColor IndexFontColor = 0xFFFFFFFF;
  bool IsIndexFontBold = true;
  QString TimeFontName = QStringLiteral("Arial");
  float TimeFontSize = 16;
  TAlphaColor TimeFontColor = 0xFFFFFFFF;
  bool IsTimeFontBold = true;
  TAlphaColor KMInfoPanelColor = 0xFF000000;
  float KMInfoPanelOpacity = 0.5f;
  int KMInfoPanelMargin = 4;
  int SafetyDelay = 100;
  // Requests per image at most: the first and two retries after a 404, a load the site bears.
  // Not a stored setting (the program fixes the load it puts on the site); bench_latency tries
  // other counts.
  int RequestsPerImage = 3;
  int LPESafetyDelay = 500;
  // KyoshinAdvanced
  int SpotReactedBy = 0;  // 0 by increment, 1 absolute
  int SpotIncThreshold = 8;
  int SpotAbsThreshold = 18;
  float ReactedBlendRate = 0.3f;
  TAlphaColor LabelLineColor = 0x80FFFFFF;
  TAlphaColor LabelBackColor = 0x20000000;
  TAlphaColor LabelFontColor = 0x80FFFFFF;
  bool IsPrefReacted = false;
  bool IsBlockReacted = true;
  int MinSpotsInBlock = 10;
  int MinSpotsInReactedPref = 3;
  bool MoveAndZoomMap = false;
  bool Wakeup = true;
  bool StayOnTop = false;
  bool RestoreMainWindow = true;  // MiniWinClose
  bool AudioOut = true;
  QString AudioFile;  // AppDir already filled in
  // MonitorPref: the share of an area's stations that must be exceeded, per area (0.5 until the
  // settings model gives its values)
  std::array<float, PrefAreaCount> PrefSensitivity = HalfEverywhere();
  static std::array<float, PrefAreaCount> HalfEverywhere() {
    std::array<float, PrefAreaCount> a;
    a.fill(0.5f);
    return a;
  }
  // UserLocation
  bool DrawOnMap = true;
  int MarkerType = 1;  // 0 TypeA, 1 TypeB
  float DrawOpacity = 0.7f;
  // Basic
  bool KyoshinAutoStart = true;
  bool MonitorMonitorAutoStart = true;
  bool EEWAutoStart = true;
  bool ShindoAutoStart = true;
  bool MoveMapByPan = true;
  // Ctrls: the legend's lines on a light map and on a dark map
  TAlphaColor ScaleBlack = 0xFF303030;
  TAlphaColor ScaleWhite = 0xFFC0C0C0;
  // Shindo
  bool ShindoEnabled = false;
  int MinShindo = 30;
  TAlphaColor ShindoBitmapBackColor = 0;
  TAlphaColor ShindoTitleBackColor = 0x60FFFFFF;
  TAlphaColor ShindoTitleFontColor = 0xFF0000FF;
  TAlphaColor ShindoItemBackColor = 0x60FFFFFF;
  TAlphaColor ShindoItemFontColor = 0xFF202020;
  // TimeSlider
  bool SliderEnabled = true;
  // NonUI
  int KyoshinListCount = 8;
  TKyoshinIndex LastIndex = acmap_s;
  // MapPosEx: the preset views 0..13; an entry that did not parse is empty.
  std::vector<std::optional<TMapPosRec>> MapPos;

  const TMapPosRec* MapPosRec(int index) const {
    if (index < 0 || index >= int(MapPos.size()) || !MapPos[size_t(index)]) return nullptr;
    return &*MapPos[size_t(index)];
  }
};

using TMonitorSettingsPtr = std::shared_ptr<const TMonitorSettings>;

// The current snapshot; the defaults above until a source is installed.
TMonitorSettingsPtr MonitorSettings();
// Installs the source of snapshots (called on any thread; must be thread-safe). Null restores the defaults.
void SetMonitorSettingsSource(std::function<TMonitorSettingsPtr()> source);
