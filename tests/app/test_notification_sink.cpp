// Without a tray the desktop notice goes to the freedesktop notification service on the session
// bus. Run on a private bus (dbus-run-session, see CMakeLists.txt); skipped where there is none.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>
#include <QVariantMap>

#include "app/tray_icon.h"
#include "support/eventually.h"

namespace {
// Stands in for the desktop's notification service and records each call.
class TFakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  QStringList Calls;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    Calls << QStringList{app, QString::number(replaces), icon, summary, body, QString::number(actions.size()),
                         QString::number(hints.size()), QString::number(timeout)}
                 .join(QLatin1Char('|'));
    return uint(Calls.size());
  }
};
}  // namespace

TEST(DesktopNoticeBus, WithoutATrayTheNoticeGoesToTheNotificationService) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  // The service on a connection of its own, as the desktop's would be.
  QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notices"));
  ASSERT_TRUE(service.isConnected());
  TFakeNotifications fake;
  ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                     QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

  TDesktopNotificationSink sink;
  sink.Show(QStringLiteral("緊急地震速報"), QStringLiteral("宮城県沖 M7.4 最大震度 6強"));
  EXPECT_TRUE(Eventually([&] {
    QCoreApplication::processEvents();
    return !fake.Calls.isEmpty();
  }));
  EXPECT_EQ(fake.Calls, QStringList{QStringLiteral("Soriva|0|soriva|緊急地震速報|宮城県沖 M7.4 最大震度 6強|0|0|10000")});
  service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  QDBusConnection::disconnectFromBus(QStringLiteral("notices"));
}

#include "test_notification_sink.moc"
