#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "options/ini_file.h"
#include "support/log_capture.h"

namespace {
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

TEST(IniFile, ParsesIntegerForms) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"45", 45},
      {" -1 ", -1},
      {"$FF303030", int32_t(0xFF303030u)},
      {"$ff303030", int32_t(0xFF303030u)},
      {"0x1F", 31},
      {"4281348144", 4281348144LL},  // a colour written as a decimal number
      {"-2147483648", -2147483648LL},
      {"$1FFFFFFFF", std::nullopt},
      {"4294967296", std::nullopt},
      {"yes", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(IniFile, ReadsTypedValuesWithDefaults) {
  TIniFile ini;
  ini.SetText(QStringLiteral("[a]\nTrue=-1\nFalse=0\nWord=yes\nHex=$10\nFloat=0.25\nBad=x\nBig=3000000000\n"));
  EXPECT_TRUE(ini.ReadBool("A", "true", false));
  EXPECT_FALSE(ini.ReadBool("a", "False", true));
  EXPECT_TRUE(ini.ReadBool("a", "Word", true));
  EXPECT_FALSE(ini.ReadBool("a", "Word", false));
  EXPECT_EQ(ini.ReadInteger("a", "Hex", 0), 16);
  EXPECT_EQ(ini.ReadInteger("a", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("a", "Big", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("a", "Float", 0), 0.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("a", "Bad", 1.5), 1.5);
  EXPECT_EQ(ini.ReadString("a", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("missing", "Word", "dflt"), "dflt");
}

TEST(IniFile, KeepsOrderCommentsAndUnknownKeysWhenWriting) {
  TIniFile ini;
  ini.SetText(QStringLiteral("; made by hand\n"
                             "[Basic]\n"
                             "Unknown=keep me\n"
                             "MiniWinFactor=45\n"
                             "\n"
                             "[Other]\n"
                             "X=1\n"));
  ini.WriteString("basic", "miniwinfactor", "30");  // existing key, any case: stays in place and spelling
  ini.WriteString("Basic", "MoveMapByPan", "1");    // new key: end of its section, before the blank line
  ini.WriteString("New", "Key", "v");               // new section: end of file
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.Text(), QStringLiteral("; made by hand\n"
                                       "[Basic]\n"
                                       "Unknown=keep me\n"
                                       "MiniWinFactor=30\n"
                                       "MoveMapByPan=1\n"
                                       "\n"
                                       "[Other]\n"
                                       "X=1\n"
                                       "\n"
                                       "[New]\n"
                                       "Key=v\n"));
  EXPECT_EQ(ini.Sections(), QStringList({"Basic", "Other", "New"}));
  EXPECT_EQ(ini.Keys("basic"), QStringList({"Unknown", "MiniWinFactor", "MoveMapByPan"}));
}

TEST(IniFile, WritingTheSameValueIsNoChange) {
  TIniFile ini;
  ini.SetText(QStringLiteral("[S]\nK=1\n"));
  ini.WriteString("S", "K", "1");
  EXPECT_FALSE(ini.Modified());
}

// Mixed line ends: CRs at a line's end belong to its end, whichever end the file uses, so the
// text written reads back the same (found by fuzzing: "\n\r" became "\n\r\n", then "\r\n\r\n").
TEST(IniFile, TextReadAgainIsTheSame) {
  for (const char* text : {"\n\r", "[S]\nK=1\r\nL=2\n", "[S]\r\nK=1\r\r\n", "K=1\r", "0\r[\nk\r\r"}) {
    SCOPED_TRACE(text);
    TIniFile first;
    first.SetText(QString::fromLatin1(text));
    TIniFile second;
    second.SetText(first.Text());
    EXPECT_EQ(second.Text(), first.Text());
    EXPECT_EQ(second.ReadString("S", "K", "-"), first.ReadString("S", "K", "-"));
  }
}

TEST(IniFile, UnchangedFileIsWrittenBackByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Soriva.ini");
  const QByteArray original = "\xEF\xBB\xBF[UserLocation]\r\nAreaName=\xE6\x9D\xB1\xE4\xBA\xAC\r\n ; note\r\nOdd line\r\n";
  WriteAll(path, original);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("UserLocation", "AreaName", QString()), QStringLiteral("東京"));
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadAll(path), original);
}

TEST(IniFile, MissingFileGivesEmptyImageAndIsCreatedOnSave) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Soriva.ini");
  TIniFile ini(path);
  EXPECT_TRUE(ini.Sections().isEmpty());
  ini.WriteString("S", "K", "v");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadAll(path), QByteArray("[S]\nK=v\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"Soriva.ini"}));  // no temporary left
}

TEST(IniFile, FailedSaveReportsAndLeavesNoFile) {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath("no/such/folder/Soriva.ini"));
  ini.WriteString("S", "K", "v");
  QString error;
  EXPECT_FALSE(ini.UpdateFile(&error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(ini.Modified());
}

// A value is one line: a line break in it is stored as the two characters "\n" (the form the
// voice lists already use), so it can never start a key or a section of its own.
TEST(IniFile, LineBreaksInAValueCannotAddKeysOrSections) {
  struct Case {
    const char* value;
    const char* stored;
  };
  const Case cases[] = {
      {"新宿区\n[NonUI]\nIsDebug=1", "新宿区\\n[NonUI]\\nIsDebug=1"},
      {"a\r\nB=1", "a\\nB=1"},
      {"a\rB=1", "a\\nB=1"},
      {"警報音\\n通知音", "警報音\\n通知音"},  // stored lists keep their form
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Soriva.ini");
    {
      TIniFile ini(path);
      ini.WriteString("UserLocation", "City", QString::fromUtf8(c.value));
      ini.WriteString("NonUI", "IsDebug", "0");
      ASSERT_TRUE(ini.UpdateFile());
    }
    const TIniFile ini(path);
    EXPECT_EQ(ini.Sections(), QStringList({"UserLocation", "NonUI"})) << c.value;
    EXPECT_EQ(ini.Keys("UserLocation"), QStringList({"City"})) << c.value;
    EXPECT_EQ(ini.ReadString("UserLocation", "City", QString()), QString::fromUtf8(c.stored));
    EXPECT_EQ(ini.ReadString("NonUI", "IsDebug", QString()), "0") << c.value;
  }
}

TEST(IniFile, SectionAndKeyNamesThatWouldBreakTheFileAreRefused) {
  TIniFile ini;
  ini.SetText(QStringLiteral("[S]\nK=1\n"));
  EXPECT_FALSE(ini.WriteString("S\n[T]", "K", "v"));
  EXPECT_FALSE(ini.WriteString("S]", "K", "v"));
  EXPECT_FALSE(ini.WriteString("S", "K\nX", "v"));
  EXPECT_FALSE(ini.WriteString("S", "K=X", "v"));
  EXPECT_FALSE(ini.WriteString("S", "", "v"));
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.Text(), QStringLiteral("[S]\nK=1\n"));
  EXPECT_TRUE(ini.WriteString("S", "K", "2"));
}

// A file written by an editor in the Windows Japanese code page is read as such, never with
// replacement characters; the file as it was stays beside it, since the next save writes UTF-8.
TEST(IniFile, ShiftJisFileIsReadAsShiftJisAndKeptAsABackup) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Soriva.ini");
  // "[UserLocation] City=新宿区 AreaName=東京都２３区" in code page 932.
  const QByteArray legacy = "[UserLocation]\r\nCity=\x90V\x8Fh\x8B\xE6\r\nAreaName=\x93\x8C\x8B\x9E\x93s\x82Q\x82R\x8B\xE6\r\n";
  WriteAll(path, legacy);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("UserLocation", "City", QString()), QStringLiteral("新宿区"));
  EXPECT_EQ(ini.ReadString("UserLocation", "AreaName", QString()), QStringLiteral("東京都２３区"));
  EXPECT_EQ(ReadAll(path + ".sjis.bak"), legacy);
  ini.WriteString("UserLocation", "Prefecture", QStringLiteral("東京都"));
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadAll(path), QStringLiteral("[UserLocation]\r\nCity=新宿区\r\nAreaName=東京都２３区\r\nPrefecture=東京都\r\n").toUtf8());
  EXPECT_EQ(ReadAll(path + ".sjis.bak"), legacy);

  // Once the file is UTF-8, reading it makes no new backup.
  QFile::remove(path + ".sjis.bak");
  const TIniFile again(path);
  EXPECT_EQ(again.ReadString("UserLocation", "City", QString()), QStringLiteral("新宿区"));
  EXPECT_FALSE(QFile::exists(path + ".sjis.bak"));
}

TEST(IniFile, BytesThatAreNeitherUtf8NorShiftJisAreKeptAsABackup) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Soriva.ini");
  const QByteArray broken = "[S]\nK=\xFF\xFD\n";
  WriteAll(path, broken);
  TLogCapture log;
  const TIniFile ini(path);
  EXPECT_EQ(ini.Keys("S"), QStringList({"K"}));
  EXPECT_EQ(ReadAll(path + ".sjis.bak"), broken);
  EXPECT_EQ(log.Errors().size(), 1);
}
