/*
 * Serves the rest of the program with desktop features through Qt, XTest, D-Bus and pthreads.
 * Waking the display and opening a path both try their routes in a fixed order and stop at the
 * first that fits. The start-up copy picks a source folder, makes sure the target exists, then
 * walks the tree and adds up what was copied. Shared state is small: AppDir is read as the copy
 * target and IsStayOnTop is written when a window changes level. Failures reach callers as a
 * return value or an error log line, while a missing image resource throws.
 */
#include "common/platform.h"

#include <dlfcn.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QUrl>
#include <QWindow>
#include <stdexcept>

#ifdef SORIVA_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "common/globals.h"
#include "common/log.h"

void LoadPng(const QString& resName, QImage& bitmap) {
  // Qt counts a path that begins with ":" as absolute too, so a full resource path is not prefixed
  // a second time.
  const QString path = QDir::isAbsolutePath(resName) ? resName : QStringLiteral(":/") + resName;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Resource " + resName.toStdString() + " not found");
  const QByteArray data = file.readAll();
  if (data.isEmpty()) return;
  // Decoding goes into a local image, so the caller's bitmap is replaced only once everything has
  // succeeded.
  QImage image;
  if (!image.loadFromData(data)) {
    WriteLog(ltError, QStringLiteral("LoadPng"), resName + QStringLiteral(": the image cannot be decoded"));
    return;
  }
  bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void AppendFontNames(QStringList& list, const QStringList& families) {
  QString last;
  // Tells "nothing appended yet" from an empty last name; without it an empty first family would
  // be taken for a repeat.
  bool appended = false;
  // Only neighbours are compared: "Arial", "arial", "Batang", "Arial" gives "Arial", "Batang",
  // "Arial".
  for (const QString& name : families) {
    if (appended && name.compare(last, Qt::CaseInsensitive) == 0) continue;
    list.append(name);
    last = name;
    appended = true;
  }
  // Runs over the whole list, including names the caller had put there before. Because it comes
  // after the loop, an "@" name still separates its neighbours: "A", "@B", "A" ends as "A", "A".
  list.removeIf([](const QString& name) { return name.startsWith(QLatin1Char('@')); });
}

void GetFonts(QStringList& list) {
  try {
    AppendFontNames(list, QFontDatabase::families());
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("Win32Unit.GetFonts"), QString::fromUtf8(e.what()));
  }
}

namespace {
// XTest through libX11 and libXtst loaded at run time, so that the program neither needs them
// to start nor links X11 on Wayland-only systems.
struct TXTest {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using Flush = int (*)(void*);
  using QueryExtension = int (*)(void*, int*, int*, int*, int*);
  using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

  // These stay null when a library or symbol is missing. PressCtrl calls them unchecked, so Loaded
  // must have returned true first.
  OpenDisplay openDisplay = nullptr;
  CloseDisplay closeDisplay = nullptr;
  KeysymToKeycode keysymToKeycode = nullptr;
  Flush flush = nullptr;
  QueryExtension queryExtension = nullptr;
  FakeKeyEvent fakeKeyEvent = nullptr;

  TXTest() {
    // The handles stay open for the life of the process.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    // Tried only after libX11 has loaded, so the single test of xtst below covers both libraries.
    void* xtst = x11 ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!xtst) return;
    openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    keysymToKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    flush = reinterpret_cast<Flush>(dlsym(x11, "XFlush"));
    queryExtension = reinterpret_cast<QueryExtension>(dlsym(xtst, "XTestQueryExtension"));
    fakeKeyEvent = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
  }
  bool Loaded() const {
    return openDisplay && closeDisplay && keysymToKeycode && flush && queryExtension && fakeKeyEvent;
  }

  // Opens its own connection to the display named by DISPLAY, apart from Qt's, and closes it again
  // before returning. True means that both key events were accepted.
  bool PressCtrl() const {
    constexpr unsigned long XK_Control_L = 0xffe3;
    void* display = openDisplay(nullptr);
    if (!display) return false;
    int event, error, major, minor;
    bool done = false;
    if (queryExtension(display, &event, &error, &major, &minor)) {
      const unsigned char code = keysymToKeycode(display, XK_Control_L);
      // Code 0 means the current keyboard mapping has no key for this keysym, so there is nothing
      // to press.
      if (code != 0) {
        // The third argument is 1 for press and 0 for release; the release is sent only when the
        // press was accepted.
        done = fakeKeyEvent(display, code, 1, 0) && fakeKeyEvent(display, code, 0, 0);
        // Xlib buffers requests; this pushes both events out to the server.
        flush(display);
      }
    }
    closeDisplay(display);
    return done;
  }
};

bool WakeThroughXTest() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  // Loaded at the first call under X11 and kept; a failed load is kept as well and not tried
  // again.
  static const TXTest xtest;
  return xtest.Loaded() && xtest.PressCtrl();
}

bool WakeThroughScreenSaver() {
#ifdef SORIVA_HAVE_DBUS
  // Without a session bus, do not start Qt's D-Bus thread at all.
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // A bus counts as present when its address is set or its socket exists: with
  // XDG_RUNTIME_DIR=/run/user/1000 that is /run/user/1000/bus.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
      (runtimeDir.isEmpty() || !QFileInfo::exists(runtimeDir + QStringLiteral("/bus"))))
    return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"));
  // Holds the calling thread for up to 1000 ms; an error reply or a time-out has another message
  // type and so gives false.
  return bus.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
#else
  return false;
#endif
}
}  // namespace

TWakeMethod SendCtrlKey() {
  try {
    if (WakeThroughXTest()) return TWakeMethod::XTest;
    if (WakeThroughScreenSaver()) return TWakeMethod::ScreenSaverDBus;
    WriteLog(ltError, QStringLiteral("Win32Unit.SendCtrlKey"),
             QStringLiteral("neither XTest nor the screen saver service can wake the display"));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("Win32Unit.SendCtrlKey"), QString::fromUtf8(e.what()));
  }
  return TWakeMethod::None;
}

bool RunProgram(const QString& path) {
  try {
    const QUrl url(path, QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, not an address.
    if (url.isValid() && url.scheme().size() > 1) {
      const QString scheme = url.scheme().toLower();
      if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return QDesktopServices::openUrl(url);
      WriteLog(ltError, QStringLiteral("RunProgram"), QStringLiteral("address refused: ") + path);
      return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
      WriteLog(ltError, QStringLiteral("RunProgram"), QStringLiteral("not found: ") + path);
      return false;
    }
    // Folders usually carry the execute permission too, so isFile keeps them out of startDetached
    // and lets them open in the file manager.
    if (info.isFile() && info.isExecutable()) return QProcess::startDetached(info.absoluteFilePath(), {});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("RunProgram"), QString::fromUtf8(e.what()));
    return false;
  }
}

QString GetVersionInfo(const QString& name) {
  if (name == QLatin1String("FileVersion") || name == QLatin1String("ProductVersion"))
    return QStringLiteral(SORIVA_VERSION);
  if (name == QLatin1String("LegalCopyright")) return QStringLiteral("GPL-3.0-or-later");
  if (name == QLatin1String("InternalName") || name == QLatin1String("ProductName")) return QStringLiteral("Soriva");
  return QString();
}

QString GetLegalNotice() { return GetVersionInfo(QStringLiteral("LegalCopyright")); }
QString GetFileVersion() { return GetVersionInfo(QStringLiteral("FileVersion")); }
QString GetInternalName() { return GetVersionInfo(QStringLiteral("InternalName")); }

void StayOnTop(QWindow* window, bool on) {
  if (!window) {
    WriteLog(ltError, QStringLiteral("Win32Unit.StayOnTop"), QStringLiteral("no window"));
    return;
  }
  window->setFlag(Qt::WindowStaysOnTopHint, on);
  // Shown, but neither activated nor moved; a minimised window stays minimised.
  window->setVisible(true);
  // Reached only with a real window; a null one leaves the remembered state as it was.
  IsStayOnTop = on;
}

namespace {
// Expects target to exist already. An entry that fails is logged and skipped, so the others are
// still copied.
int CopyFolder(const QDir& source, const QDir& target) {
  int copied = 0;
  const auto entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString to = target.filePath(entry.fileName());
    if (entry.isDir()) {
      // A linked folder could lead back into the tree; the start-up folder has none.
      if (entry.isSymLink()) continue;
      // An existing folder is merged into. If its name is taken by a file, mkdir fails and the
      // whole subtree is left out.
      if (!QFileInfo(to).isDir() && !target.mkdir(entry.fileName())) {
        WriteLog(ltError, QStringLiteral("CopyStartUpFiles"), QStringLiteral("cannot create ") + to);
        continue;
      }
      copied += CopyFolder(QDir(entry.filePath()), QDir(to));
    } else if (!QFileInfo::exists(to)) {
      if (QFile::copy(entry.filePath(), to))
        ++copied;
      else
        WriteLog(ltError, QStringLiteral("CopyStartUpFiles"), QStringLiteral("cannot copy ") + entry.filePath());
    }
  }
  return copied;
}
}  // namespace

int CopyStartUpFiles(const QString& sourceDir, const QString& targetDir) {
  const QDir source(sourceDir);
  if (!source.exists()) return 0;
  // Creates missing parents as well, and also succeeds when the folder is already there.
  if (!QDir().mkpath(targetDir)) {
    WriteLog(ltError, QStringLiteral("CopyStartUpFiles"), QStringLiteral("cannot create ") + targetDir);
    return 0;
  }
  return CopyFolder(source, QDir(targetDir));
}

int CopyStartUpFiles() {
  // Beside the program in a build tree; under share/soriva when installed.
  const QString programDir = QCoreApplication::applicationDirPath();
  QString source = programDir + QStringLiteral("/StartUp");
  // For a program in /usr/bin this is /usr/share/soriva/StartUp. If that is missing too, the call
  // below copies nothing and returns 0.
  if (!QFileInfo::exists(source)) source = programDir + QStringLiteral("/../share/soriva/StartUp");
  return CopyStartUpFiles(source, AppDir);
}

void SetCurrentThreadName(const QString& name) {
  QByteArray bytes = name.toUtf8();
  // Linux takes 16 bytes including the closing zero and rejects a longer name outright, so
  // "TAudioPlayerThread" is set as "TAudioPlayerThr".
  bytes.truncate(15);
  pthread_setname_np(pthread_self(), bytes.constData());
}
