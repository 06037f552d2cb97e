#pragma once

#include <QString>
#include <QStringList>

// AppDir: "--appdir DIR" when given, otherwise $XDG_DATA_HOME/Soriva (~/.local/share/Soriva).
// The folder is created when missing; the result is absolute.
QString ResolveAppDir(const QStringList& arguments);
