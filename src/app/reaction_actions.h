#pragma once
// TWindowReactionActions: what a reaction episode does to the windows, run on the GUI thread. The
// analysis thread calls it and never waits: each call is queued to this object, which lives on
// the GUI thread, and does nothing once the window it needs is gone.

#include <QObject>
#include <QPointer>
#include <atomic>

#include "common/platform.h"
#include "monitor/kyoshin_analyze.h"

class TMainForm;
class TMainPageForm;

class TWindowReactionActions : public QObject, public TReactionActions {
 public:
  TWindowReactionActions(TMainForm* form, TMainPageForm* page);

  void Wakeup() override;
  void StayOnTop(bool on) override;
  void ShowReaction(QPointF center, bool moveMap, bool restoreWindow) override;
  void MoveToPreset(int index) override;
  void EndReaction(bool moveBack, bool restoreWindow) override;

  // How the last wake-up reached the display (for the debug view and tests).
  TWakeMethod LastWake() const { return FLastWake.load(); }

 private:
  template <class F>
  void OnGuiThread(F&& f) {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
  }

  QPointer<TMainForm> FForm;
  QPointer<TMainPageForm> FPage;
  std::atomic<TWakeMethod> FLastWake{TWakeMethod::None};
};
