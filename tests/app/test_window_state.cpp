/*
 * Checks TWindowStateMachine without real windows: the machine acts through TWindowEffects, and a
 * fake records what would be on screen. ChangeWindowState takes the state, a page or -1 for none
 * given, and whether the user chose it. A change not made by the user leaves a return pending,
 * which BackWindowState carries out once the global EventState is empty. MainWindowChanged reports
 * the opposite direction, a change made to the real window from outside.
 */
#include <gtest/gtest.h>

#include "app/window_state.h"
#include "common/globals.h"

namespace {
// Minimised and hidden look the same here, main being false in both, so the tests tell those
// states apart by the mini window and WindowCtrl.
struct FakeWindows : TWindowEffects {
  bool main = true, mini = false, inner = false;
  int tab = tpMain;
  void SetMainVisible(bool v) override { main = v; }
  void MinimizeMain() override { main = false; }
  void SetMiniVisible(bool v) override { mini = v; }
  void SetInnerPreviewVisible(bool v) override { inner = v; }
  int ActiveTab() const override { return tab; }
  void SetActiveTab(int t) override { tab = t; }
};

class WindowState : public testing::Test {
 protected:
  // EventState is global: a flag left set would block BackWindowState in the next test.
  void TearDown() override { EventState = 0; }
  FakeWindows w;
  // Must stay below w, because members are built in the order of declaration and the machine takes
  // the window object when it is built.
  TWindowStateMachine m{w};
};
}  // namespace

TEST_F(WindowState, StatesShowTheRightWindows) {
  m.ChangeWindowState(wcSubOnly, -1, true);
  EXPECT_FALSE(w.main);
  EXPECT_TRUE(w.mini);
  EXPECT_TRUE(MiniBoxVisible);
  m.ChangeWindowState(wcMinimize, -1, true);
  EXPECT_FALSE(w.main);
  EXPECT_FALSE(w.mini);
  m.ChangeWindowState(wcMainOnly, -1, true);
  EXPECT_TRUE(w.main);
  EXPECT_FALSE(w.mini);
  EXPECT_FALSE(MiniBoxVisible);
  EXPECT_EQ(w.tab, tpMain);
}

TEST_F(WindowState, BothWithASubPageUsesTheInnerPreview) {
  m.SetSubPageShown(true);
  m.ChangeWindowState(wcBoth, tpHistory, true);
  EXPECT_TRUE(w.main);
  EXPECT_TRUE(w.inner);
  EXPECT_FALSE(w.mini);
  EXPECT_TRUE(m.InnerSub());
  EXPECT_EQ(w.tab, tpHistory);

  m.ChangeWindowState(wcMainOnly, -1, true);
  // With no sub page shown, the same wcBoth uses the separate mini window instead of the inner
  // preview.
  m.SetSubPageShown(false);
  m.ChangeWindowState(wcBoth, -1, true);
  EXPECT_FALSE(w.inner);
  EXPECT_TRUE(w.mini);
}

TEST_F(WindowState, TwoAutomaticChangesReturnToTheStateBeforeTheFirst) {
  m.ChangeWindowState(wcSubOnly, -1, true);
  EventStateInclude(esMonitorReaction);
  m.ChangeWindowState(wcBoth, -1, false);
  EventStateInclude(esEEW);
  // The second automatic change must not overwrite the remembered state: the return goes to
  // wcSubOnly, not to the wcBoth in between.
  m.ChangeWindowState(wcMainOnly, -1, false);
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcMainOnly) << "no return while activities are in progress";
  EventState = 0;
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcSubOnly);
  EXPECT_FALSE(m.HasPendingReturn());
}

TEST_F(WindowState, AUserChoiceCancelsThePendingReturn) {
  m.ChangeWindowState(wcSubOnly, -1, true);
  m.ChangeWindowState(wcBoth, -1, false);
  // Without the cancelling, BackWindowState would undo the user's minimise and bring back
  // wcSubOnly.
  m.ChangeWindowState(wcMinimize, -1, true);
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcMinimize);
}

TEST_F(WindowState, ReturnRestoresThePageOfWcBoth) {
  m.SetSubPageShown(true);
  m.ChangeWindowState(wcBoth, tpAdvOptions, true);
  // wcMainOnly switches the tab to tpMain, so the page has to be remembered along with the state
  // for the return to find tpAdvOptions again.
  m.ChangeWindowState(wcMainOnly, -1, false);
  EXPECT_EQ(w.tab, tpMain);
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcBoth);
  EXPECT_EQ(w.tab, tpAdvOptions);
  EXPECT_TRUE(w.inner);
}

// Every state, then the main window minimised or restored from outside (task bar, window manager).
TEST_F(WindowState, TheStateFollowsTheRealWindowChangedFromOutside) {
  const struct {
    TWindowCtrl from;
    bool minimized;  // the outside change
    TWindowCtrl to;
    bool mini;
  } cases[] = {
      {wcMinimize, false, wcMainOnly, false},  // restored from the task bar after 最小化
      {wcMainOnly, true, wcMinimize, false},   {wcBoth, true, wcMinimize, false},
      {wcBoth, false, wcBoth, true},           {wcMainOnly, false, wcMainOnly, false},
      {wcMinimize, true, wcMinimize, false},   {wcSubOnly, false, wcSubOnly, true},
      {wcSubOnly, true, wcSubOnly, true},  // the main window is hidden: nothing of it can change
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << int(c.from) << (c.minimized ? " minimised" : " restored"));
    // The fixture is shared by all cases, so a user change to wcMainOnly first drops the return
    // and the state left by the previous one.
    m.ChangeWindowState(wcMainOnly, -1, true);
    m.ChangeWindowState(c.from, -1, true);
    m.ChangeWindowState(c.from, -1, false);  // leaves a return pending
    m.MainWindowChanged(c.minimized);
    EXPECT_EQ(m.WindowCtrl(), c.to);
    EXPECT_EQ(w.mini, c.mini);
    EXPECT_EQ(MiniBoxVisible.load(), c.mini);
    // Cases where the state stays as it was are left out, since nothing is claimed about their
    // pending return.
    if (c.to != c.from) EXPECT_FALSE(m.HasPendingReturn()) << "the user's act cancels the return";
  }
}

TEST_F(WindowState, ARestoreAfterMinimizeLetsTheNextMinimizeWorkAgain) {
  m.ChangeWindowState(wcMinimize, -1, true);
  m.MainWindowChanged(false);
  ASSERT_EQ(m.WindowCtrl(), wcMainOnly);
  // The fake changes main only when told to, so this shows that the machine itself calls
  // SetMainVisible on an outside restore.
  EXPECT_TRUE(w.main);
  m.ChangeWindowState(wcMinimize, -1, true);
  EXPECT_EQ(m.WindowCtrl(), wcMinimize);
  EXPECT_FALSE(w.main);
}
