#pragma once
// The early-warning settings as the controller's thread reads them: one immutable snapshot,
// replaced as a whole when the settings change. The defaults are those of the settings model.

#include <QString>
#include <array>
#include <memory>

#include "common/records.h"

struct TEEWSettings {
  // The wave-front circles (EEW.PWave*, EEW.SWave*).
  bool PWaveVisible = true;
  TAlphaColor PWaveColor = 0xFF0000FF;
  int PWaveBlend = 32;
  bool SWaveVisible = true;
  TAlphaColor SWaveColor = 0xFFFF0000;
  int SWaveBlend = 32;
  // Spans that end the warning mode, in seconds (EEW.After*).
  int AfterEachReport = 60;
  int AfterLastReport = 30;
  int AfterSWaveReached = 30;
  int AfterLastUpdate = 480;
  // What the mode's start does (EEW.*).
  bool MoveAndZoomMap = true;
  bool Wakeup = true;
  bool MiniWinClose = true;
  bool StayOnTop = true;

  // The panel (EEWPanel.*).
  std::array<TAlphaColor, 8> ShindoColors{0xFFC3C3C3, 0xFF525252, 0xFF0000FF, 0xFF008B3C,
                                          0xFFFFE600, 0xFFF3670A, 0xFFFF0000, 0xFFBA00FF};
  std::array<TAlphaColor, 10> MagnitudeColors{0xFFC3C3C3, 0xFF525252, 0xFF0000FF, 0xFF008B3C, 0xFFFFE600,
                                              0xFFF3670A, 0xFFFF0000, 0xFFBA00FF, 0xFFBA00FF, 0xFFBA00FF};
  std::array<TAlphaColor, 5> LPEShindoColors{0xFFC3C3C3, 0xFF0000FF, 0xFF008B3C, 0xFFFF0000, 0xFFBA00FF};
  int ShindoType = 2;  // 0 one decimal, 1 with -/+, 2 with 弱/強
  TAlphaColor NormalBackColor = 0xD00000FF;
  TAlphaColor TrainingBackColor = 0xD0808080;
  TAlphaColor NormalTitleBackColor = 0xFFFFA500;
  TAlphaColor CancelTitleBackColor = 0xFF404040;
  TAlphaColor AlertTitleBackColor = 0xFFFF0000;
  TAlphaColor TitleFontColor = 0xFF0000FF;
  TAlphaColor InfoFontColor = 0xFFFFFFFF;
  TAlphaColor TimeBackColor = 0xFF00A000;
  TAlphaColor NormalTimeFontColor = 0xFFFFFFFF;
  TAlphaColor NGTimeFontColor = 0xFFFFFF00;

  // The voice (Notification.List0..5, Value0..5, Volume0..5, Audio0..5: levels nlAlertInCP..nlOthersm).
  std::array<QString, 6> Lists;
  std::array<float, 6> Values{0, 0, 4.0f, 4.5f, 5.5f, 0};
  std::array<float, 6> Volumes{0.8f, 0.8f, 0.75f, 0.75f, 0.7f, 0.7f};
  std::array<bool, 6> Audio{true, true, true, false, false, false};
};
using TEEWSettingsPtr = std::shared_ptr<const TEEWSettings>;
