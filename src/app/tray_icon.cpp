/*
 * Puts the program into the notification area and delivers desktop notices. Menu choices leave as
 * tags through MenuAction, and activating the icon leaves as ShowRequested. The notice sink shares
 * only the noticeIcon pointer with the icon, and reads it on the GUI thread when a queued notice
 * runs.
 */
#include "app/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/program_image.h"
#include "common/log.h"

namespace {
// The icon that carries desktop notices; GUI thread only.
TTrayIcon* noticeIcon = nullptr;
}  // namespace

TTrayIcon::TTrayIcon(const QString& toolTip, QObject* parent) : QObject(parent) {
  noticeIcon = this;
  // The menu has no parent and setContextMenu takes no ownership, so the destructor deletes it.
  FMenu = new QMenu;
  const auto add = [this](QMenu* menu, const QString& text, int tag) {
    connect(menu->addAction(text), &QAction::triggered, this, [this, tag] { emit MenuAction(tag); });
  };
  add(FMenu, QStringLiteral("メインウィンドウ"), tgMainWindow);
  QMenu* tabs = FMenu->addMenu(QStringLiteral("タブ"));
  const char* pages[] = {"地震情報", "火山カメラ", "基本設定", "詳細設定", "訓練", "サポート"};
  // Page tags are i + 1, giving 1 to 6, which fit between tgMainWindow (0) and tgMiniWindow (7).
  for (int i = 0; i < 6; ++i) add(tabs, QString::fromUtf8(pages[i]), i + 1);
  add(FMenu, QStringLiteral("ミニウィンドウ"), tgMiniWindow);
  FMenu->addSeparator();
  add(FMenu, QStringLiteral("最小化"), tgMinimize);
  FMenu->addSeparator();
  add(FMenu, QStringLiteral("終了"), tgClose);

  FIcon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(ProgramImage(64))), this);
  FIcon->setToolTip(toolTip);
  FIcon->setContextMenu(FMenu);
  connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) emit ShowRequested();
  });
}

TTrayIcon::~TTrayIcon() {
  // A later icon may have registered itself; its pointer must stay.
  if (noticeIcon == this) noticeIcon = nullptr;
  delete FMenu;
}

bool TTrayIcon::Show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!FAbsenceLogged)
      WriteLog(ltInfo, QStringLiteral("TTrayIcon.Show"),
               QStringLiteral("no system tray on this desktop: the main window stays in the task bar"));
    FAbsenceLogged = true;
    return false;
  }
  FIcon->show();
  return true;
}

bool TTrayIcon::Shown() const { return FIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

void TDesktopNotificationSink::Show(const QString& title, const QString& body) {
  // The lambda holds its own copies of the texts, since the caller may have returned before it
  // runs.
  QMetaObject::invokeMethod(
      qApp,
      [title, body] {
        if (noticeIcon && noticeIcon->Shown()) {
          noticeIcon->Icon()->showMessage(title, body, QSystemTrayIcon::Information, 10'000);
          return;
        }
        QDBusMessage notify = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The order and types follow the Notify signature: 0u must be unsigned and means a new
        // notice replaces none; the last value is the timeout in milliseconds.
        notify << QStringLiteral("Soriva") << 0u << QStringLiteral("soriva") << title << body << QStringList()
               << QVariantMap() << 10'000;
        // NoBlock returns without waiting for a reply, so a slow service cannot stall the GUI.
        QDBusConnection::sessionBus().call(notify, QDBus::NoBlock);
      },
      Qt::QueuedConnection);
}
