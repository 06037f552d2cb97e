/*
 * Tests the autostart entry file and the main window's scale. The autostart tests run with a
 * temporary configuration folder, so the user's own entry is not touched; the scale tests read a
 * temporary ini file or change QT_SCALE_FACTOR. Environment variables belong to the whole process,
 * so the code that changes them puts the old values back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/desktop_entry.h"

namespace {
// Points XDG_CONFIG_HOME at a temporary folder for the test's lifetime.
class AutostartTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  }
  void TearDown() override {
    // Null means the variable was not set; it is then removed again, not left behind as an empty
    // value.
    if (saved.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", saved);
  }
  // Gives empty text when the file cannot be opened, so a content check fails instead of the test
  // stopping.
  QByteArray Read() {
    QFile f(AutostartEntryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir;
  QByteArray saved;
};
}  // namespace

TEST_F(AutostartTest, TheOptionWritesAndRemovesTheEntry) {
  EXPECT_EQ(AutostartEntryPath(), dir.path() + "/autostart/soriva.desktop");
  ASSERT_TRUE(SyncAutostartEntry(true, "/opt/soriva/bin/soriva"));
  const QByteArray text = Read();
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  // The line breaks in the searched text make sure that the key starts its line and that nothing
  // follows the value.
  EXPECT_TRUE(text.contains("\nExec=\"/opt/soriva/bin/soriva\"\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  // The desktop's own checker, where installed.
  const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
  if (!validator.isEmpty()) {
    QProcess check;
    check.start(validator, {AutostartEntryPath()});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData();
  }
  // Again with another program path: the entry follows it.
  ASSERT_TRUE(SyncAutostartEntry(true, "/usr/bin/soriva"));
  EXPECT_TRUE(Read().contains("\nExec=\"/usr/bin/soriva\"\n"));
  ASSERT_TRUE(SyncAutostartEntry(false, "/usr/bin/soriva"));
  EXPECT_FALSE(QFile::exists(AutostartEntryPath()));
  EXPECT_TRUE(SyncAutostartEntry(false, "/usr/bin/soriva")) << "nothing to remove is fine";
}

TEST_F(AutostartTest, AnEntryThatCannotBeWrittenIsAFailure) {
  // A file where the autostart folder should be.
  QFile blocker(dir.path() + "/autostart");
  // A plain file in the folder's place blocks the write even when the tests run as root, which
  // removed permissions would not.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(SyncAutostartEntry(true, "/usr/bin/soriva"));
}

// Two layers of escaping show in the expected values: a backslash, quote or dollar sign gets a
// backslash for the quoted argument, then each backslash is doubled for the string value. One
// backslash thus becomes four. A percent sign is doubled because a single one starts a field code.
TEST(AutostartEntry, ExecQuotesTheProgramPath) {
  struct TCase {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/soriva", R"("/usr/bin/soriva")"},
      {"/home/a b/soriva", R"("/home/a b/soriva")"},
      {"/home/100%/soriva", R"("/home/100%%/soriva")"},
      {"/home/$x/soriva", R"("/home/\\$x/soriva")"},
      {"/home/q\"/soriva", R"("/home/q\\"/soriva")"},
      {"/home/back\\slash/soriva", R"("/home/back\\\\slash/soriva")"},
  };
  for (const TCase& c : cases) {
    const QString text = AutostartEntryText(QString::fromUtf8(c.path));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + QString::fromUtf8(c.exec) + QLatin1Char('\n'))) << c.path << "\n"
                                                                                                        << qPrintable(text);
  }
}

// The value is a percentage held between 100 and 300: 150 gives 1.5, 50 gives 1.0 and 900 gives
// 3.0. A missing or non-numeric value gives 1.0.
TEST(MainWinScale, ReadFromTheIniAndKeptInRange) {
  QTemporaryDir dir;
  const QString ini = dir.path() + "/Soriva.ini";
  EXPECT_EQ(MainWinScaleOf(ini), 1.0) << "no file";
  struct TCase {
    const char* text;
    double scale;
  } cases[] = {
      {"[Basic]\nMiniWinFactor=45\n", 1.0}, {"[Basic]\nMainWinScale=150\n", 1.5}, {"[Basic]\nMainWinScale=50\n", 1.0},
      {"[Basic]\nMainWinScale=900\n", 3.0}, {"[Basic]\nMainWinScale=abc\n", 1.0},
  };
  for (const TCase& c : cases) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text);
    // Closing writes the buffered text out before MainWinScaleOf reads the file by its path.
    f.close();
    EXPECT_EQ(MainWinScaleOf(ini), c.scale) << c.text;
  }
}

TEST(MainWinScale, MultipliesTheDesktopsScale) {
  const QByteArray saved = qgetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCALE_FACTOR");
  ApplyMainWinScale(1.0);
  EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) << "scale 1 leaves the desktop alone";
  ApplyMainWinScale(1.5);
  EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.5");
  // A factor that is already set is multiplied, not replaced: 2 times 1.5 gives 3.
  qputenv("QT_SCALE_FACTOR", "2");
  ApplyMainWinScale(1.5);
  EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "3");
  if (saved.isNull())
    qunsetenv("QT_SCALE_FACTOR");
  else
    qputenv("QT_SCALE_FACTOR", saved);
}
