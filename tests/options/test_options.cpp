/*
 * Runs the settings model against a real INI file in a temporary folder, with a fake credential
 * store in place of the system keyring. Destroying a TOptions saves it, so a test closes one
 * session by ending a block or calling reset(), then opens a second model on the same file and
 * store to see what a restart would see. Values reach readers in two ways: through the live
 * category objects, or through snapshots that a publication replaces as a whole. Credentials take
 * a separate path into the store and leave an empty key in the file. Options(), SetOptions() and
 * AppClosing are process-wide, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "common/scramble.h"
#include "fake_credential_store.h"
#include "options/options.h"
#include "options_test_support.h"

namespace {
// A file that cannot be opened reads as an empty array, just like an empty file, so a successful
// contains() check on the result also proves that the file was written.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE leaves the function it stands in, so this helper has to return void, and a failure
// here does not end the calling test. Opening with WriteOnly truncates, so a loop can reuse one
// path without remains of the previous case. The QFile destructor closes the file, which puts the
// bytes in place before a model is opened on it.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// gtest builds a new fixture for each test, so the folder and the store start empty every time.
// Within one test both outlive the models opened on them, which is what makes a second Open() act
// as a restart.
class OptionsTest : public testing::Test {
 protected:
  QString IniPath() const { return FDir.filePath("Soriva.ini"); }
  // Each call builds an independent model that loads the file as it is now. A model still alive
  // will save its own values over the file when it goes, so close one session before opening the
  // next.
  std::unique_ptr<TOptions> Open() { return std::make_unique<TOptions>(IniPath(), FStore); }
  // The written file: every credential key empty, no secret in it in the clear or scrambled.
  void ExpectNoCredentialInFile(const QStringList& secrets) {
    // The fallback "absent" tells a missing key from an empty one: the key must be in the file and
    // hold nothing.
    TIniFile ini(IniPath());
    // The first entry is spelled as std::pair because the loop deduces the list's element type
    // from it; the bare braces after it convert to that type.
    for (const auto& [section, key] : {std::pair{"LPKyoshinAccess", "Password"}, {"Twitter", "AccessToken"},
                                       {"Twitter", "AccessTokenSecret"}, {"Twitter", "ConsumerKey"},
                                       {"Twitter", "ConsumerSecret"}})
      EXPECT_EQ(ini.ReadString(section, key, "absent").toStdString(), "") << section << "/" << key;
    // The scrambled form is found by encrypting the secret again and searching for those bytes,
    // which relies on Encrypt giving the same output for the same input. Don't pass an empty
    // secret: contains() finds an empty array in any text, so the check would fail.
    const QByteArray text = ReadAll(IniPath());
    for (const QString& secret : secrets)
      EXPECT_FALSE(text.contains(secret.toUtf8()) || text.contains(Encrypt(secret.toUtf8()))) << secret.toStdString();
  }

  // Has to be declared before FAppDir, which takes its path. Members are destroyed in reverse
  // order, so the folder is still there when FAppDir ends.
  QTemporaryDir FDir;
  TScopedAppDir FAppDir{FDir.path()};
  // Shared with every model that Open() makes, so a test can switch Available or WritesFail and
  // look into Entries while a model is using the store.
  std::shared_ptr<TFakeCredentialStore> FStore = std::make_shared<TFakeCredentialStore>();
};

// Headers count as items of a list but have no key in the file. The number found here closes the
// gap between the keys written and the full item count.
int HeaderCount(TOptionsItemList& list) {
  int n = 0;
  for (int i = 0; i < list.Count(); ++i) n += list.Item(i).ItemType() == itHeader ? 1 : 0;
  return n;
}
}  // namespace

TEST(OptionsCatalogue, CategoriesAndItemsAsDeclared) {
  struct Category {
    const char* className;
    const char* section;
    const char* title;
    int items;
  };
  // Compared by position, so the order of the rows matters as well as their content. The item
  // counts include headers. Adding an item to a category changes its row here, the total of 434
  // below, and the same total in the shut-down test.
  const Category expected[] = {
      {"TOptionsNonUI", "NonUI", "", 16},
      {"TOptionsBasic", "Basic", "基本", 22},
      {"TOptionsCtrls", "Ctrls", "", 4},
      {"TOptionsLocation", "UserLocation", "現在地", 11},
      {"TOptionsEEW", "EEW", "EEW", 26},
      {"TOptionsKyoshinAccess", "KyoshinAccess", "モニタ接続", 5},
      {"TOptionsKyoshinBasic", "KyoshinBasic", "モニタ基本", 24},
      {"TOptionsKyoshinAdvanced", "KyoshinAdvanced", "モニタ監視", 21},
      {"TOptionsMonitorPref", "MonitorPref", "モニタ感度", 51},
      {"TOptionsEEWPanel", "EEWPanel", "EEWパネル", 39},
      {"TOptionsShindo", "Shindo", "震度表示", 7},
      {"TOptionsNetAccess", "NetAccess", "ネットワーク", 5},
      {"TOptionsLPKyoshinAccess", "LPKyoshinAccess", "長周期地震", 10},
      {"TOptionsJapanMap", "JapanMap", "地図", 19},
      {"TOptionsMapPos", "MapPosEx", "", 14},
      {"TOptionsTimeSlider", "TimeSlider", "スライダ", 14},
      {"TOptionsEqHistory", "EqHist", "地震履歴", 29},
      {"TOptionsVolCam", "VolCam", "火山カメラ", 14},
      {"TOptionsBBSBrowser", "5chBrowser", "", 12},
      {"TOptionsSupportBBS", "SupportBBS", "", 7},
      {"TOptionsScreenShot", "ScreenShot", "ScreenShot", 13},
      {"TOptionsNotification", "Notification", "", 37},
      {"TOptionsTwitter", "Twitter", "", 34},
  };
  // Has to exist before the model is built, since a declaration that does not parse is logged
  // during construction.
  TLogCapture log;
  TOptions options;
  const auto categories = options.Categories();
  // An ASSERT because the loop below indexes expected[] by category: with one category too many it
  // would read past the end of the array.
  ASSERT_EQ(categories.size(), std::size(expected));
  int total = 0;
  for (size_t i = 0; i < categories.size(); ++i) {
    TOptionsItemList& list = *categories[i];
    EXPECT_EQ(list.ClassName(), QString::fromLatin1(expected[i].className));
    EXPECT_EQ(list.OptionsClassName(), QString::fromUtf8(expected[i].title)) << expected[i].className;
    EXPECT_EQ(list.Count(), expected[i].items) << expected[i].className;
    for (int k = 0; k < list.Count(); ++k) {
      const TOptionsItem& item = list.Item(k);
      EXPECT_TRUE(item.IsValid() && item.HasKnownType()) << expected[i].className << " " << k;
      EXPECT_EQ(item.Section(), QString::fromLatin1(expected[i].section)) << expected[i].className << " " << k;
      if (item.ItemType() != itHeader) {
        EXPECT_TRUE(item.DefaultValue().isValid()) << item.KeyName().toStdString() << " " << item.DefaultValue().typeName();
      }
    }
    total += list.Count();
  }
  // The table items plus the version-check address, the desktop-notice switches and their headers,
  // and the X application's credentials, hourly limit and endpoints.
  EXPECT_EQ(total, 434);
  // Every declaration parses: no error line from building the model.
  for (const TLogRec& rec : log.Take()) ADD_FAILURE() << rec.Message1.toStdString() << ":" << rec.Message2.toStdString();
}

TEST_F(OptionsTest, NoIniFileGivesTheDefaults) {
  auto options = Open();
  EXPECT_EQ(options->KyoshinBasic().SafetyDelay(), 100);
  EXPECT_FLOAT_EQ(options->Location().Point().x(), 139.6928f);
  EXPECT_FLOAT_EQ(options->Location().Point().y(), 35.6896f);
  // Index 10 has its own default of 0.7, while 0, 51 and -1 are all answered with 0.5, so callers
  // may pass a number outside the list.
  EXPECT_FLOAT_EQ(options->MonitorPref().GetSensitivity(10), 0.7f);
  EXPECT_FLOAT_EQ(options->MonitorPref().GetSensitivity(0), 0.5f);
  EXPECT_FLOAT_EQ(options->MonitorPref().GetSensitivity(51), 0.5f);
  EXPECT_FLOAT_EQ(options->MonitorPref().GetSensitivity(-1), 0.5f);
  EXPECT_EQ(options->KyoshinBasic().NRMin(), 8);
  EXPECT_EQ(options->KyoshinAdvanced().MinSpotsInReactedPref(), 3);
  EXPECT_EQ(options->Ctrls().ScaleBlack(), 0xFF303030u);
  // The getter returns the path with the application folder filled in. The file keeps the
  // $(AppDir) form, as the shut-down test checks, so a moved installation still finds its sounds.
  EXPECT_EQ(options->NonUI().StartSoundFile(), FDir.path() + "/Sound/Effects/Beep0.mp3");
  EXPECT_EQ(options->NonUI().LastIndex(), acmap_s);
  EXPECT_EQ(options->Location().AreaName(), QStringLiteral("東京都２３区"));
  EXPECT_EQ(options->ScreenShot().Folder(), FDir.path() + "/ScreenShot");
  EXPECT_EQ(options->Notification().GetList(0), QStringLiteral("警報音\\n現在地の予想震度\\n猶予時間\\n状況情報"));
  EXPECT_FLOAT_EQ(options->Notification().GetThreshold(4), 5.5f);
  EXPECT_TRUE(options->Notification().GetList(6).isEmpty());
  EXPECT_EQ(options->Notification().CountdownFirst(), 30);
  // Level -1 must change nothing: the loop then finds levels 0 to 5 still at their defaults, not
  // at 0.1.
  options->Notification().SetVolume(-1, 0.1f);
  for (int level = 0; level < 6; ++level)
    EXPECT_FLOAT_EQ(options->Notification().GetVolume(level), options->Notification().GetDefaultVolume(level));
  EXPECT_EQ(options->MapPos().MapCount(), 14);
  // With 14 presets the last valid index is 13; the first one past it gives null rather than a
  // record.
  EXPECT_EQ(options->MapPos().GetRecByIndex(14), nullptr);
  const TMapPosRec* standard = options->MapPos().GetRecByIndex(0);
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->Name, QStringLiteral("標準"));
  EXPECT_NEAR(standard->Center.x(), 137.145599365234, 1e-9);
  EXPECT_EQ(standard->ShindoPanelInNormal, mpLeftTopwIndex);
  EXPECT_EQ(standard->EEWPanel, mpLeftTopwIndex);
  EXPECT_FLOAT_EQ(options->MapPos().GetRecByIndex(8)->Zoom, 1.6f);
  // Changing the current value must leave the declared default alone, so the default getter still
  // answers false.
  options->Twitter().SetVolCam24Hours(true);
  EXPECT_FALSE(options->Twitter().DefaultVolCam24Hours());
}

TEST_F(OptionsTest, ShutDownWritesEveryKeyInSectionOrder) {
  // Nothing is changed between opening and closing, so this shows that the destructor writes the
  // full set of keys even for an untouched model.
  Open().reset();
  TIniFile ini(IniPath());
  EXPECT_EQ(ini.Sections(),
            QStringList({"NonUI", "Basic", "Ctrls", "UserLocation", "EEW", "KyoshinAccess", "KyoshinBasic",
                         "KyoshinAdvanced", "MonitorPref", "EEWPanel", "Shindo", "NetAccess", "LPKyoshinAccess",
                         "JapanMap", "MapPosEx", "TimeSlider", "EqHist", "VolCam", "5chBrowser", "SupportBBS",
                         "ScreenShot", "Notification", "Twitter"}));
  // A model without a file supplies the expected keys, so this test follows the catalogue and
  // needs no key list of its own.
  TOptions defaults;
  int keys = 0, headers = 0;
  for (TOptionsItemList* list : defaults.Categories()) {
    headers += HeaderCount(*list);
    QStringList expected;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Item(i).ItemType() != itHeader) expected << list->Item(i).KeyName();
    // The first item names the section for the whole list, which works even when that item is a
    // header, because headers carry the section too.
    EXPECT_EQ(ini.Keys(list->Item(0).Section()), expected);
    keys += int(expected.size());
  }
  EXPECT_EQ(keys + headers, 434);
  const QByteArray text = ReadAll(IniPath());
  // The line breaks on both sides pin the whole line: "IsDebug=0" can match neither the tail of a
  // longer key nor the start of a longer value. Together the lines fix the stored forms: colours
  // as $ and hex digits, fractions with six decimals, booleans as 0 or 1.
  EXPECT_TRUE(text.contains("\nScaleBlack=$FF303030\n"));
  EXPECT_TRUE(text.contains("\nAudioVolume=0.700000\n"));
  EXPECT_TRUE(text.contains("\nStartSoundFile=$(AppDir)/Sound/Effects/Beep0.mp3\n"));
  EXPECT_TRUE(text.contains("\nIsDebug=0\n"));
  EXPECT_TRUE(text.contains("\nMiniWinFactor=45\n"));
}

TEST_F(OptionsTest, ValuesSurviveARestartAndForeignKeysStay) {
  // The key in lower case must be found, and must keep its spelling and place when saved. Map3 has
  // ten fields counting its name, while a complete preset has eleven, so it is dropped without
  // harming its neighbours Map2 and Map4.
  WriteAll(IniPath(),
           "; hand-written\n[Basic]\nMyOwnKey=1\nminiwinfactor=30\n\n[Plugin]\nA=b\n\n[MapPosEx]\n"
           "Map3=東北+139.05+38.44+2+1+3+5+4+3+2\n");
  {
    auto options = Open();
    EXPECT_EQ(options->Basic().MiniWinFactor(), 30);
    EXPECT_EQ(options->MapPos().GetRecByIndex(3), nullptr);  // ten numbers are one short
    EXPECT_NE(options->MapPos().GetRecByIndex(2), nullptr);
    EXPECT_NE(options->MapPos().GetRecByIndex(4), nullptr);
    options->JapanMap().SetKenkyoBlend(0.35f);
    options->NonUI().SetLastIndex(jma_b);
  }
  // Read after the block, when the model's destructor has saved the file.
  const QByteArray text = ReadAll(IniPath());
  EXPECT_TRUE(text.startsWith("; hand-written\n[Basic]\nMyOwnKey=1\nminiwinfactor=30\n"));
  EXPECT_TRUE(text.contains("\n[Plugin]\nA=b\n"));
  EXPECT_LT(text.indexOf("[Basic]"), text.indexOf("[Plugin]"));
  EXPECT_LT(text.indexOf("[Plugin]"), text.indexOf("[MapPosEx]"));
  EXPECT_LT(text.indexOf("[MapPosEx]"), text.indexOf("[NonUI]"));  // new sections follow the old ones
  auto again = Open();
  EXPECT_FLOAT_EQ(again->JapanMap().KenkyoBlend(), 0.35f);
  EXPECT_EQ(again->NonUI().LastIndex(), jma_b);
  EXPECT_EQ(again->Basic().MiniWinFactor(), 30);
}

TEST_F(OptionsTest, SnapshotsAreImmutableAndFollowSetters) {
  auto options = Open();
  // Held across the change on purpose: the setter publishes a new snapshot and must not alter the
  // one a reader already has.
  const TOptionsSnapshot before = options->Snapshot();
  options->KyoshinBasic().SetNoiseReduction(true);
  const TOptionsSnapshot after = options->Snapshot();
  EXPECT_FALSE(before->KyoshinBasic.NoiseReduction());
  EXPECT_TRUE(after->KyoshinBasic.NoiseReduction());
  EXPECT_EQ(after->KyoshinBasic.SafetyDelay(), 100);
  EXPECT_EQ(after->MapPos.GetRecByIndex(1)->Name, QStringLiteral("標準(西日本)"));
}

// Workers read snapshots while the GUI thread changes values (run under ThreadSanitizer too).
TEST_F(OptionsTest, WorkersReadSnapshotsWhileValuesChange) {
  auto options = Open();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::atomic<bool> consistent{true};
  std::thread worker([&] {
    while (!stop) {
      // One snapshot is taken per round and both values are read from it. Calling Snapshot() for
      // each value could straddle a publication and report a mismatch that no single snapshot
      // contains.
      const TOptionsSnapshot s = options->Snapshot();
      // Both values are set together below, before one publication.
      if (s->EEW.PWaveBlend() != s->EEW.SWaveBlend()) consistent = false;
      ++reads;
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Setting an item directly does not publish, unlike a named setter, so both blends can change
    // before readers see either. Calling a named setter between these two lines could expose one
    // new value beside one old one. The items are picked by position, so reordering the EEW list
    // means changing 3 and 7.
    options->EEW().Item(3).SetValue(i);
    options->EEW().Item(7).SetValue(i);
    options->Publish();
    options->KyoshinBasic().SetSpotSize(i % 3);
  }
  while (reads < 10) std::this_thread::yield();
  // Set once at least ten reads are counted; otherwise all 300 changes could be over before the
  // worker had run at all.
  stop = true;
  worker.join();
  EXPECT_TRUE(consistent);
  // The last round has i = 299, and 299 % 3 is 2, so the final setter call must be visible without
  // a further Publish().
  EXPECT_EQ(options->Snapshot()->KyoshinBasic.SpotSize(), 299 % 3);
}

TEST_F(OptionsTest, ProcessWideModelFallsBackToDefaults) {
  EXPECT_EQ(Options().Snapshot()->KyoshinBasic.SafetyDelay(), 100);
  auto options = Open();
  options->KyoshinBasic().SetSpotSize(2);
  SetOptions(options.get());
  EXPECT_EQ(Options().Snapshot()->KyoshinBasic.SpotSize(), 2);
  // The process-wide pointer is only lent and the unique_ptr still owns the model, so it has to be
  // withdrawn before options is destroyed. Afterwards the fallback model answers again with its
  // default of 1.
  SetOptions(nullptr);
  EXPECT_EQ(Options().Snapshot()->KyoshinBasic.SpotSize(), 1);
}

TEST_F(OptionsTest, CredentialsGoToTheKeyringAndTheirKeysStayEmpty) {
  {
    auto options = Open();
    options->Twitter().SetAccessToken("token-123");
    options->Twitter().SetAccessTokenSecret("secret-456");
    // Item 4 of this list is the password; it is set by position here and read back through
    // Password() below.
    options->LPKyoshinAccess().Item(4).SetValue(QStringLiteral("pa55word"));
  }
  const QByteArray text = ReadAll(IniPath());
  EXPECT_TRUE(text.contains("\nAccessToken=\n"));
  EXPECT_TRUE(text.contains("\nAccessTokenSecret=\n"));
  EXPECT_TRUE(text.contains("\nPassword=\n"));
  EXPECT_FALSE(text.contains("token-123") || text.contains("secret-456") || text.contains("pa55word"));
  // The store's entry name is the section and the key joined by a slash. Changing either would
  // leave entries stored under the old name unread.
  EXPECT_EQ(FStore->Find("Twitter/AccessToken"), "token-123");
  EXPECT_EQ(FStore->Find("LPKyoshinAccess/Password"), "pa55word");

  auto again = Open();
  EXPECT_EQ(again->Twitter().AccessToken(), "token-123");
  EXPECT_EQ(again->Twitter().AccessTokenSecret(), "secret-456");
  EXPECT_EQ(again->LPKyoshinAccess().Password(), "pa55word");
}

// Without a keyring a credential works for the session and nothing of it reaches the file.
TEST_F(OptionsTest, WithoutKeyringCredentialsLastTheSessionOnly) {
  // Switched off before Open(), so the model meets the missing keyring while loading as well as
  // while saving.
  FStore->Available = false;
  TLogCapture log;
  {
    auto options = Open();
    options->Twitter().SetAccessToken("token-123");
    options->LPKyoshinAccess().Item(4).SetValue(QStringLiteral("pa55word"));
    options->Publish();
    EXPECT_TRUE(options->Save());
    // A second save must neither drop the session values nor log again: two credentials and three
    // saves, counting the one at destruction, give a single line.
    EXPECT_TRUE(options->Save());
    ExpectNoCredentialInFile({"token-123", "pa55word"});
    EXPECT_EQ(options->Snapshot()->Twitter.AccessToken(), "token-123");
    EXPECT_EQ(options->Snapshot()->LPKyoshinAccess.Password(), "pa55word");
  }
  ExpectNoCredentialInFile({"token-123", "pa55word"});
  const QStringList lines = log.TakeLines().filter("TOptions.Credentials|");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains("session only")) << lines[0].toStdString();

  auto again = Open();
  EXPECT_EQ(again->Twitter().AccessToken(), "");
  EXPECT_EQ(again->LPKyoshinAccess().Password(), "");
}

// A keyring that refuses a write: the value stays for the session, the file gets nothing.
TEST_F(OptionsTest, KeyringFailingOnWriteLeavesNothingInTheFile) {
  WriteAll(IniPath(), "[LPKyoshinAccess]\nPassword=plain-old\n");
  // The store can still be opened here but refuses to keep anything, so the old password has
  // nowhere to go. It must still leave the file and stay readable in this session.
  FStore->WritesFail = true;
  TLogCapture log;
  auto options = Open();
  options->Twitter().SetAccessTokenSecret("secret-456");
  EXPECT_TRUE(options->Save());
  ExpectNoCredentialInFile({"plain-old", "secret-456"});
  EXPECT_EQ(options->LPKyoshinAccess().Password(), "plain-old");
  EXPECT_EQ(options->Snapshot()->Twitter.AccessTokenSecret(), "secret-456");
  EXPECT_EQ(log.CountPlace("TOptions.Credentials"), 1);
  EXPECT_TRUE(FStore->Entries.isEmpty());
}

// The application's consumer key and secret reach the keyring; the INI never holds them, not
// even scrambled when there is no keyring (they then last the session only).
TEST_F(OptionsTest, ConsumerCredentialsNeverReachTheIniFile) {
  for (const bool keyring : {true, false}) {
    // The entries stored in the first round remain in the fake while it is unavailable in the
    // second. The empty secret expected then shows that the model does not get at them, and the
    // last check still finds the key from round one.
    FStore->Available = keyring;
    {
      auto options = Open();
      options->Twitter().SetConsumerKey("ck-abc");
      options->Twitter().SetConsumerSecret("cs-def");
      EXPECT_TRUE(options->Save());
    }
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Twitter", "ConsumerKey", "x"), "") << keyring;
    EXPECT_EQ(ini.ReadString("Twitter", "ConsumerSecret", "x"), "") << keyring;
    const QByteArray text = ReadAll(IniPath());
    EXPECT_FALSE(text.contains("ck-abc") || text.contains("cs-def") || text.contains(Encrypt("cs-def"))) << keyring;
    EXPECT_EQ(Open()->Twitter().ConsumerSecret(), keyring ? "cs-def" : "") << keyring;
  }
  EXPECT_EQ(FStore->Find("Twitter/ConsumerKey"), "ck-abc");
}

// A value that an earlier version left in the file (scrambled, or the password or a consumer key
// typed in the clear) is read, moves into the keyring when there is one, and leaves the file at
// the next save in either case.
TEST_F(OptionsTest, OldFileCredentialsAreReadAndLeaveTheFile) {
  struct Case {
    QByteArray ini;
    const char* sectionKey;
    // A plain function pointer is enough because the lambdas capture nothing. It lets one loop
    // read a different credential for each row.
    QString (*read)(TOptions&);
    QString value;
  };
  const Case cases[] = {
      {"[LPKyoshinAccess]\nPassword=plain-old\n", "LPKyoshinAccess/Password",
       [](TOptions& o) { return o.LPKyoshinAccess().Password(); }, "plain-old"},
      {"[LPKyoshinAccess]\nPassword=" + Encrypt("scrambled-old") + "\n", "LPKyoshinAccess/Password",
       [](TOptions& o) { return o.LPKyoshinAccess().Password(); }, "scrambled-old"},
      {"[Twitter]\nAccessToken=" + Encrypt("old-token") + "\n", "Twitter/AccessToken",
       [](TOptions& o) { return o.Twitter().AccessToken(); }, "old-token"},
      {"[Twitter]\nAccessTokenSecret=" + Encrypt("old-secret") + "\n", "Twitter/AccessTokenSecret",
       [](TOptions& o) { return o.Twitter().AccessTokenSecret(); }, "old-secret"},
      {"[Twitter]\nConsumerKey=ck-typed\n", "Twitter/ConsumerKey",
       [](TOptions& o) { return o.Twitter().ConsumerKey(); }, "ck-typed"},
  };
  TLogCapture log;
  for (const bool keyring : {true, false}) {
    for (const Case& c : cases) {
      FStore->Available = keyring;
      // Without this an entry left by the previous case could supply the value, and the test would
      // no longer prove that it came from the file.
      FStore->Entries.clear();
      WriteAll(IniPath(), c.ini);
      {
        auto options = Open();
        EXPECT_EQ(c.read(*options).toStdString(), c.value.toStdString()) << c.sectionKey << " " << keyring;
        EXPECT_TRUE(options->Save());
        ExpectNoCredentialInFile({c.value});
        EXPECT_EQ(c.read(*options).toStdString(), c.value.toStdString()) << c.sectionKey << " " << keyring;
      }
      // With a keyring the value has moved there and survives the restart. Without one the save
      // has emptied the key and nothing else holds the value, so the next session starts blank.
      const std::string expected = keyring ? c.value.toStdString() : "";
      EXPECT_EQ(FStore->Find(c.sectionKey).toStdString(), expected) << c.sectionKey;
      EXPECT_EQ(c.read(*Open()).toStdString(), expected) << c.sectionKey << " " << keyring;
    }
  }
}

// A kill at any moment of a save leaves either the previous file or the new one, whole.
// The writer runs in a child process (this same program, one test selected) that is killed.
TEST_F(OptionsTest, KillDuringSaveLeavesAValidFile) {
  // Set only in the child process, which then saves in an endless loop and is ended by the kill.
  // In the parent it is empty, and the test goes on below.
  const QString target = qEnvironmentVariable("SORIVA_KILL_WRITER_INI");
  if (!target.isEmpty()) {
    TOptions options(target, FStore);
    for (int i = 0;; ++i) {
      options.NonUI().SetFormLeft(i);
      options.Save();
    }
  }
  // Writes one complete file first, so that even a kill during the child's first save has a whole
  // earlier version to leave behind.
  Open().reset();
  const QStringList before = TIniFile(IniPath()).Sections();
  for (int round = 0; round < 4; ++round) {
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SORIVA_KILL_WRITER_INI", IniPath());
    writer.setProcessEnvironment(env);
    writer.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=OptionsTest.KillDuringSaveLeavesAValidFile"});
    ASSERT_TRUE(writer.waitForStarted());
    // Let it run some saves (the file's time changes), then kill it wherever it is.
    const QDateTime start = QFileInfo(IniPath()).lastModified();
    // waitForFinished(10) serves as a pause, since the child does not end by itself. At most 400
    // pauses of 10 ms, about four seconds, are spent waiting for the first save.
    for (int i = 0; i < 400 && QFileInfo(IniPath()).lastModified() == start; ++i) writer.waitForFinished(10);
    // A random 1 to 39 ms, as the upper bound is exclusive, so that the kill falls at a different
    // point of a save from round to round.
    writer.waitForFinished(QRandomGenerator::global()->bounded(1, 40));
    writer.kill();
    // Waits until the child is really gone; before that it could still be changing the file that
    // is read next.
    writer.waitForFinished();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.Sections(), before) << "round " << round;
    // Twitter is the last section written, so a file cut short would show here first. Its 34 items
    // include four headers, which leaves 30 keys.
    EXPECT_EQ(ini.Keys("Twitter").size(), 30) << "round " << round;
    // The fallback "x" is not a number, so a missing key fails here just as a damaged value does.
    EXPECT_TRUE(ParseIniInteger(ini.ReadString("NonUI", "FormLeft", "x")).has_value());
    if (round == 0) EXPECT_NE(ini.ReadString("NonUI", "FormLeft", "x"), "200");  // the writer did save
  }
}

// Every default lies in the range its item declares, so clamping never changes a default.
TEST(OptionsCatalogue, EveryDefaultLiesInItsDeclaredRange) {
  TOptions options;
  int ranged = 0;
  for (TOptionsItemList* list : options.Categories()) {
    for (int i = 0; i < list->Count(); ++i) {
      const TOptionsItem& item = list->Item(i);
      // For integer and fraction items the first two entries of ArrayList() are the minimum and
      // the maximum. Items with fewer entries declare no range and are skipped.
      if ((item.ItemType() != itInteger && item.ItemType() != itSingle) || item.ArrayList().size() < 2) continue;
      const double min = item.ArrayList()[0].toDouble(), max = item.ArrayList()[1].toDouble();
      const double def = item.DefaultValue().toDouble();
      EXPECT_TRUE(min <= def && def <= max) << list->ClassName().toStdString() << "." << item.KeyName().toStdString()
                                            << " default " << def << " outside " << min << ".." << max;
      ++ranged;
    }
  }
  // Guards against a loop that passes because it checked nothing, for example if the ranges were
  // no longer kept in ArrayList().
  EXPECT_GT(ranged, 100);
}

// The countdown threshold is read back as stored when it is in its range, brought inside otherwise.
TEST_F(OptionsTest, CountdownThresholdIsBoundedOnLoad) {
  // Numbers outside 0 to 120 go to the nearer bound, so 500 becomes 120 and -5 becomes 0. Text
  // that is no number has no nearer bound and gives the default, 30.
  const std::pair<const char*, int> cases[] = {{"45", 45}, {"0", 0}, {"120", 120}, {"500", 120}, {"-5", 0}, {"x", 30}};
  TLogCapture log;
  for (const auto& [stored, expected] : cases) {
    WriteAll(IniPath(), QByteArray("[Notification]\nCountdownFirst=") + stored + "\n");
    auto options = Open();
    EXPECT_EQ(options->Notification().CountdownFirst(), expected) << stored;
    options->Notification().SetCountdownFirst(15);
    // Destroying the model saves the 15, which has to replace the stored text even where that was
    // out of range or unreadable.
    options.reset();
    EXPECT_EQ(Open()->Notification().CountdownFirst(), 15) << stored;
  }
}

// Values that the settings tables leave unbounded but that size memory or select a state.
TEST_F(OptionsTest, HarmfulValuesWithoutATableRangeAreBounded) {
  struct Case {
    const char* stored;
    int listCount;
    float volume;
    int windowState;
  };
  // The count is held to 4..64 and the volume to 0..1, each moving to the nearer bound. The window
  // state is a choice, not an amount, so 99 falls back to 0 instead of the closest valid state.
  // The last row is in range and must come through unchanged.
  const Case cases[] = {
      {"KyoshinListCount=2147483647\nAudioVolume=7\nLastWindowState=99\n", 64, 1.0f, 0},
      {"KyoshinListCount=-3\nAudioVolume=-0.5\nLastWindowState=-1\n", 4, 0.0f, 0},
      {"KyoshinListCount=12\nAudioVolume=0.25\nLastWindowState=3\n", 12, 0.25f, 3},
  };
  TLogCapture log;
  for (const Case& c : cases) {
    WriteAll(IniPath(), QByteArray("[NonUI]\n") + c.stored);
    auto options = Open();
    EXPECT_EQ(options->NonUI().KyoshinListCount(), c.listCount) << c.stored;
    EXPECT_FLOAT_EQ(options->NonUI().AudioVolume(), c.volume) << c.stored;
    EXPECT_EQ(options->NonUI().LastWindowState(), c.windowState) << c.stored;
  }
}

// A map view is a text of numbers; what is no finite number drops the view (users handle a
// missing one), and a view far off the map or zoomed absurdly is brought back into bounds.
TEST_F(OptionsTest, MapPresetsWithAbsurdNumbersAreDroppedOrBounded) {
  // After the name come the centre's x and y and then the zoom. Map0, Map1 and Map5 hold nan or
  // inf in one of these and are dropped. The others are brought into bounds: zoom 1e-30 becomes 1,
  // zoom 1e30 becomes 4, and the centre (1e30, -1e30) becomes (150, 20).
  WriteAll(IniPath(),
           "[MapPosEx]\n"
           "Map0=a+nan+38+1+1+1+5+3+3+2+5\n"
           "Map1=b+137+inf+1+1+1+5+3+3+2+5\n"
           "Map2=c+137+38+1e-30+1+1+5+3+3+2+5\n"
           "Map3=d+137+38+1e30+1+1+5+3+3+2+5\n"
           "Map4=e+1e30+-1e30+2+1+1+5+3+3+2+5\n"
           "Map5=f+137+38+nan+1+1+5+3+3+2+5\n");
  TLogCapture log;
  auto options = Open();
  const TOptionsMapPos& maps = options->MapPos();
  EXPECT_EQ(maps.GetRecByIndex(0), nullptr);
  EXPECT_EQ(maps.GetRecByIndex(1), nullptr);
  EXPECT_EQ(maps.GetRecByIndex(5), nullptr);
  ASSERT_NE(maps.GetRecByIndex(2), nullptr);
  EXPECT_FLOAT_EQ(maps.GetRecByIndex(2)->Zoom, 1.0f);
  ASSERT_NE(maps.GetRecByIndex(3), nullptr);
  EXPECT_FLOAT_EQ(maps.GetRecByIndex(3)->Zoom, 4.0f);
  ASSERT_NE(maps.GetRecByIndex(4), nullptr);
  EXPECT_EQ(maps.GetRecByIndex(4)->Center, QPointF(150, 20));
  EXPECT_FLOAT_EQ(maps.GetRecByIndex(4)->Zoom, 2.0f);
  EXPECT_NE(maps.GetRecByIndex(6), nullptr);  // the defaults of the others stay
  // One line for each of the six stored presets, whether it was dropped or bounded; the untouched
  // defaults add none.
  EXPECT_EQ(log.CountPlace("TOptionMapPos.GetRec"), 6);
}

// The home city pasted from the helper could carry line breaks; they must not become keys.
TEST_F(OptionsTest, ACityWithLineBreaksCannotSwitchOnDebugMode) {
  // The temporary model dies at the end of this statement, and that saves the city to the file
  // before the next line opens it again.
  Open()->Location().SetCity(QStringLiteral("新宿区\n[NonUI]\nIsDebug=1"));
  auto again = Open();
  EXPECT_FALSE(again->NonUI().IsDebug());
  EXPECT_EQ(again->Location().City(), QStringLiteral("新宿区\\n[NonUI]\\nIsDebug=1"));
  // The pattern is anchored at both ends, so it counts the exact key City and no longer name that
  // contains it.
  EXPECT_EQ(TIniFile(IniPath()).Keys("UserLocation").filter(QRegularExpression("^City$")).size(), 1);
}

// The settings are saved while the program closes; a failure then still reaches the error log.
TEST_F(OptionsTest, ASaveFailureAtShutDownReachesTheLogFile) {
  QTemporaryDir logDir;
  {
    // The log has to outlive the model, because the failing save happens in the model's
    // destructor.
    TLog log(logDir.path());
    // Built directly rather than through Open() because it needs a path whose folder does not
    // exist, which makes the save fail.
    auto options = std::make_unique<TOptions>(FDir.filePath("no/such/folder/Soriva.ini"), FStore);
    AppClosing = true;
    options.reset();
  }
  // This flag is global, so leaving it set would make later tests in the same process run as if
  // the program were closing.
  AppClosing = false;
  const QByteArray errors = ReadAll(logDir.filePath("SorivaError.log"));
  EXPECT_TRUE(errors.contains("-TOptions.Save:")) << errors.toStdString();
}
