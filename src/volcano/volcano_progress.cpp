/*
 * Shows progress and hides itself when steps stop coming. Start arms the timer, Step restarts it,
 * and Finish runs when it expires; Stop drops the handler uncalled.
 */
#include "volcano/volcano_progress.h"

TVolCamProgress::TVolCamProgress(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setFixedHeight(4);
  setRange(0, 1);
  setValue(0);
  hide();
  FHideTimer.setSingleShot(true);
  connect(&FHideTimer, &QTimer::timeout, this, &TVolCamProgress::Finish);
}

void TVolCamProgress::Start(int max, int hideTimeMs, std::function<void()> onDone) {
  FOnDone = std::move(onDone);
  FRunning = true;
  setRange(0, std::max(max, 1));
  setValue(0);
  FHideTimer.setInterval(std::max(hideTimeMs, 100));
  FHideTimer.start();
  show();
}

void TVolCamProgress::Stop() {
  FRunning = false;
  FOnDone = {};
  FHideTimer.stop();
  hide();
}

void TVolCamProgress::Step() {
  if (!FRunning) return;
  setValue(std::min(value() + 1, maximum()));
  FHideTimer.start();
}

void TVolCamProgress::Finish() {
  // The handler is taken out before Stop clears it and runs last, so it may call Start again.
  auto onDone = std::move(FOnDone);
  Stop();
  if (onDone) onDone();
}
