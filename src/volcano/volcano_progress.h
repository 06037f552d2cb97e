#pragma once
// TVolCamProgress: the page's progress line. It only sets values; it never runs the event loop
// itself. Enabled starts it from 0 and shows it; each Step moves it on and restarts the hide
// timer; when no step came for the hide time, it hides itself and calls the handler once.

#include <QProgressBar>
#include <QTimer>
#include <functional>

class TVolCamProgress : public QProgressBar {
  Q_OBJECT
 public:
  explicit TVolCamProgress(QWidget* parent = nullptr);

  void Start(int max, int hideTimeMs, std::function<void()> onDone = {});
  void Stop();
  void Step();
  bool Running() const { return FRunning; }

 private:
  void Finish();

  QTimer FHideTimer;
  std::function<void()> FOnDone;
  bool FRunning = false;
};
