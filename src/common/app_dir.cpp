/*
 * Scans the arguments twice, falls back to a default path when the scans leave nothing, and
 * creates the folder before returning it.
 */
#include "common/app_dir.h"

#include <QDir>
#include <QStandardPaths>

QString ResolveAppDir(const QStringList& arguments) {
  QString dir;
  for (int i = 0; i + 1 < arguments.size(); ++i)
    if (arguments[i] == QLatin1String("--appdir")) dir = arguments[i + 1];
  // Runs second, so the "=" form overrides the two-word form wherever each stands; within one form
  // the last wins.
  for (const QString& a : arguments)
    if (a.startsWith(QLatin1String("--appdir="))) dir = a.mid(9);
  if (dir.isEmpty()) {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    dir = dataHome + QStringLiteral("/Soriva");
  }
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}
