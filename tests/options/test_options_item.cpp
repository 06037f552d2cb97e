/*
 * Feeds TOptionsItem the comma-separated strings that declare a setting and checks what comes out:
 * the parsed fields, the typed value and the text stored in a TIniFile. A value starts as the
 * parsed default, can be replaced through SetValue or ReadIni, and leaves through WriteIni.
 * TLogCapture counts log lines by the place that wrote them, which lets a test tell a silent
 * fallback from a reported one. Tests that involve the application folder hold a TScopedAppDir
 * while they run.
 */
#include <gtest/gtest.h>

#include <limits>

#include "options/ini_file.h"
#include "options/options_item.h"
#include "options_test_support.h"

TEST(OptionsItem, SplitsSevenFieldsStrictly) {
  // The fields are section, key, type, default, caption, hint and array. In the C++ literal \\n is
  // a backslash and an n, not a line break; the item treats that pair as a separator, so the last
  // field reads as "10,50,5" or as a list of three.
  const TOptionsItem item(QStringLiteral(
      "Basic,MiniWinFactor,itInteger,45,ミニ画面縮小率(%),ミニ画面縮小率を10-50％で指定します,10\\n50\\n5"));
  ASSERT_TRUE(item.IsValid());
  EXPECT_EQ(item.Section(), "Basic");
  EXPECT_EQ(item.KeyName(), "MiniWinFactor");
  EXPECT_EQ(item.ItemType(), itInteger);
  EXPECT_EQ(item.DefaultValue(), QVariant(45));
  EXPECT_EQ(item.Value(), QVariant(45));
  EXPECT_EQ(item.Caption(), QStringLiteral("ミニ画面縮小率(%)"));
  EXPECT_EQ(item.Hint(), QStringLiteral("ミニ画面縮小率を10-50％で指定します"));
  EXPECT_EQ(item.ArrayStr(), "10,50,5");
  EXPECT_EQ(item.ArrayList(), QStringList({"10", "50", "5"}));

  // Blanks are part of the fields.
  const TOptionsItem spaced(QStringLiteral("EEW,Caption,itHeader,, P波（初期微動）,,"));
  EXPECT_EQ(spaced.Caption(), QStringLiteral(" P波（初期微動）"));
}

TEST(OptionsItem, ParsesEveryTypeName) {
  struct Case {
    const char* type;
    const char* literal;
    QVariant expected;
  };
  // Rows must follow the order of TItemType and number ItemTypeCount, because the loop casts its
  // index to the type. "$10" is hexadecimal and gives 16, "-1" counts as true, a string list holds
  // an index, and a header has no value, hence the empty QVariant.
  const Case cases[] = {
      {"itString", "text", QVariant(QStringLiteral("text"))},
      {"itFolder", "dir", QVariant(QStringLiteral("dir"))},
      {"itFile", "f.mp3", QVariant(QStringLiteral("f.mp3"))},
      {"itInteger", "$10", QVariant(16)},
      {"itSingle", "0.7", QVariant(0.7f)},
      {"itBoolean", "-1", QVariant(true)},
      {"itStrList", "2", QVariant(2)},
      {"itColor", "$FF303030", QVariant(uint(0xFF303030u))},
      {"itHeader", "", QVariant()},
  };
  for (int i = 0; i < ItemTypeCount; ++i) {
    const Case& c = cases[i];
    const TOptionsItem item(QStringLiteral("S,K,%1,%2,c,h,").arg(c.type, c.literal));
    EXPECT_EQ(item.ItemType(), TItemType(i)) << c.type;
    EXPECT_TRUE(item.HasKnownType()) << c.type;
    EXPECT_EQ(item.DefaultValue(), c.expected) << c.type;
    EXPECT_EQ(ItemTypeName(TItemType(i)), QString::fromLatin1(c.type));
  }
}

TEST(OptionsItem, BadItemStringsAreLoggedAndInert) {
  TLogCapture log;
  // Six fields only: without a comma after the hint there is no seventh field, not even an empty
  // one.
  const TOptionsItem shortItem(QStringLiteral("S,K,itInteger,1,c,h"));
  EXPECT_FALSE(shortItem.IsValid());
  EXPECT_EQ(log.CountPlace("TOptionsItem.Create"), 1);

  const TOptionsItem lowerCase(QStringLiteral("S,K,itinteger,1,c,h,"));  // type names are case-sensitive
  EXPECT_FALSE(lowerCase.HasKnownType());
  EXPECT_FALSE(lowerCase.Value().isValid());

  // The type is known here, so the failure is logged where the default is set, not where the
  // string is split.
  const TOptionsItem badDefault(QStringLiteral("S,K,itInteger,many,c,h,"));
  EXPECT_FALSE(badDefault.DefaultValue().isValid());
  EXPECT_EQ(log.CountPlace("TOptionsItem.SetDefaultValue"), 1);

  // Items that failed to parse must not leave even a bare section header in the file.
  TIniFile ini;
  shortItem.WriteIni(ini);
  lowerCase.WriteIni(ini);
  EXPECT_TRUE(ini.Sections().isEmpty());
}

TEST(OptionsItem, ExpandsAndFoldsAppDir) {
  const TScopedAppDir appDir(QStringLiteral("/home/u/Soriva"));
  // The lower-case placeholder is expanded when the default is parsed, so Value() is a full path
  // before anything is read from a file.
  TOptionsItem item(QStringLiteral("S,Sound,itFile,$(appdir)/Sound/a.mp3,c,h,"));
  EXPECT_EQ(item.Value().toString(), "/home/u/Soriva/Sound/a.mp3");

  TIniFile ini;
  item.WriteIni(ini);
  EXPECT_EQ(ini.ReadString("S", "Sound", QString()), "$(AppDir)/Sound/a.mp3");

  // Folding ignores case and replaces both occurrences, even in the middle of the text.
  item.SetValue(QStringLiteral("/HOME/U/SORIVA/x and /home/u/Soriva/y"));
  EXPECT_EQ(item.IniText(), "$(AppDir)/x and $(AppDir)/y");

  // Reading accepts the %AppDir% form as well as $(AppDir), while writing uses only the latter.
  ini.SetText(QStringLiteral("[S]\nSound=%AppDir%/b.mp3 $(APPDIR)/c.mp3\n"));
  item.ReadIni(ini);
  EXPECT_EQ(item.Value().toString(), "/home/u/Soriva/b.mp3 /home/u/Soriva/c.mp3");
}

// Each type written and read back, with the text it takes in the file.
TEST(OptionsItem, RoundTripsEveryTypeThroughTheIniText) {
  const TScopedAppDir appDir(QStringLiteral("/work/app"));
  struct Case {
    const char* itemString;
    QVariant value;
    const char* iniText;
  };
  // Each value differs from its item's default, so a ReadIni that merely fell back would fail.
  // Singles are stored with six decimals: 139.6928f becomes 139.692795, close enough to read back
  // as the same float.
  const Case cases[] = {
      {"S,K,itInteger,0,c,h,", QVariant(-12), "-12"},
      {"S,K,itSingle,0,c,h,", QVariant(0.7f), "0.700000"},
      {"S,K,itSingle,0,c,h,", QVariant(139.6928f), "139.692795"},
      {"S,K,itBoolean,0,c,h,", QVariant(true), "1"},
      {"S,K,itBoolean,1,c,h,", QVariant(false), "0"},
      {"S,K,itStrList,0,c,h,A\\nB\\nC", QVariant(2), "2"},
      {"S,K,itColor,0,c,h,", QVariant(uint(0xFF303030u)), "$FF303030"},
      {"S,K,itColor,0,c,h,", QVariant(uint(0x20000000u)), "$20000000"},
      {"S,K,itString,,c,h,", QVariant(QStringLiteral("東京都２３区")), "東京都２３区"},
      {"S,K,itFolder,,c,h,", QVariant(QStringLiteral("/work/app/ScreenShot")), "$(AppDir)/ScreenShot"},
      {"S,K,itFile,,c,h,", QVariant(QStringLiteral("/tmp/x.mp3")), "/tmp/x.mp3"},
  };
  for (const Case& c : cases) {
    TOptionsItem item(QString::fromUtf8(c.itemString));
    item.SetValue(c.value);
    TIniFile ini;
    item.WriteIni(ini);
    EXPECT_EQ(ini.Text(), QStringLiteral("[S]\nK=") + QString::fromUtf8(c.iniText) + QLatin1Char('\n')) << c.itemString;
    // A fresh item is used so that the value can come only from the stored text.
    TOptionsItem again(QString::fromUtf8(c.itemString));
    again.ReadIni(ini);
    EXPECT_EQ(again.Value(), c.value) << c.itemString;
  }
}

TEST(OptionsItem, HeadersAreNeverWritten) {
  // The string is well formed and has a section and key, so it is the type alone that keeps it out
  // of the file.
  TOptionsItem header(QStringLiteral("Basic,Caption,itHeader,,自動スタート,,"));
  TIniFile ini;
  header.WriteIni(ini);
  EXPECT_TRUE(ini.Text().isEmpty());
}

// Stored texts that do not fit their item: one log line where asked, never a lost setting.
TEST(OptionsItem, CorruptStoredValuesFallBack) {
  struct Case {
    const char* itemString;
    const char* stored;
    QVariant expected;
    int errorLines;
  };
  // The colour rows store 0xFF303030 as unsigned and as signed decimal, which equals the default;
  // the log count of 0 is what separates them from "blue", which falls back. An unreadable boolean
  // or number keeps the default silently. A list index must lie within its entries: with A and B,
  // 1 is accepted, while 2 and -1 are logged and give the default.
  const Case cases[] = {
      {"S,K,itColor,$FF303030,c,h,", "4281348144", QVariant(uint(0xFF303030u)), 0},  // decimal colour
      {"S,K,itColor,$FF303030,c,h,", "-13619152", QVariant(uint(0xFF303030u)), 0},
      {"S,K,itColor,$FF303030,c,h,", "blue", QVariant(uint(0xFF303030u)), 1},
      {"S,K,itBoolean,0,c,h,", "-1", QVariant(true), 0},
      {"S,K,itBoolean,1,c,h,", "yes", QVariant(true), 0},
      {"S,K,itBoolean,0,c,h,", "yes", QVariant(false), 0},
      {"S,K,itInteger,45,c,h,", "4x", QVariant(45), 0},
      {"S,K,itInteger,45,c,h,", "0x20", QVariant(32), 0},
      {"S,K,itSingle,0.5,c,h,", "half", QVariant(0.5f), 0},
      {"S,K,itStrList,1,c,h,A\\nB", "1", QVariant(1), 0},
      {"S,K,itStrList,1,c,h,A\\nB", "2", QVariant(1), 1},
      {"S,K,itStrList,1,c,h,A\\nB", "-1", QVariant(1), 1},
  };
  TLogCapture log;
  for (const Case& c : cases) {
    TIniFile ini;
    ini.SetText(QStringLiteral("[S]\nK=") + QString::fromLatin1(c.stored) + QLatin1Char('\n'));
    TOptionsItem item(QString::fromUtf8(c.itemString));
    item.ReadIni(ini);
    EXPECT_EQ(item.Value(), c.expected) << c.itemString << " <- " << c.stored;
    EXPECT_EQ(log.CountPlace("TOptionsItem.ReadIni"), c.errorLines) << c.itemString << " <- " << c.stored;
  }
}

TEST(OptionsItem, IntegerEnumerationIsRangeChecked) {
  TLogCapture log;
  TOptionsItem item(QStringLiteral("NonUI,LastIndex,itInteger,0,c,h,"));
  // A count of 25 allows 0 to 24, so 24 is kept and 25 returns to the default 0 with the single
  // log line expected below.
  item.SetEnumCount(25);
  TIniFile ini;
  ini.SetText(QStringLiteral("[NonUI]\nLastIndex=24\n"));
  item.ReadIni(ini);
  EXPECT_EQ(item.Value(), QVariant(24));
  ini.SetText(QStringLiteral("[NonUI]\nLastIndex=25\n"));
  item.ReadIni(ini);
  EXPECT_EQ(item.Value(), QVariant(0));
  EXPECT_EQ(log.CountPlace("TOptionsItem.ReadIni"), 1);
}

// A declared range (min, max of a number item) holds on load and on every setter, not only in
// the page's number boxes. Texts that are no finite number keep the default, as before.
TEST(OptionsItem, NumbersAreClampedToTheDeclaredRange) {
  struct Case {
    const char* itemString;
    const char* stored;
    QVariant expected;
    int errorLines;
  };
  // The first two array entries of a number item are its minimum and maximum, here 10 and 50.
  const char* const factor = "Basic,MiniWinFactor,itInteger,45,c,h,10\\n50\\n5";
  const char* const longitude = "UserLocation,Longitude,itSingle,139.6928,c,h,110\\n150\\n0.01\\n8";
  const char* const sensitivity = "MonitorPref,Pref00,itSingle,0.7,c,h,0.5\\n1.0\\n0.05\\n2";
  // Finite numbers outside the range move to the nearer bound and log one line: 9999 becomes 50,
  // -7 becomes 10. "nan" and the infinities have no nearer bound to use and keep the default
  // without a log line.
  const Case cases[] = {
      {factor, "30", QVariant(30), 0},
      {factor, "9999", QVariant(50), 1},
      {factor, "-7", QVariant(10), 1},
      {factor, "$7FFFFFFF", QVariant(50), 1},
      {longitude, "1e30", QVariant(150.0f), 1},
      {longitude, "-1e30", QVariant(110.0f), 1},
      {longitude, "nan", QVariant(139.6928f), 0},
      {longitude, "inf", QVariant(139.6928f), 0},
      {longitude, "-inf", QVariant(139.6928f), 0},
      {sensitivity, "1e-30", QVariant(0.5f), 1},
      {sensitivity, "0.8", QVariant(0.8f), 0},
      {"S,K,itInteger,45,c,h,", "9999", QVariant(9999), 0},  // no range declared
  };
  TLogCapture log;
  for (const Case& c : cases) {
    TIniFile ini;
    TOptionsItem item(QString::fromUtf8(c.itemString));
    // Section and key come from the item itself because the rows belong to different sections.
    ini.SetText(QStringLiteral("[%1]\n%2=%3\n").arg(item.Section(), item.KeyName(), QString::fromLatin1(c.stored)));
    item.ReadIni(ini);
    EXPECT_EQ(item.Value(), c.expected) << c.itemString << " <- " << c.stored;
    EXPECT_EQ(log.CountPlace("TOptionsItem.ReadIni"), c.errorLines) << c.itemString << " <- " << c.stored;
  }

  TOptionsItem item(QString::fromUtf8(longitude));
  item.SetValue(200.0f);
  EXPECT_EQ(item.Value(), QVariant(150.0f));
  // The value is 150 at this point, so the check below shows that NaN brings back the default and
  // does not leave the previous value in place.
  item.SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(item.Value(), QVariant(139.6928f));
  TOptionsItem whole(QString::fromUtf8(factor));
  // 1e12 does not fit a 32-bit int, so the limit of 50 has to be applied before the number is
  // narrowed.
  whole.SetValue(1e12);  // a number box hands over a double
  EXPECT_EQ(whole.Value(), QVariant(50));
}
