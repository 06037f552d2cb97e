#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "options/ini_file.h"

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
