#pragma once
// TTrayIcon: the program's icon in the notification area (StatusNotifierItem or XEmbed host), its
// tool tip and its menu. Where the desktop has no tray, it says so once in the log and the main
// window stays in the task bar instead.

#include <QObject>

#include "common/desktop_notifier.h"

class QMenu;
class QSystemTrayIcon;

class TTrayIcon : public QObject {
  Q_OBJECT
 public:
  // Tags of the menu entries: 0 main window, 1-6 the pages, 7 mini window, 8 minimise, 9 quit.
  enum { tgMainWindow = 0, tgMiniWindow = 7, tgMinimize = 8, tgClose = 9 };

  explicit TTrayIcon(const QString& toolTip, QObject* parent = nullptr);
  ~TTrayIcon() override;

  // Shows the icon when the desktop has a tray; false (logged once) when it has none.
  bool Show();
  // A tray exists now and the icon is in it.
  bool Shown() const;
  QSystemTrayIcon* Icon() const { return FIcon; }
  QMenu* Menu() const { return FMenu; }

 signals:
  void MenuAction(int tag);
  // Double click, or the single activation of hosts that send no double click.
  void ShowRequested();

 private:
  QSystemTrayIcon* FIcon = nullptr;
  QMenu* FMenu = nullptr;
  bool FAbsenceLogged = false;
};

// Shows desktop notices from any thread: through the tray icon's message where the icon is in a
// tray, otherwise straight to the freedesktop notification service on the session bus.
class TDesktopNotificationSink : public TNotificationSink {
 public:
  void Show(const QString& title, const QString& body) override;
};
