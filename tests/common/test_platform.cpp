/*
 * Checks the platform helpers against real resources: temporary folders, PNG files on disk, a
 * QWindow, the installed fonts and a shell script that is really started. WriteFile and ReadFile
 * prepare and inspect the folders the helpers work on. Where a failure has to leave a log line, a
 * TLogCapture is created before the call, and Take() hands over what was logged since the previous
 * Take(), so one capture can serve several steps of a test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/globals.h"
#include "common/platform.h"
#include "support/log_capture.h"

namespace {
// Creates the parent folders first, so a nested path such as "Sound/Notify/a.mp3" works in an
// empty folder. A failed open or a short write gives false, which is why callers wrap it in
// ASSERT_TRUE.
bool WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened reads as empty, the same as an empty file, so the tests compare
// against non-empty contents.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(CopyStartUpFiles, CopiesTheTreeWithoutOverwriting) {
  QTemporaryDir source, target;
  // Two of the three source files already exist in the target with other contents. That leaves
  // Sound/Notify/a.mp3 as the one file to copy, hence the count of 1 below.
  ASSERT_TRUE(WriteFile(source.filePath("Soriva.ini"), "new ini"));
  ASSERT_TRUE(WriteFile(source.filePath("Sound/Notify/a.mp3"), "sound a"));
  ASSERT_TRUE(WriteFile(source.filePath("Sound/b.mp3"), "sound b"));
  ASSERT_TRUE(WriteFile(target.filePath("Soriva.ini"), "user's ini"));
  ASSERT_TRUE(WriteFile(target.filePath("Sound/b.mp3"), "user's sound"));

  EXPECT_EQ(CopyStartUpFiles(source.path(), target.path()), 1);
  EXPECT_EQ(ReadFile(target.filePath("Soriva.ini")), "user's ini");
  EXPECT_EQ(ReadFile(target.filePath("Sound/b.mp3")), "user's sound");
  EXPECT_EQ(ReadFile(target.filePath("Sound/Notify/a.mp3")), "sound a") << "sub-folder created";

  EXPECT_EQ(CopyStartUpFiles(source.path(), target.path()), 0) << "a second start copies nothing";
}

TEST(CopyStartUpFiles, AMissingSourceDoesNothing) {
  QTemporaryDir target;
  const QString into = target.filePath("AppDir");
  // The target folder must not be created either: an empty AppDir left behind would look like a
  // finished copy.
  EXPECT_EQ(CopyStartUpFiles(target.filePath("NoStartUp"), into), 0);
  EXPECT_FALSE(QFileInfo::exists(into));
}

TEST(LoadPng, LoadsDecodableDataAndKeepsTheBitmapOtherwise) {
  TLogCapture log;
  QTemporaryDir dir;
  QImage png(3, 2, QImage::Format_ARGB32);
  png.fill(QColor(10, 20, 30));
  // The odd pixel sits in the last column and row of the 3x2 picture, so a mirrored or shifted
  // result would fail the pixel checks.
  png.setPixel(2, 1, qRgba(255, 0, 0, 255));
  ASSERT_TRUE(png.save(dir.filePath("logo.png"), "PNG"));
  // The hex escape ends at the P, which is no hex digit. The data starts like a PNG but cannot be
  // decoded.
  ASSERT_TRUE(WriteFile(dir.filePath("broken.png"), "\x89PNG not really"));
  ASSERT_TRUE(WriteFile(dir.filePath("empty.png"), ""));

  QImage bitmap;
  LoadPng(dir.filePath("logo.png"), bitmap);
  ASSERT_EQ(bitmap.size(), QSize(3, 2));
  // The file was saved from plain ARGB32, so the loader converts. The pixels are opaque, and
  // premultiplying leaves opaque colours exact.
  EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(bitmap.pixel(2, 1), qRgba(255, 0, 0, 255));
  EXPECT_EQ(bitmap.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_TRUE(log.Take().empty());

  LoadPng(dir.filePath("empty.png"), bitmap);
  EXPECT_EQ(bitmap.size(), QSize(3, 2)) << "an empty resource changes nothing";
  EXPECT_TRUE(log.Take().empty());

  LoadPng(dir.filePath("broken.png"), bitmap);
  EXPECT_EQ(bitmap.size(), QSize(3, 2)) << "a broken image leaves the bitmap as it was";
  const auto records = log.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message1, "LoadPng");

  // A name that cannot be found is an exception, unlike empty data (silent) and broken data (one
  // log line).
  EXPECT_THROW(LoadPng("NoSuchResource", bitmap), std::runtime_error);
}

TEST(GetFonts, SkipsRepeatsOfTheLastNameAndVerticalVariants) {
  QStringList list;
  // Repeats are judged against the last name kept, ignoring case. "arial" and "ARIAL" fall to
  // "Arial", both "@" names are dropped, and the final "Arial" stays because "Noto Sans" came
  // between.
  AppendFontNames(list, {"Arial", "arial", "ARIAL", "@MS Gothic", "MS Gothic", "@MS Gothic", "Noto Sans", "Arial"});
  EXPECT_EQ(list, QStringList({"Arial", "MS Gothic", "Noto Sans", "Arial"}));

  QStringList installed;
  GetFonts(installed);
  // The fonts depend on the machine, so this checks the two rules rather than names; an empty list
  // passes.
  for (qsizetype i = 0; i < installed.size(); ++i) {
    EXPECT_FALSE(installed[i].startsWith('@')) << installed[i].toStdString();
    if (i > 0) {
      EXPECT_NE(installed[i].compare(installed[i - 1], Qt::CaseInsensitive), 0);
    }
  }
}

TEST(GetVersionInfo, BuildTimeValues) {
  EXPECT_EQ(GetFileVersion(), SORIVA_VERSION);
  EXPECT_EQ(GetLegalNotice(), "GPL-3.0-or-later");
  EXPECT_EQ(GetInternalName(), "Soriva");
  EXPECT_EQ(GetVersionInfo("LegalCopyright"), GetLegalNotice());
  EXPECT_TRUE(GetVersionInfo("NoSuchKey").isEmpty());
}

TEST(StayOnTop, SetsTheWindowFlagAndTheProcessFlag) {
  QWindow window;
  StayOnTop(&window, true);
  EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
  // The window was never shown by the test, so its visibility comes from StayOnTop itself.
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(IsStayOnTop);
  StayOnTop(&window, false);
  EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(IsStayOnTop);

  TLogCapture log;
  StayOnTop(nullptr, true);
  // The flag was false before this call, so a null window must not turn it on although true was
  // asked for.
  EXPECT_FALSE(IsStayOnTop);
  const auto records = log.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message1, "Win32Unit.StayOnTop");
}

TEST(SendCtrlKey, WithoutAnyWayToWakeTheDisplayWritesOneLine) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  // Without a session bus neither XTest (not X11) nor the screen saver service is reachable.
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus.isEmpty()) GTEST_SKIP() << "a session bus is present";
  TLogCapture log;
  EXPECT_EQ(SendCtrlKey(), TWakeMethod::None);
  const auto records = log.Take();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].LogType, ltError);
  EXPECT_EQ(records[0].Message1, "Win32Unit.SendCtrlKey");
}

TEST(RunProgram, StartsAnExecutable) {
  QTemporaryDir dir;
  const QString marker = dir.filePath("ran");
  const QString script = dir.filePath("helper.sh");
  ASSERT_TRUE(WriteFile(script, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n"));
  // WriteFile leaves a file without execute permission, and the script could not be started
  // without it.
  QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(RunProgram(script));
  // The program runs on its own; give it a generous moment of real time.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A true result from RunProgram says that the program was started, not that it has finished, so
  // the marker file is polled until it appears or the limit passes.
  while (!QFileInfo::exists(marker) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST(RunProgram, RefusesOtherSchemesAndMissingFiles) {
  TLogCapture log;
  for (const char* path : {"javascript:alert(1)", "file:///bin/sh", "smb://host/share", "/no/such/program"}) {
    EXPECT_FALSE(RunProgram(path)) << path;
    const auto records = log.Take();
    ASSERT_EQ(records.size(), 1u) << path;
    EXPECT_EQ(records[0].Message1, "RunProgram");
  }
}
