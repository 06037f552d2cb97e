/*
 * Drives the main form through mouse clicks, menu tags and direct calls, and reads the outcome
 * from child widgets found by object name, from WindowCtrl() and from files in a temporary folder.
 * The fixture builds the form on a test runtime that is started with a loopback server, so the
 * form has to go before the runtime. Time-dependent behaviour is stepped by hand: a fake clock is
 * advanced, then TimerEvents().Tick() lets the form act on it. AppClosing, DebugMode and the debug
 * queue outlive a single test, so whoever changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <csignal>

#include "app/debug_log_form.h"
#include "app/main_form.h"
#include "app/mini_window.h"
#include "app/tray_icon.h"
#include "app/unix_signals.h"
#include "app/runtime.h"
#include "app/side_menu.h"
#include "app/test_runtime.h"
#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "options/options.h"
#include "options/page/options_page.h"
#include "support/eventually.h"

namespace {
// The folder and the server are declared ahead of the runtime and the form, so they are destroyed
// after them: the runtime still writes its closing log line into the folder while it ends.
class MainFormTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime = StartTestRuntime(dir.path(), site);
    form = std::make_unique<TMainForm>(runtime->Settings(), runtime->Audio());
    form->show();
  }
  void TearDown() override {
    // The form is built from the runtime's settings and audio and stores its window state as it
    // goes, so it is destroyed first. A test may already have reset either pointer; resetting an
    // empty unique_ptr does nothing.
    form.reset();
    runtime.reset();
    // Destroying the form raises this flag, and it would otherwise still be set when the next test
    // starts.
    AppClosing = false;
  }
  QTemporaryDir dir;
  TLoopbackServer site;
  std::unique_ptr<TRuntime> runtime;
  std::unique_ptr<TMainForm> form;
};

// Runs the event loop until the program quits; false when it was still running after 10 s.
bool RunsUntilQuit(std::function<void()> act) {
  // Queued rather than called at once: a quit requested before exec() has started would be lost,
  // and the loop would then run until the guard fires.
  QTimer::singleShot(0, std::move(act));
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 1 tells the timeout from an ordinary quit, which ends exec() with 0. The guard is a
  // local, so an early quit also cancels it.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10'000);
  return QCoreApplication::exec() == 0;
}

// Finds an entry by its tag instead of its position or text. The tags of page entries equal the
// page's index in TabControl1, and an unknown tag gives nullptr, so a caller that is not sure of
// the entry has to check before clicking.
TMVItem* MenuItem(TMainForm& form, int tag) {
  for (auto* item : form.findChildren<TMVItem*>())
    if (item->Tag() == tag) return item;
  return nullptr;
}
}  // namespace

// Tag 1 opens the history page and moves the form to wcBoth; tag 0 leads back to the main page and
// to wcMainOnly.
TEST_F(MainFormTest, SideMenuShowsThePageBesideThePreview) {
  auto* tabs = form->findChild<QStackedWidget*>("TabControl1");
  ASSERT_NE(tabs, nullptr);
  TMVItem* history = MenuItem(*form, 1);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Text(), "地震履歴");
  QTest::mouseClick(history, Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), tpHistory);
  EXPECT_EQ(form->WindowCtrl(), wcBoth);
  QTest::mouseClick(MenuItem(*form, 0), Qt::LeftButton);
  EXPECT_EQ(tabs->currentIndex(), tpMain);
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
}

// A training drill's first report brings the main page up as the menu's first entry does.
TEST_F(MainFormTest, ShowMainPageLeavesTheTrainingPage) {
  auto* tabs = form->findChild<QStackedWidget*>("TabControl1");
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(MenuItem(*form, tpTraining), Qt::LeftButton);
  ASSERT_EQ(tabs->currentIndex(), tpTraining);
  form->ShowMainPage();
  EXPECT_EQ(tabs->currentIndex(), tpMain);
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
}

// The hooks stand in for the stored setting: LastIndex supplies what the lists show when the
// pop-up opens, and KyoshinIndexChanged receives the new choice. vcmap_b therefore has to appear
// as 地中 with 最大速度.
TEST_F(MainFormTest, PopupIndexListsReadAndStoreTheIndex) {
  int stored = -1;
  TQuickSettingsHooks hooks;
  hooks.LastIndex = [] { return int(vcmap_b); };
  hooks.KyoshinIndexChanged = [&](int index) { stored = index; };
  form->SetHooks(hooks);
  auto* more = form->findChild<QWidget*>("SpeedButtonStyled");
  QTest::mouseClick(more, Qt::LeftButton);
  auto* first = form->findChild<QComboBox*>("KMIndex1Box");
  auto* second = form->findChild<QComboBox*>("KMIndex2Box");
  EXPECT_EQ(first->currentText(), "地中");
  EXPECT_EQ(second->currentText(), "最大速度");
  EXPECT_EQ(first->count(), 2) << "no long-period entry while the long-period site is off";
  first->setCurrentIndex(0);
  // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
  // the test emits it itself.
  emit first->activated(0);
  // A new sensor leaves the quantity unchosen. Only the following choice completes the pair: entry
  // 0 with entry 2 is 地表 with 最大速度, which is vcmap_s.
  EXPECT_EQ(second->currentIndex(), -1);
  second->setCurrentIndex(2);
  emit second->activated(2);
  EXPECT_EQ(stored, int(vcmap_s));
}

// The end line is written while the runtime goes, so both objects are destroyed before the log is
// read. TearDown then meets empty pointers.
TEST_F(MainFormTest, LogMarksStartAndEnd) {
  form.reset();
  runtime.reset();
  QFile log(dir.filePath("SorivaInfo.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("---------- Soriva: Start\r\n"));
  EXPECT_TRUE(text.contains("---------- Soriva: End\r\n"));
  EXPECT_LT(text.indexOf("Start"), text.indexOf("End"));
}

// With a notify time T, the first notice comes at 0 and the second at T/2. At T + 1 ms the first
// period is over but the second is only half through, so the area stays open; another T/2 later
// the second one is over as well.
TEST_F(MainFormTest, TwoNoticesKeepTheNoticeUntilNotifyTimeAfterTheSecond) {
  TScopedFakeClock clock;
  using namespace std::chrono_literals;
  const auto notifyTime = std::chrono::milliseconds(Options().EqHistory().NotifyTime());
  // Starts from a closed area, so that the opening can only come from the notice and the closing
  // at the end is the return to this state.
  form->SetExpanded(false);
  TEqHistRec rec;
  rec.EqHistSite = asHinet;
  rec.EpiCenterName = "茨城県沖";
  form->EqNotify(&rec);
  EXPECT_TRUE(form->IsExpanded());
  auto* line = form->findChild<QLabel*>("Label1");
  EXPECT_TRUE(line->text().endsWith("茨城県沖"));
  clock->Advance(notifyTime / 2);
  form->TimerEvents().Tick();
  rec.EpiCenterName = "福島県沖";
  form->EqNotify(&rec);
  // The extra millisecond also makes up for the integer division: for an odd T, two halves add up
  // to T - 1 ms.
  clock->Advance(notifyTime / 2 + 1ms);
  form->TimerEvents().Tick();
  EXPECT_TRUE(form->IsExpanded()) << "the second entry restarted the period";
  EXPECT_TRUE(line->text().endsWith("福島県沖"));
  clock->Advance(notifyTime / 2);
  form->TimerEvents().Tick();
  EXPECT_FALSE(form->IsExpanded());
}

// A history notice that comes while only the mini window shows treats the bottom area as it is:
// an open one stays open, a closed one closes again, and the window fits it when shown again.
TEST_F(MainFormTest, ANoticeWhileTheMainWindowIsHiddenKeepsTheBottomAreaAndItsHeight) {
  TScopedFakeClock clock;
  using namespace std::chrono_literals;
  const auto notifyTime = std::chrono::milliseconds(Options().EqHistory().NotifyTime());
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "open" : "closed");
    form->SetExpanded(open);
    // Taken before the main window is hidden, as the size it must have again once the notice has
    // come and gone.
    const int height = form->height();
    form->ChangeWindowState(wcSubOnly, -1, true);
    ASSERT_FALSE(form->isVisible());
    EXPECT_EQ(form->IsExpanded(), open);
    TEqHistRec rec;
    rec.EqHistSite = asHinet;
    rec.EpiCenterName = "茨城県沖";
    form->EqNotify(&rec);
    // The notice opens the area even though the window is hidden. In the closed round this is the
    // change that the timer has to undo before the window returns.
    EXPECT_TRUE(form->IsExpanded());
    clock->Advance(notifyTime + 1ms);
    form->TimerEvents().Tick();
    form->ChangeWindowState(wcMainOnly, tpMain, true);
    // Lets the pending layout and resize events run; the height read before that could still be
    // the old one.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->IsExpanded(), open);
    EXPECT_EQ(form->height(), height);
  }
}

// The slider's button bar coming and going resizes the window by the bar, keeping the map whole.
TEST_F(MainFormTest, TheSliderButtonsFitTheWindowToTheirBar) {
  form->SetExpanded(true);
  QCoreApplication::processEvents();
  const int height = form->height();
  auto* map = form->findChild<QStackedWidget*>("TabControl1");
  ASSERT_TRUE(map);
  form->SliderBtnOnOff(true);
  QCoreApplication::processEvents();
  auto* bar = form->findChild<QWidget*>("Layout3");
  ASSERT_TRUE(bar && bar->isVisible());
  // The window has to grow by exactly the bar's height. If it grew by less, the page area would
  // have to give up the difference, which the fixed 350 below rules out.
  EXPECT_EQ(form->height(), height + bar->height());
  EXPECT_LT(form->height(), 700);
  EXPECT_EQ(map->height(), 350);
  form->SliderBtnOnOff(false);
  QCoreApplication::processEvents();
  // Switching the bar off has to give back the same amount, otherwise each on and off would leave
  // the window a little larger or smaller.
  EXPECT_EQ(form->height(), height);
  EXPECT_EQ(map->height(), 350);
}

// Only the end of the caption is compared while the notice stands, because other text may come
// before it. An empty notice has to bring back the earlier caption exactly.
TEST_F(MainFormTest, TheBottomLineCarriesTheReceptionNoticeWhileItLasts) {
  auto* header = form->findChild<QToolButton*>("Expander1Header");
  ASSERT_TRUE(header);
  const QString caption = header->text();
  form->SetMonitorNotice(QStringLiteral("モニタ受信なし：サイトに接続できません"));
  EXPECT_TRUE(header->text().endsWith(QStringLiteral("モニタ受信なし：サイトに接続できません"))) << header->text().toStdString();
  form->SetMonitorNotice(QString());
  EXPECT_EQ(header->text(), caption);
}

// The double click writes SpotData.csv into the runtime's folder, and its bytes must equal the
// embedded table, so any conversion of encoding or line ends on the way would fail here.
TEST_F(MainFormTest, DoubleClickOnTheProgramImageSavesTheStationTable) {
  auto* image = form->findChild<QLabel*>("Image1");
  ASSERT_NE(image, nullptr);
  QTest::mouseDClick(image, Qt::LeftButton);
  QFile saved(dir.filePath("SpotData.csv"));
  QFile embedded(":/SpotList");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), embedded.readAll());
}

// The offscreen platform has no tray: the no-tray path.
TEST_F(MainFormTest, RestoringFromTheTaskBarAfterMinimizeBringsTheStateBack) {
  // The rest holds only without a tray icon; with one, minimising hides the window instead of
  // leaving it in the task bar.
  ASSERT_FALSE(form->TrayIcon()->Shown());
  form->ChangeWindowState(wcMinimize, -1, true);
  EXPECT_TRUE(form->isMinimized());
  EXPECT_TRUE(form->isVisible()) << "without a tray the task bar keeps the window";
  // The task bar restores the window through the platform, not through the program.
  form->windowHandle()->setWindowStates(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isMinimized());
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
  // The form stores its window state on destruction, so the saved value can be read only after
  // this.
  form.reset();
  EXPECT_EQ(Options().NonUI().LastWindowState(), int(wcMainOnly)) << "the minimised state is not saved";
}

TEST_F(MainFormTest, TheLastStateRestoredAtStartKeepsAWindowWithoutATray) {
  TScopedFakeClock clock;
  using namespace std::chrono_literals;
  for (const TWindowCtrl last : {wcSubOnly, wcMinimize}) {
    SCOPED_TRACE(int(last));
    form.reset();  // stores its own state and raises AppClosing
    AppClosing = false;
    // Has to follow the reset above: the old form writes its own state as it goes and would
    // overwrite this value.
    Options().NonUI().SetLastWindowState(int(last));
    form = std::make_unique<TMainForm>(runtime->Settings(), runtime->Audio());
    form->show();
    // The restored state is checked only after the clock has passed two seconds and a tick has
    // run, so the form's timer events have had their chance to apply it.
    clock->Advance(2001ms);
    form->TimerEvents().Tick();
    EXPECT_EQ(form->WindowCtrl(), last);
    // Either of two windows will do: the main one, minimised but still visible to the task bar, or
    // the mini window. Without a tray, having neither would leave the user no way back to the
    // program.
    const bool shown = (form->isVisible() && form->isMinimized()) || form->MiniWindow()->isVisible();
    EXPECT_TRUE(shown) << "a window is left to the user";
    EXPECT_EQ(form->MiniWindow()->isVisible(), last == wcSubOnly);
  }
}

// Each state gets a form of its own, since closing uses the form up. wcSubOnly matters most: the
// main window is already hidden there, so the program's end cannot depend on a visible main window
// being closed.
TEST_F(MainFormTest, ClosingEndsTheProgramWhateverIsShown) {
  for (const TWindowCtrl state : {wcMainOnly, wcSubOnly, wcMinimize, wcBoth}) {
    SCOPED_TRACE(int(state));
    AppClosing = false;
    form.reset();
    form = std::make_unique<TMainForm>(runtime->Settings(), runtime->Audio());
    form->show();
    form->ChangeWindowState(state, -1, true);
    EXPECT_TRUE(RunsUntilQuit([this] { form->CloseApp(); }));
    EXPECT_TRUE(AppClosing);
  }
}

TEST_F(MainFormTest, TerminationSignalEndsTheProgramWithTheMainWindowHidden) {
  TUnixSignals unixSignals;
  // The handler object and this connection must exist before the signal is raised; SIGTERM's
  // default action would end the whole test process.
  QObject::connect(&unixSignals, &TUnixSignals::TerminationRequested, form.get(), &QWidget::close);
  form->ChangeWindowState(wcSubOnly, -1, true);
  ASSERT_FALSE(form->isVisible());
  EXPECT_TRUE(RunsUntilQuit([] { std::raise(SIGTERM); }));
  form.reset();
  runtime.reset();
  EXPECT_TRUE(QFile(dir.filePath("Soriva.ini")).exists());
}

TEST_F(MainFormTest, QuickSettingsCloseOnEscapeAndOnAClickOutside) {
  auto* more = form->findChild<QToolButton*>("SpeedButtonStyled");
  auto* popup = form->findChild<QWidget*>("Popup1");
  auto* pages = form->findChild<QStackedWidget*>("TabControl1");
  ASSERT_TRUE(more && popup && pages);
  QTest::mouseClick(more, Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(popup->isVisible()) << "Escape";
  QTest::mouseClick(more, Qt::LeftButton);
  ASSERT_TRUE(popup->isVisible());
  QTest::mouseClick(pages, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(popup->isVisible()) << "a click outside";
  // The button lies outside the pop-up too. If its second click first closed the pop-up as a click
  // outside and then toggled it, the pop-up would be open again.
  QTest::mouseClick(more, Qt::LeftButton);
  QTest::mouseClick(more, Qt::LeftButton);
  EXPECT_FALSE(popup->isVisible()) << "its own button still toggles it";
}

TEST_F(MainFormTest, TheInnerPreviewHidesNoRowOfASubPage) {
  QTest::mouseClick(MenuItem(*form, tpAdvOptions), Qt::LeftButton);
  QWidget* preview = form->VisibleInnerPreview();
  ASSERT_NE(preview, nullptr);
  QWidget* content = form->OptionsPage();
  // Forces the pending layout now, so that the rectangles below are current without running the
  // event loop.
  content->parentWidget()->layout()->activate();
  // Brings the page into the central widget's coordinates. The preview's geometry() is relative to
  // its own parent, so the two rectangles are comparable only while the preview sits directly in
  // the central widget.
  const QRect contentRect(content->mapTo(form->centralWidget(), QPoint(0, 0)), content->size());
  EXPECT_FALSE(contentRect.intersects(preview->geometry()));
  QTest::mouseClick(MenuItem(*form, tpMain), Qt::LeftButton);
  content->parentWidget()->layout()->activate();
  EXPECT_EQ(content->height(), content->parentWidget()->height()) << "the full page again without the preview";
}

// The width is 3 times the factor and the height 3.5 times, with halves rounded up: 45 gives 135
// by 157.5, so 158, and 25 gives 75 by 87.5, so 88.
TEST(MiniWindow, SizeFollowsTheFactor) {
  const struct {
    int factor;
    QSize size;
  } cases[] = {{45, {135, 158}}, {10, {30, 35}}, {50, {150, 175}}, {25, {75, 88}}};
  for (const auto& c : cases) EXPECT_EQ(MiniWindowSize(c.factor), c.size) << c.factor;
}

TEST_F(MainFormTest, TheMiniWindowTakesAChangedFactorWhenTheSettingsAreApplied) {
  TMiniWindowForm* mini = form->MiniWindow();
  EXPECT_EQ(mini->size(), MiniWindowSize(Options().Basic().DefaultMiniWinFactor()));
  Options().Basic().SetMiniWinFactor(10);
  // Storing the factor is one step and resizing another: ApplyFactor() makes the window follow the
  // setting, here 10 for 30 by 35.
  mini->ApplyFactor();
  EXPECT_EQ(mini->size(), QSize(30, 35));
}

TEST_F(MainFormTest, TrayMenuAndMiniWindowEntriesChangeTheState) {
  auto* tabs = form->findChild<QStackedWidget*>("TabControl1");
  // The rows build on each other, as each starts from the state the last one left. History opened
  // from the mini window keeps it beside the page, while the options page opened from the main
  // window alone is also wcBoth but shows no mini window. Reordering the rows would change the
  // expected values.
  const struct {
    int tag;
    TWindowCtrl state;
    int tab;
    bool mini;
  } cases[] = {
      {TTrayIcon::tgMiniWindow, wcSubOnly, tpMain, true},  {tpHistory, wcBoth, tpHistory, true},
      {TTrayIcon::tgMainWindow, wcMainOnly, tpMain, false}, {tpAdvOptions, wcBoth, tpAdvOptions, false},
      {TTrayIcon::tgMinimize, wcMinimize, tpMain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    form->PopupMenuAction(c.tag);
    EXPECT_EQ(form->WindowCtrl(), c.state);
    EXPECT_EQ(tabs->currentIndex(), c.tab);
    EXPECT_EQ(form->MiniWindow()->isVisible(), c.mini);
  }
  // From mini only, a page opens beside the mini window; with the main window shown, nothing.
  form->PopupMenuAction(TTrayIcon::tgMiniWindow);
  form->OpenMainAndKeepMini(tpTraining);
  EXPECT_EQ(form->WindowCtrl(), wcBoth);
  EXPECT_EQ(tabs->currentIndex(), tpTraining);
  EXPECT_TRUE(form->MiniWindow()->isVisible());
  form->OpenMainAndKeepMini(tpHistory);
  EXPECT_EQ(tabs->currentIndex(), tpTraining);
  // The tray's double click brings the main window back from the task bar.
  form->PopupMenuAction(TTrayIcon::tgMinimize);
  form->ShowFormTop();
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
  EXPECT_TRUE(form->isVisible() && !form->isMinimized());
}

TEST_F(MainFormTest, TheMiniOnlyButtonIsPressedExactlyWhileOnlyTheMiniWindowShows) {
  auto* button = form->findChild<QToolButton*>("SpeedButton2");
  ASSERT_TRUE(button);
  EXPECT_TRUE(button->isCheckable());
  // Every other state is entered from wcSubOnly at least once, so releasing the button is tested
  // from the pressed position and not just from one that was already up.
  const struct {
    TWindowCtrl state;
    bool pressed;
  } steps[] = {{wcSubOnly, true}, {wcMainOnly, false}, {wcSubOnly, true}, {wcBoth, false},
               {wcSubOnly, true}, {wcMinimize, false}, {wcMainOnly, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(int(step.state));
    form->ChangeWindowState(step.state, step.state == wcBoth ? tpHistory : -1, true);
    EXPECT_EQ(button->isChecked(), step.pressed);
  }
  // Pressed from the pop-up, and back through the mini window's own menu.
  button->click();
  EXPECT_EQ(form->WindowCtrl(), wcSubOnly);
  EXPECT_TRUE(button->isChecked());
  form->ChangeWindowState(wcMainOnly, tpMain, true);
  EXPECT_FALSE(button->isChecked());
}

TEST_F(MainFormTest, ShowFormTopRaisesWithoutHidingOrStayOnTop) {
  // Toggling stay-on-top re-creates the window on X11: it would vanish and come back (a blip).
  struct TWatch : QObject {
    int Hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      Hides += e->type() == QEvent::Hide;
      // False passes the event on, so the form still handles it; the filter only counts.
      return false;
    }
  } watch;
  const Qt::WindowFlags flags = form->windowFlags();
  form->installEventFilter(&watch);
  for (int i = 0; i < 3; ++i) form->ShowFormTop();
  QCoreApplication::processEvents();
  form->removeEventFilter(&watch);
  EXPECT_EQ(watch.Hides, 0);
  EXPECT_EQ(form->windowFlags(), flags);
  // The native window's flags are read as well as the widget's, since stay-on-top can be set on
  // the window handle without the widget's flags showing it.
  EXPECT_FALSE(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
}

// Under a tray host (tests/app/tray_host.sh runs this on Xvfb with trayer); skipped elsewhere.
TEST_F(MainFormTest, WithATrayMinimiseHidesIntoItAndTheIconBringsTheWindowBack) {
  if (qEnvironmentVariable("SORIVA_TRAY_HOST") != QLatin1String("1")) GTEST_SKIP() << "no tray host (tray_host.sh runs this)";
  // The tray host registers in its own time, and the application notices it through events, so the
  // wait has to process them on each try.
  ASSERT_TRUE(Eventually([&] {
    QCoreApplication::processEvents();
    return QSystemTrayIcon::isSystemTrayAvailable();
  })) << "the tray host did not come up";
  ASSERT_TRUE(form->TrayIcon()->Show());
  EXPECT_TRUE(form->TrayIcon()->Shown());
  form->ChangeWindowState(wcMinimize, -1, true);
  EXPECT_FALSE(form->isVisible()) << "into the tray, not the task bar";
  EXPECT_EQ(form->WindowCtrl(), wcMinimize);
  // Emitting the icon's signal takes the place of a double click in the tray, which the test
  // cannot perform with QTest on a foreign window.
  emit form->TrayIcon()->Icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(form->isVisible() && !form->isMinimized());
  EXPECT_EQ(form->WindowCtrl(), wcMainOnly);
  // Mini only and back through the tray menu.
  form->PopupMenuAction(TTrayIcon::tgMiniWindow);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->MiniWindow()->isVisible());
  emit form->TrayIcon()->Icon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, CtrlWithTheSupportEntryShowsTheDebugLog) {
  // Tag 6 is the support entry. The modifier alone decides that the log window opens in place of
  // the page.
  QTest::mouseClick(MenuItem(*form, 6), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_TRUE(form->DebugLog()->isVisible());
  EXPECT_NE(form->WindowCtrl(), wcBoth) << "the support page stays closed";
}

// The milliseconds are written without padding, so 7 ms after 03:04:05 reads .7 and not .007.
TEST(DebugLog, LinesCarryTheirTimeAndTheWindowKeepsTheNewest) {
  TDebugRec rec{TDateTime::Encode(2024, 1, 2, 3, 4, 5) + std::chrono::milliseconds(7), QStringLiteral("x")};
  EXPECT_EQ(FormatDebugLine(rec), QStringLiteral("03:04:05.7: x"));
  THandOverList<TDebugRec> queue;
  for (int i = 0; i < TDebugLogForm::MaxLines + 10; ++i)
    queue.Push(std::make_unique<TDebugRec>(TDebugRec{rec.DateTime, QString::number(i)}));
  TDebugLogForm window;
  EXPECT_EQ(window.MoveLines(queue), TDebugLogForm::MaxLines + 10) << "the whole queue in one run";
  EXPECT_EQ(queue.Count(), 0);
  const QStringList lines = window.Text().split('\n');
  // With MaxLines + 10 lines numbered from 0, the ten oldest, 0 to 9, have to drop out and
  // MaxLines + 9 is the last. The exact count also shows that the text has no trailing line break,
  // which would add an empty entry.
  EXPECT_EQ(lines.size(), TDebugLogForm::MaxLines);
  EXPECT_TRUE(lines.last().endsWith(QString::number(TDebugLogForm::MaxLines + 9)));
}

TEST_F(MainFormTest, InDebugModeEachSecondMovesEveryQueuedLine) {
  TScopedFakeClock clock;
  using namespace std::chrono_literals;
  form.reset();
  AppClosing = false;  // raised by the window that went
  // Set before the new form is built, so that the form meets debug mode from its construction on;
  // the queue is reopened before anything is written to it.
  DebugMode = true;
  DebugQueue().Reopen();
  form = std::make_unique<TMainForm>(runtime->Settings(), runtime->Audio());
  form->show();
  for (int i = 0; i < 10; ++i) WriteDebug(QStringLiteral("line %1").arg(i));
  // A single tick after one second has to move all ten lines. Moving one line per tick would leave
  // nine in the queue.
  clock->Advance(1001ms);
  form->TimerEvents().Tick();
  // The fixture does not reset this flag or close the queue, so the test does both itself.
  DebugMode = false;
  EXPECT_EQ(DebugQueue().Count(), 0);
  DebugQueue().Close();
  const QString text = form->DebugLog()->Text();
  EXPECT_TRUE(text.contains("line 0") && text.contains("line 9")) << text.toStdString();
}
