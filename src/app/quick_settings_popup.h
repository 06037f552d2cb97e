#pragma once
// TQuickSettingsPopup: the pop-up of the title bar's "⋮" button: the window buttons, the monitor
// display switch and its index lists, noise reduction, station size, map zoom and preset, the
// function switches and the sound controls.

#include <QFrame>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QSlider;
class QToolButton;
class TAudio;
class TOptions;

// What the pop-up's switches and lists act on; the program binds them to the runtime and the main
// page.
struct TQuickSettingsHooks {
  std::function<void(bool)> SetKyoshinEnabled;
  std::function<void(int)> KyoshinIndexChanged;  // the new index (also stored by the binder)
  std::function<bool()> SwitchEEW;
  std::function<bool()> SwitchMonitor;
  std::function<bool()> SwitchShindo;
  std::function<void(int)> SpotSizeChanged;
  std::function<void(double)> MapZoomChanged;
  std::function<void(int)> MapGotoByIndex;
  std::function<void()> ScreenShot;
  // The state the pop-up shows when it opens.
  std::function<int()> LastIndex;
  std::function<int()> SpotSize;
  std::function<double()> MapZoom;
  std::function<QStringList()> MapPresetNames;
};

// A function switched on at start-up, through its pop-up switch as a user would.
enum TStartSwitch { ssMonitorDisplay, ssEEW, ssReactionAnalysis, ssIntensityList };

class TQuickSettingsPopup : public QFrame {
  Q_OBJECT
 public:
  // longPeriodOn: the first index list offers "長周期地震動".
  TQuickSettingsPopup(TOptions& options, TAudio& audio, bool longPeriodOn, QWidget* parent);

  void SetHooks(TQuickSettingsHooks hooks) { FHooks = std::move(hooks); }
  // Fills the controls from the present state, before the pop-up shows.
  void Refresh();
  void TurnOnAtStart(TStartSwitch which);
  void SetMuted(bool muted);
  void SetVolume(double volume);
  double Volume() const;
  // "ミニ画面のみ表示" shows itself pressed while only the mini window is shown.
  void SetMiniOnlyPressed(bool pressed);

 signals:
  void MiniOnlyClicked();
  void MinimizeClicked();
  void MuteClicked();

 private:
  QToolButton* FMiniOnlyButton = nullptr;
  void FirstIndexChosen(int first);
  void IndexBoxChanged();

  TOptions& FOptions;
  TAudio& FAudio;
  const bool FLongPeriodOn;
  TQuickSettingsHooks FHooks;
  QCheckBox* FKMMainSwitch = nullptr;
  QComboBox* FKMIndex1Box = nullptr;
  QComboBox* FKMIndex2Box = nullptr;
  QCheckBox* FNRSwitch = nullptr;
  QComboBox* FKMSpotSizeBox = nullptr;
  QComboBox* FMapMagBox = nullptr;
  QComboBox* FMapPosBox = nullptr;
  QCheckBox* FEEWSwitch = nullptr;
  QCheckBox* FKMAnalyzeSwitch = nullptr;
  QCheckBox* FShindoSwitch = nullptr;
  QToolButton* FMuteButton = nullptr;
  QSlider* FVolumeSlider = nullptr;
  bool FMapPosFilled = false;
  bool FUpdating = false;
};
