#pragma once
// The main window: title bar, side menu, pages, the bottom area (time-slider buttons and the
// earthquake notice) and the quick-settings pop-up. It owns the log thread, the timer events and
// the window states; the other forms place their content into its pages.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include "app/timer_events.h"
#include "app/window_state.h"
#include "common/date_time.h"
#include "sound/media_player.h"
#include "options/credential_store.h"
#include "common/records.h"

class QComboBox;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTimer;
class QToolButton;
class TAudio;
class TLog;
class TOptionsPage;
class TOptions;
class TVersionCheck;
class TSideMenu;
class TPreviewBox;

// Pages beyond the seven of the side menu.
constexpr int TabBBS = 7;
constexpr int TabTwitter = 8;
constexpr int TabCount = 9;

// What the pop-up's switches and lists act on; the program start binds them to the main page.
struct TMainFormHooks {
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


// What the main window takes from the desktop; tests put stand-ins here.
struct TMainFormPlatform {
  std::unique_ptr<TMediaPlayer> Player;            // null: Qt Multimedia
  std::shared_ptr<TCredentialStore> Credentials;   // null: the system keyring
};

class TMainForm : public QMainWindow, private TWindowEffects {
  Q_OBJECT
 public:
  explicit TMainForm(TMainFormPlatform platform = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Timer events on the corrected clock.
  int AddTimerEvent(std::unique_ptr<TTimerRec> rec);
  void ResetTimerEvent(int index);
  void DeleteTimerEvent(int index);

  void ChangeWindowState(TWindowCtrl state, int tab, bool byUser);
  void BackWindowState();
  TWindowCtrl WindowCtrl() const { return windowState_.WindowCtrl(); }

  TOptionsPage* OptionsPage() const { return optionsPage_; }
  TAudio& Audio() { return *audio_; }
  // The monitor preview inside the window while a sub page shows, else null.
  QWidget* VisibleInnerPreview() const;
  // A form places its content into a page; the main page also feeds the inner preview.
  void SetPageContent(int tab, QWidget* content);
  void SetPreviewSource(std::function<void(QPainter&, const QRect&)> paint);
  void SetHooks(TMainFormHooks hooks) { hooks_ = std::move(hooks); }
  bool LongPeriodOn() const { return longPeriodOn_; }
  // A function switched on at start-up, through its pop-up switch as a user would.
  enum TStartSwitch { ssMonitorDisplay, ssEEW, ssReactionAnalysis, ssIntensityList };
  void TurnOnAtStart(TStartSwitch which);

  // Shows a new history entry in the bottom area for EqHistory.NotifyTime ms.
  void EqNotify(const TEqHistRec* rec);
  void SetExpanded(bool expanded);
  bool IsExpanded() const;
  TTimerEventService& TimerEvents() { return timerEvents_; }

  // The monitor reception notice in the bottom line of the window; empty when the image is current.
  void SetMonitorNotice(const QString& text);
  void SliderBtnOnOff(bool on);
  void SetShiftedTime(TDateTime time, const QString& speed);
  void SetVersionText(const QString& text, const QColor& color);
  void SetAudioMuted(bool muted);
  void SetAudioVolume(double volume);

 protected:
  void showEvent(QShowEvent* event) override;

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // TWindowEffects
  void SetMainVisible(bool visible) override;
  void SetMiniVisible(bool visible) override;
  void SetInnerPreviewVisible(bool visible) override;
  int ActiveTab() const override;
  void SetActiveTab(int tab) override;

  QWidget* BuildTitleBar();
  QWidget* BuildBottomArea();
  QWidget* BuildInfoPage();
  void BuildPopup();
  void MenuClicked(int index, Qt::KeyboardModifiers modifiers);
  void OpenPopup();
  void ClosePopup();
  void IndexBoxChanged();
  void FirstIndexChosen(int first);
  void TimerTick();
  void LayoutOverlays();
  void ToggleMute(bool stopSound);
  void UpdateExpanderCaption();
  void SaveSpotData();

  void ApplyStartSettings();
  void StoreSettings();
  void ScheduleVersionCheck();

  std::unique_ptr<TLog> log_;
  std::unique_ptr<TOptions> options_;
  std::unique_ptr<TAudio> audio_;
  std::unique_ptr<TVersionCheck> versionCheck_;
  TTimerEventService timerEvents_;
  TWindowStateMachine windowState_{*this};
  TMainFormHooks hooks_;
  bool longPeriodOn_ = false;
  bool firstShow_ = true;
  bool muted_ = false;

  QTimer* timerCtrl_ = nullptr;
  QTimer* formPosTimer_ = nullptr;
  QPoint formPos_;
  bool dragging_ = false;
  QWidget* titleBar_ = nullptr;
  QStackedWidget* tabControl_ = nullptr;
  QWidget* pages_[TabCount] = {};
  TSideMenu* sideMenu_ = nullptr;
  TPreviewBox* innerPreview_ = nullptr;
  QToolButton* speakerButton_ = nullptr;
  QToolButton* moreButton_ = nullptr;

  QFrame* popup_ = nullptr;
  QCheckBox* kmMainSwitch_ = nullptr;
  QComboBox* kmIndex1Box_ = nullptr;
  QComboBox* kmIndex2Box_ = nullptr;
  QCheckBox* nrSwitch_ = nullptr;
  QComboBox* kmSpotSizeBox_ = nullptr;
  QComboBox* mapMagBox_ = nullptr;
  QComboBox* mapPosBox_ = nullptr;
  QCheckBox* eewSwitch_ = nullptr;
  QCheckBox* kmAnalyzeSwitch_ = nullptr;
  QCheckBox* shindoSwitch_ = nullptr;
  QToolButton* popupMuteButton_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  bool mapPosFilled_ = false;
  bool updatingPopup_ = false;

  QWidget* sliderButtonBar_ = nullptr;
  QLabel* shiftedTimeLabel_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QStackedWidget* bottomPages_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QWidget* bottomArea_ = nullptr;
  QToolButton* expanderHeader_ = nullptr;
  QLabel* noticeSource_ = nullptr;
  QLabel* noticeLines_[3] = {};
  QString monitorNotice_;
  int changeSubTabIndex_ = -1;
  int closeExpanderIndex_ = -1;
  QLabel* infoImage_ = nullptr;
  QPushButton* infoButtons_[6] = {};
  TOptionsPage* optionsPage_ = nullptr;
};
