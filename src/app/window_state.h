#pragma once
// Which windows are visible (main window, mini window, none) and the stack that lets an automatic
// change (a reaction, an early warning) return to the state from before it.

#include <vector>

#include "common/records.h"

// Pages of the main window, in side-menu order.
enum TTabPage : int { tpMain, tpHistory, tpVolCam, tpOptions, tpAdvOptions, tpTraining, tpBBS };

// What the state machine does to the windows. The effects only act: every decision, and the state
// it rests on, stays with the machine, so that an effect never asks the machine back.
class TWindowEffects {
 public:
  virtual ~TWindowEffects() = default;
  virtual void SetMainVisible(bool visible) = 0;
  virtual void MinimizeMain() = 0;
  virtual void SetMiniVisible(bool visible) = 0;
  virtual void SetInnerPreviewVisible(bool visible) = 0;
  virtual int ActiveTab() const = 0;
  virtual void SetActiveTab(int tab) = 0;
};

class TWindowStateMachine {
 public:
  explicit TWindowStateMachine(TWindowEffects& effects) : FEffects(effects) {}

  // tab: the page to show in wcBoth, or -1.
  void ChangeWindowState(TWindowCtrl state, int tab, bool byUser);
  // Returns to the state from before the automatic changes once every activity has ended.
  void BackWindowState();
  // The user took over (dragged the window, opened the menu or the pop-up): no return is pending.
  void ClearHistory() { FStack.clear(); }
  // The active page changed; the inner preview shows while a sub page shows in it.
  void PageChanged(int tab);
  // Applies a state without touching the history.
  void DoWindowCtrl(TWindowCtrl state);
  // The main window was minimised or restored from outside (the task bar, the window manager): the
  // state follows the real window, and the user's act cancels any pending return.
  void MainWindowChanged(bool minimized);

  TWindowCtrl WindowCtrl() const { return FState; }
  bool SubPageShown() const { return FSubPageShown; }
  void SetSubPageShown(bool shown) { FSubPageShown = shown; }
  bool InnerSub() const { return FInnerSub; }
  bool HasPendingReturn() const { return !FStack.empty(); }

 private:
  TWindowEffects& FEffects;
  TWindowCtrl FState = wcMainOnly;
  bool FSubPageShown = false;
  bool FInnerSub = false;
  std::vector<TWindowStateRec> FStack;
};
