/*
 * Rewrites the heartbeat file on construction and then at each timer tick, which needs a running
 * event loop in the constructing thread.
 */
#include "common/heartbeat_file.h"

#include <QSaveFile>

#include "common/clock.h"
#include "common/worker.h"

THeartbeatFile::THeartbeatFile(QString path) : FPath(std::move(path)) {
  QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Write(); });
  FTimer.start(1000);
  Write();
}

QString THeartbeatFile::Text() {
  QString text = QStringLiteral("time %1\n").arg(Clock().MonotonicMs());
  for (const TWorkerBeat& b : WorkerBeats())
    text += QStringLiteral("%1\t%2\t%3\n").arg(b.Name, b.Running ? QStringLiteral("running") : QStringLiteral("stopped")).arg(b.BusyMs);
  return text;
}

void THeartbeatFile::Write() {
  // QSaveFile replaces the target only on commit, so a reader does not meet a half-written file.
  QSaveFile file(FPath);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(Text().toUtf8());
  file.commit();
}
