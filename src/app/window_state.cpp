#include "app/window_state.h"

#include "common/globals.h"

void TWindowStateMachine::DoWindowCtrl(TWindowCtrl state) {
  if (state == state_ && state != wcMinimize) return;
  state_ = state;
  switch (state) {
    case wcMainOnly:
      effects_.SetMainVisible(true);
      subPageShown_ = false;
      effects_.SetMiniVisible(false);
      MiniBoxVisible = false;
      effects_.SetActiveTab(tpMain);
      break;
    case wcSubOnly:
      effects_.SetMainVisible(false);
      subPageShown_ = false;
      effects_.SetMiniVisible(true);
      MiniBoxVisible = true;
      break;
    case wcBoth:
      effects_.SetMainVisible(true);
      innerSub_ = subPageShown_;
      effects_.SetInnerPreviewVisible(innerSub_);
      if (!innerSub_) effects_.SetMiniVisible(true);
      MiniBoxVisible = true;
      break;
    case wcMinimize:
      effects_.SetActiveTab(tpMain);
      effects_.SetMainVisible(false);
      effects_.SetMiniVisible(false);
      break;
  }
}

void TWindowStateMachine::ChangeWindowState(TWindowCtrl state, int tab, bool byUser) {
  if (byUser)
    stack_.clear();
  else if (stack_.empty())
    stack_.push_back({state_, effects_.ActiveTab(), byUser, innerSub_});
  DoWindowCtrl(state);
  if (tab >= 0 && state_ == wcBoth && effects_.ActiveTab() != tab) effects_.SetActiveTab(tab);
}

void TWindowStateMachine::BackWindowState() {
  if (stack_.empty() || !EventStateEmpty()) return;
  const TWindowStateRec rec = stack_.back();
  stack_.pop_back();
  subPageShown_ = rec.InnerSub;
  DoWindowCtrl(rec.AWindowCtrl);
  if (rec.ActiveTab >= 0 && state_ == wcBoth && effects_.ActiveTab() != rec.ActiveTab)
    effects_.SetActiveTab(rec.ActiveTab);
}

void TWindowStateMachine::PageChanged(int tab) {
  subPageShown_ = tab != tpMain;
  if (!subPageShown_) MiniBoxVisible = false;
}
