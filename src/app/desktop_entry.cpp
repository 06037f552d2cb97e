/*
 * Covers two jobs around program start. SyncAutostartEntry compares the autostart file with the
 * text it should hold and touches the disk only when they differ, so it can run at every start.
 * MainWinScaleOf and ApplyMainWinScale carry the configured scale into the environment, where Qt
 * reads it.
 */
#include "app/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "common/log.h"
#include "options/ini_file.h"

QString AutostartEntryPath() {
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
  return configHome + QStringLiteral("/autostart/") + QLatin1String(DesktopAppId) + QStringLiteral(".desktop");
}

namespace {
// An Exec argument: quoted, with the characters the desktop entry format reserves escaped.
QString ExecArgument(const QString& path) {
  // Two escape levels are applied in order. A dollar sign first becomes \$ and then \\$; a single
  // backslash ends up as four. Doubling first would leave the backslashes added by the loop
  // undoubled.
  QString quoted;
  for (const QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    quoted += c;
  }
  // The entry's own escape level doubles every backslash once more.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  // A lone percent sign would start a field code in an Exec line.
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}
}  // namespace

QString AutostartEntryText(const QString& executable) {
  // Both values go in with one arg call, which does not scan inserted text again. With chained
  // calls, a "%2" inside the path would be taken for the icon's place.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Soriva\n"
             "Comment=Earthquake monitor for Japan\n"
             "Exec=%1\n"
             "Icon=%2\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(ExecArgument(executable), QLatin1String(DesktopAppId));
}

bool SyncAutostartEntry(bool on, const QString& executable) {
  const QString path = AutostartEntryPath();
  if (!on) {
    // An entry that is already gone counts as success.
    if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
    WriteLog(ltError, QStringLiteral("SyncAutostartEntry"), QStringLiteral("cannot remove ") + path);
    return false;
  }
  const QByteArray text = AutostartEntryText(executable).toUtf8();
  QFile current(path);
  if (current.open(QIODevice::ReadOnly) && current.readAll() == text) return true;
  current.close();
  QDir().mkpath(QFileInfo(path).path());
  // QSaveFile writes to a temporary file and replaces the entry only in commit, so a failed write
  // leaves the old entry whole.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) return true;
  WriteLog(ltError, QStringLiteral("SyncAutostartEntry"), QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  return false;
}

double MainWinScaleOf(const QString& iniPath) {
  if (!QFileInfo::exists(iniPath)) return 1.0;
  const TIniFile ini(iniPath);
  // The INI value is a percentage: 150 gives 1.5, while 50 is raised to 1.0 and 400 lowered to
  // 3.0.
  return std::clamp(ini.ReadInteger(QStringLiteral("Basic"), QStringLiteral("MainWinScale"), 100), 100, 300) / 100.0;
}

void ApplyMainWinScale(double factor) {
  if (factor == 1.0) return;
  bool ok = false;
  double desktop = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  // An unset, unreadable or non-positive desktop scale counts as 1.0. Otherwise the two multiply:
  // 1.25 on the desktop and a factor of 1.5 give 1.875.
  if (!ok || desktop <= 0) desktop = 1.0;
  qputenv("QT_SCALE_FACTOR", QByteArray::number(desktop * factor));
}
