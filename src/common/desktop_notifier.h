#pragma once
// TDesktopNotifier: desktop notifications (the freedesktop notification service, through the tray
// icon) for an early warning, a shaking detected by the reaction analysis and a new history entry.
// Each kind has its own switch, and none is shown while the sound is muted. Any thread may call
// it; the sink shows the notice on the GUI thread.
//
// Callers use the process-wide notifier: if (TDesktopNotifier* n = DesktopNotifier()) n->Warning(...).

#include <QString>
#include <functional>
#include <mutex>

// Where the notices go: the tray icon's message in the program, a recording fake in tests.
class TNotificationSink {
 public:
  virtual ~TNotificationSink() = default;
  virtual void Show(const QString& title, const QString& body) = 0;
};

struct TDesktopNotifySwitches {
  bool Warning = true;
  bool Shaking = true;
  bool History = true;
  bool Muted = false;
};

class TDesktopNotifier {
 public:
  // switches: read at every notice, so a changed setting counts at once.
  TDesktopNotifier(std::function<TDesktopNotifySwitches()> switches, TNotificationSink& sink);

  void Warning(const QString& text);
  void Shaking(const QString& text);
  void NewHistoryEntry(const QString& text);

 private:
  void Notify(bool TDesktopNotifySwitches::*kind, const QString& title, const QString& text);

  std::function<TDesktopNotifySwitches()> FSwitches;
  TNotificationSink& FSink;
  std::mutex FMutex;  // one notice at a time reaches the sink
};

// The process-wide notifier; null while the program has none (tests, start-up, shut-down).
TDesktopNotifier* DesktopNotifier();
void SetDesktopNotifier(TDesktopNotifier* notifier);
