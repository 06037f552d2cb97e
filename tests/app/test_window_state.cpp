#include <gtest/gtest.h>

#include "app/window_state.h"
#include "common/globals.h"

namespace {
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
  void TearDown() override { EventState = 0; }
  FakeWindows w;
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
  m.ChangeWindowState(wcMinimize, -1, true);
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcMinimize);
}

TEST_F(WindowState, ReturnRestoresThePageOfWcBoth) {
  m.SetSubPageShown(true);
  m.ChangeWindowState(wcBoth, tpAdvOptions, true);
  m.ChangeWindowState(wcMainOnly, -1, false);
  EXPECT_EQ(w.tab, tpMain);
  m.BackWindowState();
  EXPECT_EQ(m.WindowCtrl(), wcBoth);
  EXPECT_EQ(w.tab, tpAdvOptions);
  EXPECT_TRUE(w.inner);
}
