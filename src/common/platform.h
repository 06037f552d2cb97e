#pragma once
// Thin wrappers of desktop services: fonts, waking the display, opening files and addresses,
// version values, stay-on-top, and the start-up files. Failures are logged, never thrown, except
// where noted.

#include <QString>
#include <QStringList>

class QImage;
class QWindow;

// Loads a PNG (or any image Qt recognises) from the embedded resource resName (":/" + resName;
// a full path is taken as it is) into bitmap as ARGB32 premultiplied. An empty resource changes
// nothing; data that does not decode is logged as "LoadPng" and leaves bitmap as it was.
// Throws std::runtime_error when the resource does not exist.
void LoadPng(const QString& resName, QImage& bitmap);

// Appends the installed font families, then removes every name that begins with "@".
void GetFonts(QStringList& list);
// The rule of GetFonts on a given list of families: a name equal (ignoring case) to the name
// appended just before it is skipped; afterwards names beginning with "@" are removed from list.
void AppendFontNames(QStringList& list, const QStringList& families);

// How SendCtrlKey reached the display.
enum class TWakeMethod { XTest, ScreenSaverDBus, None };
// Wakes the display: a synthetic Ctrl press and release through XTest on X11, otherwise the
// freedesktop screen saver's SimulateUserActivity call on the session bus; when neither is
// available, one log line.
TWakeMethod SendCtrlKey();

// Opens an http, https or mailto address, or a local file or folder, with the desktop's handler;
// starts an executable file directly (no arguments). Other address schemes are refused.
// False when nothing was started.
bool RunProgram(const QString& path);

// Version values fixed at build time, by their version-resource key: "FileVersion" and
// "ProductVersion" (the project version), "LegalCopyright" ("GPL-3.0-or-later"), "InternalName"
// and "ProductName" ("Soriva"). Other names give an empty string.
QString GetVersionInfo(const QString& name);
QString GetLegalNotice();
QString GetFileVersion();
QString GetInternalName();

// Keeps window above normal windows (on) or puts it back among them, showing it without
// activating it; remembers the state in IsStayOnTop.
void StayOnTop(QWindow* window, bool on);

// Copies the files of sourceDir into targetDir recursively; a file that already exists in the
// target is never overwritten, missing sub-folders are created. Nothing happens when sourceDir
// does not exist. Returns the number of files copied.
int CopyStartUpFiles(const QString& sourceDir, const QString& targetDir);
// The "StartUp" folder beside the executable (../share/soriva/StartUp when installed) into AppDir.
int CopyStartUpFiles();

// Names the calling thread for debuggers and the system's process views (cut to what the
// system keeps, 15 bytes on Linux).
void SetCurrentThreadName(const QString& name);
