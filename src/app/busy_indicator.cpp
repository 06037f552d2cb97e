#include "app/busy_indicator.h"

#include <QMessageBox>
#include <QWidget>

TAniIndicatorCtrl::TAniIndicatorCtrl(QWidget* indicator, std::function<void(const QString&)> message,
                                     QObject* parent)
    : QObject(parent), indicator_(indicator), message_(std::move(message)) {
  timer_.setSingleShot(true);
  timer_.setInterval(TimeoutMs);
  connect(&timer_, &QTimer::timeout, this, &TAniIndicatorCtrl::TimedOut);
  if (indicator_) indicator_->hide();
}

void TAniIndicatorCtrl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled)
    timer_.start();
  else
    timer_.stop();
  if (indicator_) {
    indicator_->setEnabled(enabled);
    indicator_->setVisible(enabled);
  }
}

void TAniIndicatorCtrl::TimedOut() {
  if (!enabled_) return;
  SetEnabled(false);
  const QString text = QStringLiteral("接続がタイムアウトしました。");
  if (message_)
    message_(text);
  else
    QMessageBox::information(indicator_ ? indicator_->window() : nullptr, QStringLiteral("Soriva"), text);
}
