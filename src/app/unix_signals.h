#pragma once

#include <QObject>
#include <QSocketNotifier>

// Turns SIGTERM and SIGINT into a queued Qt signal, so the program closes the usual way.
class TUnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit TUnixSignals(QObject* parent = nullptr);
  ~TUnixSignals() override;

 signals:
  void TerminationRequested();

 private:
  void Read();
  QSocketNotifier* FNotifier = nullptr;
};
