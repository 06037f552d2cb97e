#pragma once
// TAniIndicatorCtrl: the busy indicator of the network pages. It shows while an operation runs and
// gives up after 30 s with a message.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

class TAniIndicatorCtrl : public QObject {
  Q_OBJECT
 public:
  static constexpr int TimeoutMs = 30'000;
  // indicator: the animated control (not owned). message: how the time-out is told (a message
  // box when empty).
  TAniIndicatorCtrl(QWidget* indicator, std::function<void(const QString&)> message = {},
                    QObject* parent = nullptr);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // The operation took too long.
  void TimedOut();

 private:
  QPointer<QWidget> FIndicator;
  std::function<void(const QString&)> FMessage;
  QTimer FTimer;
  bool FEnabled = false;
};
