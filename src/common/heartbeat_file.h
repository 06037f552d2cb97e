#pragma once
// THeartbeatFile: for a soak run, every second the GUI thread writes the heartbeat of every worker
// to a file (written whole each time): a first line "time <monotonic ms>", then one line per
// worker, "<name>\t<running|stopped>\t<ms at work without a wait, -1 while waiting>". A file that
// stops changing means a stuck GUI thread. The runtime makes one when SORIVA_HEARTBEAT_FILE names
// the file.

#include <QString>
#include <QTimer>

class THeartbeatFile {
 public:
  explicit THeartbeatFile(QString path);
  // The text written now.
  static QString Text();

 private:
  void Write();
  const QString FPath;
  QTimer FTimer;
};
