/*
 * Builds the frameless main window and turns clicks, timer events and notices into changes of its
 * pages and state. The constructor creates the widgets and connects them; most page and visibility
 * requests then go through ChangeWindowState to FWindowState, which calls back into the window
 * through the private TWindowEffects overrides. Timed work shares one service, FTimerEvents,
 * driven by a 50 ms QTimer that runs while the service has active events. Settings come from
 * FOptions and are written back on destruction, so the options must outlive the window. The global
 * AppClosing tells late callbacks to do nothing.
 */
#include "app/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/bottom_area.h"
#include "app/debug_log_form.h"
#include "app/info_page.h"
#include "app/mini_window.h"
#include "app/program_image.h"
#include "app/side_menu.h"
#include "app/tray_icon.h"
#include "app/version_check.h"
#include "app/window_placement.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/platform.h"
#include "options/options.h"
#include "options/page/adv_options_form.h"
#include "options/page/options_page.h"
#include "sound/audio.h"

// The inner monitor preview: the composed frame scaled into a small box.
class TPreviewBox : public QWidget {
 public:
  // A quarter of the 300 x 350 map: 300 / 4 = 75 and 350 / 4 = 87.5, taken as 88.
  explicit TPreviewBox(QWidget* parent) : QWidget(parent) { setFixedSize(75, 88); }
  std::function<void(QPainter&, const QRect&)> Paint;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Paint may be empty, before SetPreviewSource is called or after it is called with an empty
    // function; the box then stays black.
    if (Paint) Paint(p, rect());
  }
};

namespace {
constexpr int MapWidth = 300;
constexpr int MapHeight = 350;
// Together with MapHeight this gives the window's height without the bottom area: 48 + 350 = 398.
constexpr int TitleHeight = 48;
constexpr int PreviewGap = 4;

// The parent owns the button, so callers may keep the plain pointer for as long as the title bar
// lives.
QToolButton* TitleButton(const QString& text, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setFixedSize(40, 40);
  QFont f = b->font();
  f.setPixelSize(18);
  b->setFont(f);
  return b;
}
}  // namespace

// The order matters: the title bar and pages come first, then the overlays, then the separate mini
// window, and the stored settings last. SetAudioMuted and SetVolume at the end need the speaker
// button and the pop-up to exist.
TMainForm::TMainForm(TOptions& options, TAudio& audio, QWidget* parent)
    : QMainWindow(parent), FOptions(options), FAudio(audio) {
  setWindowTitle(QStringLiteral("Soriva"));
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowIcon(QIcon(QPixmap::fromImage(ProgramImage(64))));

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(FTitleBar = BuildTitleBar());

  FTabControl = new QStackedWidget(central);
  FTabControl->setObjectName(QStringLiteral("TabControl1"));
  // Each page is an empty container with its own layout. SetPageContent fills it later, so tab
  // numbers stay fixed whatever the order in which the forms arrive.
  for (int i = 0; i < TabCount; ++i) {
    FPages[i] = new QWidget(FTabControl);
    auto* l = new QVBoxLayout(FPages[i]);
    l->setContentsMargins(0, 0, 0, 0);
    FTabControl->addWidget(FPages[i]);
  }
  FOptionsPage = CreateOptionsPage();
  // The page numbers and form names cross here: tpAdvOptions holds the TOptionsPage and tpOptions
  // holds the TAdvOptionsForm. Go by the tab number when opening one of them.
  SetPageContent(tpAdvOptions, FOptionsPage);
  FAdvOptionsForm = new TAdvOptionsForm(FOptions);
  SetPageContent(tpOptions, FAdvOptionsForm);
  FInfoPage = new TInfoPage(FOptions);
  SetPageContent(tpBBS, FInfoPage);  // the information page (side-menu "サポート")
  // The two board pages are opened straight through SetActiveTab. The state machine still learns
  // of the change, through currentChanged below.
  connect(FInfoPage, &TInfoPage::BBSRequested, this, [this] { SetActiveTab(TabBBS); });
  connect(FInfoPage, &TInfoPage::SupportBBSRequested, this, [this] { SetActiveTab(TabSupportBBS); });
  // Unlike the boards, this page opens with the bottom area expanded and goes through the state
  // machine.
  connect(FInfoPage, &TInfoPage::TwitterSettingsRequested, this, [this] {
    SetExpanded(true);
    ShowSubPage(TabTwitter);
  });
  FTabControl->setMinimumSize(MapWidth, MapHeight);
  // Connected after the pages are added, because adding the first page to an empty stack already
  // makes it current; the state machine should not take that for a page change.
  connect(FTabControl, &QStackedWidget::currentChanged, this, [this](int tab) { FWindowState.PageChanged(tab); });
  column->addWidget(FTabControl, 1);
  FBottomArea = new TBottomArea(central);
  connect(FBottomArea, &TBottomArea::ExpandedChanged, this, &TMainForm::FitToBottomArea);
  connect(FBottomArea, &TBottomArea::SliderButtonClicked, this, &TMainForm::SliderButtonClicked);
  column->addWidget(FBottomArea);
  setCentralWidget(central);

  // The side menu, the preview and the pop-up are children of the central widget but not in its
  // layout, so they float above the pages. LayoutOverlays must place them by hand.
  FSideMenu = new TSideMenu(central);
  FSideMenu->hide();
  connect(FSideMenu, &TSideMenu::ItemClicked, this, &TMainForm::MenuClicked);
  FInnerPreview = new TPreviewBox(central);
  FInnerPreview->hide();
  FPopup = new TQuickSettingsPopup(FOptions, FAudio, FOptions.LPKyoshinAccess().Enabled(), central);
  connect(FPopup, &TQuickSettingsPopup::MinimizeClicked, this, [this] { ChangeWindowState(wcMinimize, -1, true); });
  connect(FPopup, &TQuickSettingsPopup::MuteClicked, this, [this] { ToggleMute(false); });
  connect(FPopup, &TQuickSettingsPopup::MiniOnlyClicked, this, [this] { ChangeWindowState(wcSubOnly, -1, true); });

  // The mini window has no parent widget, so the unique_ptr owns it. It is destroyed after the
  // destructor's body and then writes its own position into FOptions.
  FMiniWindow = std::make_unique<TMiniWindowForm>(FOptions);
  connect(FMiniWindow.get(), &TMiniWindowForm::MainWindowRequested, this,
          [this] { ChangeWindowState(wcMainOnly, -1, true); });
  connect(FMiniWindow.get(), &TMiniWindowForm::PageRequested, this, &TMainForm::OpenMainAndKeepMini);
  connect(FMiniWindow.get(), &TMiniWindowForm::CloseAppRequested, this, &TMainForm::CloseApp);
  connect(FOptionsPage, &TOptionsPage::Applied, FMiniWindow.get(), &TMiniWindowForm::ApplyFactor);
  FDebugLog = std::make_unique<TDebugLogForm>();
  FTray = new TTrayIcon(DebugMode ? QStringLiteral("Soriva-Debug") : QStringLiteral("Soriva"), this);
  connect(FTray, &TTrayIcon::ShowRequested, this, &TMainForm::ShowFormTop);
  connect(FTray, &TTrayIcon::MenuAction, this, &TMainForm::PopupMenuAction);

  // Keeps the window where the user put it (NonUI.KeepFormPos).
  FFormPosTimer = new QTimer(this);
  // The timer is only prepared here. The first showEvent starts it when KeepFormPos is set, and by
  // then FFormPos holds a real position.
  FFormPosTimer->setInterval(10'000);
  connect(FFormPosTimer, &QTimer::timeout, this, [this] {
    if (!AppClosing && isVisible() && pos() != FFormPos) move(FFormPos);
  });
  FTimerCtrl = new QTimer(this);
  // This one timer drives all entries of FTimerEvents. It is not started here: AddTimerEvent and
  // ResetTimerEvent start it when there is something to wait for.
  FTimerCtrl->setInterval(50);
  connect(FTimerCtrl, &QTimer::timeout, this, &TMainForm::TimerTick);

  // Only the width is fixed; the height must stay free for FitToBottomArea.
  setFixedWidth(MapWidth);
  resize(MapWidth, TitleHeight + MapHeight);
  // Installed on the application because a click that should close an overlay can land on a widget
  // deep inside a page, which a filter on the window itself would not see.
  qApp->installEventFilter(this);
  move(FOptions.NonUI().FormLeft(), FOptions.NonUI().FormTop());
  SetAudioMuted(FOptions.NonUI().AudioMute());
  FPopup->SetVolume(FOptions.NonUI().AudioVolume());
  ScheduleVersionCheck();
}

// AppClosing is set before anything is torn down, so callbacks that test it stay idle.
// StoreSettings can still read the volume from FPopup, since the child widgets are deleted later,
// by the base class.
TMainForm::~TMainForm() {
  qApp->removeEventFilter(this);
  AppClosing = true;
  FTimerCtrl->stop();
  FVersionCheck.reset();
  StoreSettings();
}

// Copies the live state into the options. LastWindowState is the value that the first showEvent
// reads to choose the starting state.
void TMainForm::StoreSettings() {
  TOptions& o = FOptions;
  o.KyoshinBasic().SetNoiseReduction(NoiseReductionOn);
  o.NonUI().SetFormLeft(x());
  o.NonUI().SetFormTop(y());
  o.NonUI().SetLastWindowState(int(FWindowState.WindowCtrl()));
  o.NonUI().SetAudioMute(FMuted);
  o.NonUI().SetAudioVolume(float(FPopup->Volume()));
}

// Moves queued log lines into the debug form once a second. The event ends itself through done
// once the program is closing.
void TMainForm::StartDebugEvent() {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttRepeat;
  rec->Interval = 1000;
  // Every queued line each run: lines queued faster than one a second never pile up.
  rec->OnNotify = [this](bool& done) {
    if (AppClosing) {
      done = true;
      return;
    }
    FDebugLog->MoveLines(DebugQueue());
  };
  AddTimerEvent(std::move(rec));
}

// Works in two stages: a one-shot event starts the check 30 seconds after this call, then a
// repeating event polls it every 10 seconds until it reports done. The first poll therefore comes
// about 40 seconds after the window was built.
void TMainForm::ScheduleVersionCheck() {
  auto rec = std::make_unique<TTimerRec>();
  rec->TimerType = ttOnce;
  rec->Interval = 30'000;
  rec->OnNotify = [this](bool&) {
    // The options are read when the event fires, not when it is scheduled, so a change made in the
    // first 30 seconds still counts.
    const TOptionsBBSBrowser& b = FOptions.BBSBrowser();
    TVersionCheckSettings settings{FOptions.Basic().VersionCheckURL(), b.ConnectTimeout(), b.ReadTimeout(),
                                   b.UserAgent().toUtf8()};
    FVersionCheck = std::make_unique<TVersionCheck>(
        settings, [this](const QString& text, const QColor& color) { SetVersionText(text, color); },
        GetFileVersion());
    FVersionCheck->Start();
    auto check = std::make_unique<TTimerRec>();
    check->TimerType = ttRepeat;
    check->Interval = 10'000;
    check->OnNotify = [this](bool& done) {
      if (FVersionCheck) FVersionCheck->CheckVersion(done);
      // The poll ends together with the check object, so nothing is left to ask once the result is
      // in.
      if (done) FVersionCheck.reset();
    };
    AddTimerEvent(std::move(check));
  };
  AddTimerEvent(std::move(rec));
}

// Every show moves the window back onto a screen if needed; the rest runs once, on the first show.
void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  KeepOnScreen(*this);
  if (FFirstShow) {
    FFirstShow = false;
    SetExpanded(FOptions.NonUI().MainExpanderOpen());
    FInfoPage->EnableAddOns();
    // Taken after KeepOnScreen, so the position that the timer restores is the corrected one and
    // not the stored one.
    FFormPos = pos();
    if (FOptions.NonUI().KeepFormPos()) FFormPosTimer->start();
    if (DebugMode) StartDebugEvent();
    FTray->Show();
    const int last = FOptions.NonUI().LastWindowState();
    // Only these two states need a switch, because the window is already being shown. The test
    // also keeps the cast below to known values of TWindowCtrl.
    if (last == wcSubOnly || last == wcMinimize) {
      auto rec = std::make_unique<TTimerRec>();
      rec->TimerType = ttOnce;
      // The switch waits two seconds and goes through the timer service, so it does not hide the
      // window from inside its own showEvent.
      rec->Interval = 2000;
      rec->OnNotify = [this, last](bool&) { ChangeWindowState(TWindowCtrl(last), -1, true); };
      AddTimerEvent(std::move(rec));
    }
  }
}

// Runs before FSideMenu and FPopup exist. The click handlers reach them through this, so they find
// them by the time the user can click.
QWidget* TMainForm::BuildTitleBar() {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Layout14"));
  bar->setFixedHeight(TitleHeight);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xFA));  // light sky blue
  bar->setPalette(pal);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 4, 4);
  auto* menuButton = TitleButton(QStringLiteral("☰"), QStringLiteral("MENU"), bar);
  menuButton->setObjectName(QStringLiteral("MVMaster"));
  connect(menuButton, &QToolButton::clicked, this, [this] {
    FWindowState.ClearHistory();
    FSideMenu->setVisible(!FSideMenu->isVisible());
    FSideMenu->raise();
  });
  auto* title = new QLabel(QStringLiteral("Soriva"), bar);
  QFont f = title->font();
  f.setPixelSize(18);
  f.setBold(true);
  title->setFont(f);
  FSpeakerButton = TitleButton(QStringLiteral("♪"), QStringLiteral("音声"), bar);
  FSpeakerButton->setObjectName(QStringLiteral("SpeedButton6"));
  // The title-bar button also stops the sound that is playing; the pop-up's mute button passes
  // false and lets it run on.
  connect(FSpeakerButton, &QToolButton::clicked, this, [this] { ToggleMute(true); });
  auto* moreButton = FMoreButton = TitleButton(QStringLiteral("⋮"), QStringLiteral("クイック設定"), bar);
  moreButton->setObjectName(QStringLiteral("SpeedButtonStyled"));
  connect(moreButton, &QToolButton::clicked, this, [this] {
    FWindowState.ClearHistory();
    if (FPopup->isVisible())
      FPopup->hide();
    else
      OpenPopup();
  });
  row->addWidget(menuButton);
  // The stretch goes to the title, which pushes the last two buttons to the right edge.
  row->addWidget(title, 1);
  row->addWidget(FSpeakerButton);
  row->addWidget(moreButton);
  bar->installEventFilter(this);
  return bar;
}

// The refresh goes first because LayoutOverlays sizes the pop-up from its size hint. It is shown
// only after that, so it does not appear at an old place.
void TMainForm::OpenPopup() {
  FPopup->Refresh();
  LayoutOverlays();
  FPopup->show();
  FPopup->raise();
}

void TMainForm::SetHooks(TQuickSettingsHooks hooks) { FPopup->SetHooks(std::move(hooks)); }

void TMainForm::SetMonitorNotice(const QString& text) { FBottomArea->SetMonitorNotice(text); }

void TMainForm::TurnOnAtStart(TStartSwitch which) { FPopup->TurnOnAtStart(which); }

void TMainForm::SetExpanded(bool expanded) { FBottomArea->SetExpanded(expanded); }

void TMainForm::FitToBottomArea() {
  // The window keeps the 300 x 350 map and grows or shrinks by the bottom area.
  centralWidget()->layout()->activate();
  // The pending layout is applied first, so that the hint belongs to the current content. With a
  // hint of 60 the height becomes 48 + 350 + 60 = 458.
  resize(MapWidth, TitleHeight + MapHeight + FBottomArea->sizeHint().height());
}

bool TMainForm::IsExpanded() const { return FBottomArea->IsExpanded(); }

// Shows a notice and later undoes just what it changed. If the area was closed, it is opened and
// closed again; if the user had it open on another page, only the page changes and goes back to
// the slider. An index of -1 in FCloseExpanderIndex or FChangeSubTabIndex means that no such event
// is waiting. A null record is ignored.
void TMainForm::EqNotify(const TEqHistRec* rec) {
  if (!rec) return;
  FBottomArea->SetNotice(*rec);
  const int notifyTime = FOptions.EqHistory().NotifyTime();
  // Wraps an action into a one-shot event and returns its index. The interval is fixed at
  // creation, so a new NotifyTime takes effect with the next event created, not with one that is
  // merely reset.
  auto oneShot = [this, notifyTime](std::function<void()> action) {
    auto event = std::make_unique<TTimerRec>();
    event->TimerType = ttOnce;
    event->Interval = notifyTime;
    event->OnNotify = [action = std::move(action)](bool&) { action(); };
    return AddTimerEvent(std::move(event));
  };
  // With a NotifyTime of 10000, a second notice after 4 seconds moves the closing from 10 to 14
  // seconds after the first.
  if (IsExpanded() && FCloseExpanderIndex >= 0) {
    // Opened by an earlier notice that is still showing: it stays for the full time again.
    ResetTimerEvent(FCloseExpanderIndex);
    FBottomArea->ShowPage(TBottomArea::bpNotice);
  } else if (IsExpanded()) {
    // A waiting page change means that an earlier notice switched the page, so extending its time
    // is enough.
    if (FChangeSubTabIndex >= 0) {
      ResetTimerEvent(FChangeSubTabIndex);
    } else if (FBottomArea->Page() != TBottomArea::bpNotice) {
      FBottomArea->ShowPage(TBottomArea::bpNotice);
      FChangeSubTabIndex = oneShot([this] {
        FBottomArea->ShowPage(TBottomArea::bpSlider);
        // Clearing the index matters: the event has run, and the next notice must create a new one
        // instead of resetting this one.
        FChangeSubTabIndex = -1;
      });
    }
  } else {
    SetExpanded(true);
    // The index can still be set here when the area was closed by hand before the time was up.
    // Reusing that event avoids two closings, of which the earlier would cut the new notice short.
    if (FCloseExpanderIndex >= 0)
      ResetTimerEvent(FCloseExpanderIndex);
    else
      FCloseExpanderIndex = oneShot([this] {
        SetExpanded(false);
        FCloseExpanderIndex = -1;
      });
    FBottomArea->ShowPage(TBottomArea::bpNotice);
  }
}

// The bottom area's size hint can change with its buttons, so the window height is fitted again
// afterwards.
void TMainForm::SliderBtnOnOff(bool on) {
  FBottomArea->SliderBtnOnOff(on);
  FitToBottomArea();
}

void TMainForm::SetShiftedTime(TDateTime time, const QString& speed) { FBottomArea->SetShiftedTime(time, speed); }

void TMainForm::SetSliderContent(QWidget* slider) {
  FBottomArea->SetSliderContent(slider);
  FitToBottomArea();
}

void TMainForm::ShowPlayState(int playState) { FBottomArea->ShowPlayState(playState); }

void TMainForm::SetVersionText(const QString& text, const QColor& color) { FInfoPage->SetVersionText(text, color); }

// The option is stored before SettingsChanged, so the audio side finds the new value when it is
// told. stopSound has an effect only when the sound is being switched off.
void TMainForm::ToggleMute(bool stopSound) {
  SetAudioMuted(!FMuted);
  FOptions.NonUI().SetAudioMute(FMuted);
  if (FMuted && stopSound) FAudio.RequestAudioStop();
  FAudio.SettingsChanged();
}

// Keeps the flag, the speaker button and the pop-up in step. It leaves the options alone, which
// lets the constructor use it to load the stored value.
void TMainForm::SetAudioMuted(bool muted) {
  FMuted = muted;
  FSpeakerButton->setText(muted ? QStringLiteral("✕") : QStringLiteral("♪"));
  FPopup->SetMuted(muted);
}

// Entries 1 to 6 are also the tab numbers of their pages. Entry 7 closes the program, although 7
// is TabBBS as a tab number, and any other index leads to the main page. Ctrl with entry 6 opens
// the debug log instead of the page.
void TMainForm::MenuClicked(int index, Qt::KeyboardModifiers modifiers) {
  FSideMenu->hide();
  if (index == 6 && (modifiers & Qt::ControlModifier)) {
    FDebugLog->show();
    FDebugLog->raise();
    return;
  }
  if (index == 7) {
    CloseApp();
    return;
  }
  if (index >= 1 && index <= 6) {
    ShowSubPage(index);
  } else {
    FWindowState.SetSubPageShown(false);
    ChangeWindowState(wcMainOnly, tpMain, true);
  }
}

void TMainForm::ShowMainPage() {
  // Tests the page and not the window: when the main page is already current, the window state is
  // left as it is.
  if (FTabControl->currentIndex() == tpMain) return;
  FWindowState.SetSubPageShown(false);
  ChangeWindowState(wcMainOnly, tpMain, true);
}

// The flag is set before the state change so that the state machine can take it into account. The
// overlays are placed first, because the change may make the preview visible.
void TMainForm::ShowSubPage(int tab) {
  FWindowState.SetSubPageShown(true);
  LayoutOverlays();
  ChangeWindowState(wcBoth, tab, true);
}

// Returns the index that ResetTimerEvent and DeleteTimerEvent expect. Starting a QTimer that is
// already running begins its 50 ms anew, so adding an event can delay the next tick by up to that
// time.
int TMainForm::AddTimerEvent(std::unique_ptr<TTimerRec> rec) {
  const int index = FTimerEvents.AddTimerEvent(std::move(rec));
  if (FTimerEvents.IsActive()) FTimerCtrl->start();
  return index;
}

void TMainForm::ResetTimerEvent(int index) {
  FTimerEvents.ResetTimerEvent(index);
  if (FTimerEvents.IsActive()) FTimerCtrl->start();
}

void TMainForm::DeleteTimerEvent(int index) {
  FTimerEvents.DeleteTimerEvent(index);
  if (!FTimerEvents.IsActive()) FTimerCtrl->stop();
}

void TMainForm::TimerTick() {
  FTimerEvents.Tick();
  // Tested after the tick because an event's callback may add another event, as the version check
  // does; the timer must then keep running.
  if (!FTimerEvents.IsActive()) FTimerCtrl->stop();
}

// The calls come from Qt slots, and an exception must not travel through Qt's event loop. It is
// logged here, and the window stays in whatever state the change had reached.
void TMainForm::ChangeWindowState(TWindowCtrl state, int tab, bool byUser) {
  try {
    FWindowState.ChangeWindowState(state, tab, byUser);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.ChangeWindowState"), QString::fromUtf8(e.what()));
  }
}

void TMainForm::BackWindowState() {
  try {
    FWindowState.BackWindowState();
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainForm.BackWindowState"), QString::fromUtf8(e.what()));
  }
}

// An unknown tab or null content is ignored. The page becomes the content's Qt parent and would
// delete it, so an owner that also holds it in a smart pointer must release it before the main
// window goes.
void TMainForm::SetPageContent(int tab, QWidget* content) {
  if (tab < 0 || tab >= TabCount || !content) return;
  content->setParent(FPages[tab]);
  FPages[tab]->layout()->addWidget(content);
}

void TMainForm::SetPreviewSource(std::function<void(QPainter&, const QRect&)> paint) {
  // The first assignment copies and the second moves; in the other order the preview would get an
  // empty function.
  FInnerPreview->Paint = paint;
  FMiniWindow->Paint = std::move(paint);
}

// Called by the state machine, like the other overrides of TWindowEffects. showNormal also brings
// back a minimized window, which a plain show would leave minimized.
void TMainForm::SetMainVisible(bool visible) {
  FPopup->SetMiniOnlyPressed(FWindowState.WindowCtrl() == wcSubOnly);
  if (visible) {
    showNormal();
    raise();
  } else {
    hide();
  }
}

void TMainForm::MinimizeMain() {
  FPopup->SetMiniOnlyPressed(false);
  // Into the tray when there is one; without it the task bar keeps the program reachable.
  if (FTray->Shown())
    hide();
  else
    showMinimized();
}

void TMainForm::SetMiniVisible(bool visible) {
  FMiniWindow->setVisible(visible);
  if (visible) FMiniWindow->raise();
}

// Meant for a hidden main window, so a visible one is left alone, and the main page is not opened
// this way.
void TMainForm::OpenMainAndKeepMini(int tab) {
  if (isVisible() || tab == tpMain) return;
  ChangeWindowState(wcBoth, tab, true);
}

void TMainForm::ShowFormTop() {
  // The state is changed only when the window is hidden or minimized; otherwise the current page
  // and the mini window stay as they are and the window just comes forward.
  if (!isVisible() || isMinimized()) FWindowState.DoWindowCtrl(wcMainOnly);
  raise();
  activateWindow();
}

void TMainForm::PopupMenuAction(int tag) {
  if (tag == TTrayIcon::tgMainWindow) {
    ChangeWindowState(wcMainOnly, tpMain, true);
  } else if (tag >= tpHistory && tag <= tpBBS) {
    // Coming from the mini-only state, the sub page is not marked as shown; from the other states
    // it is.
    FWindowState.SetSubPageShown(FWindowState.WindowCtrl() != wcSubOnly);
    ChangeWindowState(wcBoth, tag, true);
  } else if (tag == TTrayIcon::tgMiniWindow) {
    ChangeWindowState(wcSubOnly, -1, true);
  } else if (tag == TTrayIcon::tgMinimize) {
    ChangeWindowState(wcMinimize, -1, true);
  } else if (tag == TTrayIcon::tgClose) {
    CloseApp();
  }
}

void TMainForm::SetInnerPreviewVisible(bool visible) {
  // The sub pages end above the preview, so that it hides none of their rows.
  const int clearance = visible ? FInnerPreview->height() + 2 * PreviewGap : 0;
  // The loop starts at tpHistory, so the main page keeps its full area. With the preview visible
  // the margin is 88 + 2 * 4 = 96 pixels, and it returns to 0 when the preview is hidden.
  for (int tab = tpHistory; tab < TabCount; ++tab) FPages[tab]->layout()->setContentsMargins(0, 0, 0, clearance);
  FInnerPreview->setVisible(visible);
  if (visible) FInnerPreview->raise();
}

QWidget* TMainForm::VisibleInnerPreview() const {
  // isVisible is also false while the main window itself is hidden, so callers get null then too.
  return FInnerPreview->isVisible() ? FInnerPreview : nullptr;
}

int TMainForm::ActiveTab() const { return FTabControl->currentIndex(); }
// A real change emits currentChanged and so reaches FWindowState.PageChanged; setting the page
// that is already current emits nothing.
void TMainForm::SetActiveTab(int tab) { FTabControl->setCurrentIndex(tab); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing ends the program whatever is shown: a hidden main window never counts as the last one.
  AppClosing = true;
  event->accept();
  // The explicit quit is needed because main switches off quitting with the last window.
  QCoreApplication::quit();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Reports minimizing and restoring done through the window manager. While closing, the change is
  // held back so that it does not alter the state that StoreSettings saves.
  if (event->type() == QEvent::WindowStateChange && !AppClosing) FWindowState.MainWindowChanged(isMinimized());
}

void TMainForm::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Only the user's drag sets the kept position.
  if (FDragging) {
    FFormPos = pos();
    // Restarting the timer counts the 10 seconds from the latest move, so it does not fire in the
    // middle of a drag.
    if (FFormPosTimer->isActive()) FFormPosTimer->start();
  }
  // Comes after the position is stored, so the last move of a drag still counts. A later move made
  // by code or by the window manager no longer changes FFormPos.
  if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) FDragging = false;
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutOverlays();
}

void TMainForm::LayoutOverlays() {
  // The overlays share the central widget as parent with the pages, so this rectangle needs no
  // conversion. QRect's right and bottom are the last pixels inside: for pages at 0, 48 with 300 x
  // 350 they are 299 and 397, which puts the preview at 220, 305.
  const QRect pages = FTabControl->geometry();
  FSideMenu->setGeometry(pages.left(), pages.top(), TSideMenu::Width, pages.height());
  // Bottom-right, in the strip the sub pages leave free below their content.
  FInnerPreview->move(pages.right() - FInnerPreview->width() - PreviewGap,
                      pages.bottom() - FInnerPreview->height() - PreviewGap);
  const QSize hint = FPopup->sizeHint();
  // At most nine tenths of the window height: 398 gives 358.
  const int h = std::min(hint.height(), int(height() * 0.9));
  const int w = std::min(hint.width() + 16, width());
  // The maximum keeps the pop-up from sliding up over the title bar when it is taller than the
  // pages. With 350 for the pages and 358 for the pop-up, the offset would be -4 and becomes 0.
  FPopup->setGeometry((width() - w) / 2, pages.top() + std::max(0, (pages.height() - h) / 2), w, h);
}

// Sees the events of the whole application, so each overlay rule first checks that the target is a
// widget of this window. Only Escape and the title-bar drag are swallowed; a click that closes an
// overlay still reaches its target.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Escape, or a click outside the quick-settings pop-up, closes it (its own button toggles it).
  if (FPopup && FPopup->isVisible()) {
    // Null for objects that are not widgets, such as the native QWindow, which also receives input
    // events.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        FPopup->hide();
        return true;
      }
      // The pop-up's own button is left out because its click handler toggles: hiding here on the
      // press would make the click that follows open the pop-up again.
      if (event->type() == QEvent::MouseButtonPress && w != FPopup && !FPopup->isAncestorOf(w) &&
          w != FMoreButton)
        FPopup->hide();
    }
  }
  // Matches the bar and its background only; a press on one of its buttons has the button as its
  // target.
  if (watched == FTitleBar && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && windowHandle()) {
      FWindowState.ClearHistory();
      // Set before the move starts, so that the first moveEvent already counts as the user's drag.
      FDragging = true;
      windowHandle()->startSystemMove();
      return true;
    }
  }
  // A click outside the side menu closes it.
  if (event->type() == QEvent::MouseButtonPress && FSideMenu && FSideMenu->isVisible()) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The title bar's children are left out because the menu button toggles the menu itself.
    if (w && w->window() == this && !FSideMenu->isAncestorOf(w) && w != FSideMenu &&
        !FTitleBar->isAncestorOf(w))
      FSideMenu->hide();
  }
  return QMainWindow::eventFilter(watched, event);
}
