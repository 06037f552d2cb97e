/*
 * Each call packs its arguments into a lambda that runs later on the GUI thread, where the window
 * pointers are checked again because a window may have closed while the call was queued.
 */
#include "app/reaction_actions.h"

#include "app/main_form.h"
#include "app/window_state.h"
#include "map/main_page_form.h"
#include "map/map_pos_data.h"
#include "monitor/monitor_state.h"

TWindowReactionActions::TWindowReactionActions(TMainForm* form, TMainPageForm* page) : FForm(form), FPage(page) {}

void TWindowReactionActions::Wakeup() {
  OnGuiThread([this] { FLastWake = SendCtrlKey(); });
}

void TWindowReactionActions::StayOnTop(bool on) {
  OnGuiThread([this, on] {
    // The leading :: selects the free function; inside this class the bare name would find the
    // member.
    if (FForm) ::StayOnTop(FForm->windowHandle(), on);
  });
}

void TWindowReactionActions::ShowReaction(QPointF center, bool moveMap, bool restoreWindow) {
  OnGuiThread([this, center, moveMap, restoreWindow] {
    if (moveMap && FPage && FPage->MapPosData()) {
      const int r = FPage->MapPosData()->GetMapPos(center);
      // The map moves only for an index below PresetCount that differs from the current one, so
      // repeated calls for the same preset leave it alone.
      if (r < TMainPageForm::PresetCount && r != MapView.Get().CurrentMapIndex) FPage->MapGotoByIndex(r);
    }
    if (restoreWindow && FForm) FForm->ChangeWindowState(wcMainOnly, tpMain, false);
  });
}

void TWindowReactionActions::MoveToPreset(int index) {
  OnGuiThread([this, index] {
    if (FPage) FPage->MapGotoByIndex(index);
  });
}

void TWindowReactionActions::EndReaction(bool moveBack, bool restoreWindow) {
  OnGuiThread([this, moveBack, restoreWindow] {
    if (moveBack && FPage) FPage->MoveToInit();
    if (restoreWindow && FForm) FForm->BackWindowState();
  });
}
