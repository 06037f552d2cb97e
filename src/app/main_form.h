#pragma once
// The main window: the title bar, the side menu, the pages, the bottom area and the quick-settings
// pop-up, the window states and the timer events. It shows and changes what the runtime owns
// (settings, sound); the other forms place their content into its pages.

#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/quick_settings_popup.h"
#include "app/timer_events.h"
#include "app/window_state.h"
#include "common/date_time.h"
#include "common/records.h"

class QStackedWidget;
class QTimer;
class QToolButton;
class TAudio;
class TBottomArea;
class TDebugLogForm;
class TMiniWindowForm;
class TTrayIcon;
class TInfoPage;
class TOptions;
class TAdvOptionsForm;
class TOptionsPage;
class TPreviewBox;
class TSideMenu;
class TVersionCheck;

// Pages beyond the seven of the side menu.
constexpr int TabBBS = 7;
constexpr int TabTwitter = 8;
constexpr int TabSupportBBS = 9;
constexpr int TabCount = 10;

class TMainForm : public QMainWindow, private TWindowEffects {
  Q_OBJECT
 public:
  // options and audio: the runtime's, which outlives the window.
  TMainForm(TOptions& options, TAudio& audio, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Timer events on the corrected clock.
  int AddTimerEvent(std::unique_ptr<TTimerRec> rec);
  void ResetTimerEvent(int index);
  void DeleteTimerEvent(int index);

  void ChangeWindowState(TWindowCtrl state, int tab, bool byUser);
  void BackWindowState();
  TWindowCtrl WindowCtrl() const { return FWindowState.WindowCtrl(); }
  // Opens a page of the main window beside the mini window, when the main window is hidden.
  void OpenMainAndKeepMini(int tab);
  // Shows the main page as the side menu's first entry does, when another page shows.
  void ShowMainPage();
  // Shows the information page (side-menu "サポート"), where the add-on pages are opened.
  void ShowInfoPage() { SetActiveTab(tpBBS); }
  // Brings the main window up and to the front (the tray icon's double click).
  void ShowFormTop();
  // The tray menu's entries, by tag (TTrayIcon).
  void PopupMenuAction(int tag);
  // Ends the program, whatever is shown.
  void CloseApp() { close(); }

  TMiniWindowForm* MiniWindow() const { return FMiniWindow.get(); }
  TDebugLogForm* DebugLog() const { return FDebugLog.get(); }
  TTrayIcon* TrayIcon() const { return FTray; }

  TOptionsPage* OptionsPage() const { return FOptionsPage; }
  TAdvOptionsForm* AdvOptionsForm() const { return FAdvOptionsForm; }
  // The monitor preview inside the window while a sub page shows, else null.
  QWidget* VisibleInnerPreview() const;
  // A form places its content into a page; the main page also feeds the inner preview.
  void SetPageContent(int tab, QWidget* content);
  void SetPreviewSource(std::function<void(QPainter&, const QRect&)> paint);
  void SetHooks(TQuickSettingsHooks hooks);
  void TurnOnAtStart(TStartSwitch which);

  // Shows a new history entry in the bottom area for EqHistory.NotifyTime ms.
  void EqNotify(const TEqHistRec* rec);
  void SetExpanded(bool expanded);
  bool IsExpanded() const;
  TTimerEventService& TimerEvents() { return FTimerEvents; }

  // The monitor reception notice in the bottom line of the window; empty when the image is current.
  void SetMonitorNotice(const QString& text);
  void SliderBtnOnOff(bool on);
  void SetShiftedTime(TDateTime time, const QString& speed);
  // The time slider's place, its buttons and their pressed state.
  void SetSliderContent(QWidget* slider);
  void ShowPlayState(int playState);
  void SetVersionText(const QString& text, const QColor& color);

 signals:
  // One of the six slider buttons, by its tag.
  void SliderButtonClicked(int tag);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // TWindowEffects
  void SetMainVisible(bool visible) override;
  void MinimizeMain() override;
  void SetMiniVisible(bool visible) override;
  void SetInnerPreviewVisible(bool visible) override;
  int ActiveTab() const override;
  void SetActiveTab(int tab) override;

  QWidget* BuildTitleBar();
  void MenuClicked(int index, Qt::KeyboardModifiers modifiers);
  void OpenPopup();
  void ShowSubPage(int tab);
  void FitToBottomArea();
  void TimerTick();
  void LayoutOverlays();
  void ToggleMute(bool stopSound);
  void SetAudioMuted(bool muted);
  void StoreSettings();
  void ScheduleVersionCheck();
  void StartDebugEvent();

  TOptions& FOptions;
  TAudio& FAudio;
  std::unique_ptr<TVersionCheck> FVersionCheck;
  TTimerEventService FTimerEvents;
  TWindowStateMachine FWindowState{*this};
  bool FFirstShow = true;
  bool FMuted = false;

  QTimer* FTimerCtrl = nullptr;
  QTimer* FFormPosTimer = nullptr;
  QPoint FFormPos;
  bool FDragging = false;
  QWidget* FTitleBar = nullptr;
  QStackedWidget* FTabControl = nullptr;
  QWidget* FPages[TabCount] = {};
  TSideMenu* FSideMenu = nullptr;
  TPreviewBox* FInnerPreview = nullptr;
  QToolButton* FSpeakerButton = nullptr;
  QToolButton* FMoreButton = nullptr;
  TQuickSettingsPopup* FPopup = nullptr;
  TBottomArea* FBottomArea = nullptr;
  int FChangeSubTabIndex = -1;
  int FCloseExpanderIndex = -1;
  TInfoPage* FInfoPage = nullptr;
  TOptionsPage* FOptionsPage = nullptr;
  TAdvOptionsForm* FAdvOptionsForm = nullptr;
  std::unique_ptr<TMiniWindowForm> FMiniWindow;
  std::unique_ptr<TDebugLogForm> FDebugLog;
  TTrayIcon* FTray = nullptr;
};
