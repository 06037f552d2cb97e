/*
 * Keeps one window state and translates each change into calls on FEffects. ChangeWindowState and
 * MainWindowChanged manage the history around DoWindowCtrl, and BackWindowState replays the saved
 * record through it.
 */
#include "app/window_state.h"

#include "common/globals.h"

void TWindowStateMachine::DoWindowCtrl(TWindowCtrl state) {
  // A repeated state is dropped, except wcMinimize, which is carried out again.
  if (state == FState && state != wcMinimize) return;
  FState = state;
  switch (state) {
    case wcMainOnly:
      FEffects.SetMainVisible(true);
      FSubPageShown = false;
      FEffects.SetMiniVisible(false);
      MiniBoxVisible = false;
      FEffects.SetActiveTab(tpMain);
      break;
    case wcSubOnly:
      FEffects.SetMainVisible(false);
      FSubPageShown = false;
      FEffects.SetMiniVisible(true);
      MiniBoxVisible = true;
      break;
    case wcBoth:
      FEffects.SetMainVisible(true);
      // A sub page gets the preview inside the main window; otherwise the mini window is shown.
      FInnerSub = FSubPageShown;
      FEffects.SetInnerPreviewVisible(FInnerSub);
      if (!FInnerSub) FEffects.SetMiniVisible(true);
      MiniBoxVisible = true;
      break;
    case wcMinimize:
      FEffects.SetActiveTab(tpMain);
      FEffects.MinimizeMain();
      FEffects.SetMiniVisible(false);
      break;
  }
}

void TWindowStateMachine::ChangeWindowState(TWindowCtrl state, int tab, bool byUser) {
  // Only the first automatic change saves a record: going from main only to both to sub only still
  // returns to main only.
  if (byUser)
    FStack.clear();
  else if (FStack.empty())
    FStack.push_back({FState, FEffects.ActiveTab(), byUser, FInnerSub});
  DoWindowCtrl(state);
  if (tab >= 0 && FState == wcBoth && FEffects.ActiveTab() != tab) FEffects.SetActiveTab(tab);
}

void TWindowStateMachine::BackWindowState() {
  if (FStack.empty() || !EventStateEmpty()) return;
  const TWindowStateRec rec = FStack.back();
  FStack.pop_back();
  // Restored first, because the wcBoth branch derives FInnerSub from it.
  FSubPageShown = rec.InnerSub;
  DoWindowCtrl(rec.AWindowCtrl);
  if (rec.ActiveTab >= 0 && FState == wcBoth && FEffects.ActiveTab() != rec.ActiveTab)
    FEffects.SetActiveTab(rec.ActiveTab);
}

void TWindowStateMachine::PageChanged(int tab) {
  FSubPageShown = tab != tpMain;
  if (!FSubPageShown) MiniBoxVisible = false;
  FEffects.SetInnerPreviewVisible(FSubPageShown && FInnerSub);
}

void TWindowStateMachine::MainWindowChanged(bool minimized) {
  // Ignores reports that agree with FState, and all reports in wcSubOnly, where the main window is
  // hidden.
  if (minimized == (FState == wcMinimize) || FState == wcSubOnly) return;
  FStack.clear();
  if (minimized) {
    // The pages stay as they were; only the previews go with the window.
    FState = wcMinimize;
    FEffects.SetMiniVisible(false);
    MiniBoxVisible = false;
  } else {
    DoWindowCtrl(wcMainOnly);
  }
}
