#pragma once
// The program as a desktop citizen: the XDG autostart entry that starts it at log-in, and the
// scale of its windows, which must be known before the application object exists.

#include <QString>

// Identifier of the desktop entry and the AppStream component (file names of the installed
// entry, icons and metainfo; the autostart entry has the same name).
inline constexpr const char* DesktopAppId = "soriva";

// $XDG_CONFIG_HOME/autostart/soriva.desktop (~/.config when XDG_CONFIG_HOME is unset).
QString AutostartEntryPath();
// The entry that starts executable at log-in.
QString AutostartEntryText(const QString& executable);
// Writes the entry when on (again when its text differs), removes it when off. False, with one
// error line in the log, when the file cannot be written or removed.
bool SyncAutostartEntry(bool on, const QString& executable);

// Basic.MainWinScale of the INI file at iniPath as a factor (1.0 to 3.0); 1.0 when the file or
// the key is missing.
double MainWinScaleOf(const QString& iniPath);
// Scales every window of the program by factor on top of the desktop's own scale (the one set in
// QT_SCALE_FACTOR). Call before the application object is made.
void ApplyMainWinScale(double factor);
