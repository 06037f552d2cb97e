/*
 * Shows or hides a widget together with a single-shot timer, so that a wait which nobody ends is
 * ended here. SetEnabled is the one switch for flag, timer and widget; TimedOut goes through it
 * before telling the user.
 */
#include "app/busy_indicator.h"

#include <QMessageBox>
#include <QWidget>

TAniIndicatorCtrl::TAniIndicatorCtrl(QWidget* indicator, std::function<void(const QString&)> message,
                                     QObject* parent)
    : QObject(parent), FIndicator(indicator), FMessage(std::move(message)) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(TimeoutMs);
  connect(&FTimer, &QTimer::timeout, this, &TAniIndicatorCtrl::TimedOut);
  if (FIndicator) FIndicator->hide();
}

void TAniIndicatorCtrl::SetEnabled(bool enabled) {
  // A repeated enable does not restart the running time-out.
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  if (enabled)
    FTimer.start();
  else
    FTimer.stop();
  if (FIndicator) {
    FIndicator->setEnabled(enabled);
    FIndicator->setVisible(enabled);
  }
}

void TAniIndicatorCtrl::TimedOut() {
  if (!FEnabled) return;
  // Switched off before the message, because the message box runs its own event loop until it is
  // closed and the indicator would stay visible meanwhile.
  SetEnabled(false);
  const QString text = QStringLiteral("接続がタイムアウトしました。");
  if (FMessage)
    FMessage(text);
  else
    QMessageBox::information(FIndicator ? FIndicator->window() : nullptr, QStringLiteral("Soriva"), text);
}
