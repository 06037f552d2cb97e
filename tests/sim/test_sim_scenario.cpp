/*
 * Checks the scenario reader and the code that points the program's ini file at the simulator.
 * Scenarios come from short texts or from the bundled files, and their parsed fields are compared;
 * a faulty text must give no scenario and a message that tells why. For the ini part, the settings
 * of SimHostSettings go through UpdateIniFile into a file that TOptions then reads, which ties the
 * simulator's section and key names to the program's tables. The tests share no state.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "options/options.h"
#include "sim/sim_ini.h"
#include "sim/sim_scenario.h"
#include "../options/fake_credential_store.h"

// Other simulator tests load miyagi by name and count on its times and reports, so a change to the
// scenario may have to be followed there, for instance in the report number expected 55 s after
// the origin.
TEST(SimScenario, BundledMiyagiScenario) {
  QString error;
  const auto s = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/miyagi.scn"), &error);
  ASSERT_TRUE(s) << error.toStdString();
  ASSERT_EQ(s->Quakes.size(), 1u);
  // An epicentre is a point with the longitude in x and the latitude in y, the reverse of the
  // order in the scenario text.
  EXPECT_DOUBLE_EQ(s->Quakes[0].Epicentre.y(), 38.3);
  EXPECT_DOUBLE_EQ(s->Quakes[0].Epicentre.x(), 142.4);
  EXPECT_EQ(s->Quakes[0].Depth, 20);
  EXPECT_FLOAT_EQ(s->Quakes[0].Magnitude, 7.4f);
  EXPECT_EQ(s->Quakes[0].Region, QStringLiteral("宮城県沖"));
  ASSERT_EQ(s->Quakes[0].Reports.size(), 14u);
  // The first reports carry their own epicentre and depth, later ones the earthquake's.
  EXPECT_EQ(s->Quakes[0].Reports[0].Depth, 10);
  EXPECT_DOUBLE_EQ(s->Quakes[0].Reports[0].Epicentre.x(), 142.2);
  EXPECT_FALSE(s->Quakes[0].Reports[0].Warning);
  EXPECT_TRUE(s->Quakes[0].Reports[2].Warning);
  EXPECT_EQ(s->Quakes[0].Reports[5].Depth, 20);
  EXPECT_EQ(s->Quakes[0].Reports[5].Intensity, QStringLiteral("6弱"));
  EXPECT_TRUE(s->Quakes[0].Reports.back().Final);
  // Final belongs to the last report alone. Comparing i + 1 with the size avoids the subtraction
  // size() - 1, which would wrap round for an empty list.
  for (size_t i = 0; i + 1 < s->Quakes[0].Reports.size(); ++i) EXPECT_FALSE(s->Quakes[0].Reports[i].Final);
}

TEST(SimScenario, BundledQuietScenario) {
  QString error;
  const auto s = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/quiet.scn"), &error);
  ASSERT_TRUE(s) << error.toStdString();
  EXPECT_TRUE(s->Quiet());
  // Durations are in seconds, so this is one hour.
  EXPECT_DOUBLE_EQ(s->DurationSec, 3600);
}

// The site's roughness: the real site's by default, each part set by its own statement.
TEST(SimScenario, Roughness) {
  // The single statement "quiet" is a complete scenario, so every roughness value read here is a
  // default.
  const TSimRoughness defaults = ParseSimScenario(QStringLiteral("quiet\n"))->Roughness;
  EXPECT_DOUBLE_EQ(defaults.AbsentPercent, 12);
  EXPECT_DOUBLE_EQ(defaults.OutagePercent, 4);
  EXPECT_EQ(defaults.JitterMs, 300);
  EXPECT_DOUBLE_EQ(defaults.MissingPercent, 0);
  EXPECT_EQ(defaults.ClockOffsetMs, 0);
  const auto s = ParseSimScenario(QStringLiteral("stations: absent 0 outage 1.5\n"
                                                 "publish: missing 2\n"
                                                 "clock: offset -120000 drift 30\n"));
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->Roughness.AbsentPercent, 0);
  EXPECT_DOUBLE_EQ(s->Roughness.OutagePercent, 1.5);
  // The publish statement named only missing, so the jitter keeps its default of 300: a statement
  // changes just the words it contains.
  EXPECT_EQ(s->Roughness.JitterMs, 300);
  EXPECT_DOUBLE_EQ(s->Roughness.MissingPercent, 2);
  // The offset is in milliseconds, here two minutes, and the drift in milliseconds per minute: 30
  // adds up to 300 ms in ten minutes.
  EXPECT_EQ(s->Roughness.ClockOffsetMs, -120000);
  EXPECT_DOUBLE_EQ(s->Roughness.ClockDriftMsPerMin, 30);
  QString error;
  const auto drift = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/drift.scn"), &error);
  ASSERT_TRUE(drift) << error.toStdString();
  EXPECT_TRUE(drift->Quiet());
  EXPECT_EQ(drift->Roughness.ClockOffsetMs, -120000);
  EXPECT_DOUBLE_EQ(drift->Roughness.ClockDriftMsPerMin, -30);
}

TEST(SimScenario, ReportDefaultsAndFlags) {
  // Report 1 gives no magnitude or depth and takes 6.5 and 30 from its earthquake; report 2 brings
  // its own magnitude. Both come at second 5, which is allowed because times may stand still but
  // not go back. The text after # is ignored.
  const auto s = ParseSimScenario(QStringLiteral(
      "quake: lat 35 lon 139 depth 30 mag 6.5 origin 10   # comment\n"
      "report: 1 at 5 int 4\n"
      "report: 2 at 5 mag 6.8 warning cancel training\n"));
  ASSERT_TRUE(s);
  const auto& r = s->Quakes[0].Reports;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FLOAT_EQ(r[0].Magnitude, 6.5f);
  EXPECT_EQ(r[0].Depth, 30);
  EXPECT_FALSE(r[0].Warning);
  EXPECT_FALSE(r[0].Cancel);
  EXPECT_FLOAT_EQ(r[1].Magnitude, 6.8f);
  // The three flags do not exclude each other, unlike forecast and warning, which are refused
  // together.
  EXPECT_TRUE(r[1].Warning && r[1].Cancel && r[1].Training);
  // The hold time is 60 seconds when the quake statement names none.
  EXPECT_EQ(s->Quakes[0].HoldSec, 60);
}

// The early-warning scenarios: what each holds, read from its file.
TEST(SimScenario, BundledWarningScenarios) {
  const struct {
    const char* name;
    std::vector<int> reports;  // per earthquake
    int firstWarning;          // number of the first report with a warning in the first earthquake; 0 none
    // silent is expected of every earthquake in the file and training of every report; lastFinal
    // and lastCancel describe the last report of each earthquake.
    bool silent, lastFinal, lastCancel, training;
  } cases[] = {
      {"tohoku2011", {15}, 4, false, true, false, false},
      {"noto2024", {23}, 4, false, true, false, false},
      {"cancel_stored", {3}, 0, true, false, true, false},
      {"cancel_repeat", {3}, 2, true, false, true, false},
      {"two_quakes", {4, 3}, 2, false, true, false, false},
      {"training", {3}, 1, true, true, false, true},
  };
  for (const auto& c : cases) {
    QString error;
    const auto s = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/%1.scn").arg(c.name), &error);
    ASSERT_TRUE(s) << c.name << ": " << error.toStdString();
    // The sizes have to agree before the loop, which uses one index for both the expected counts
    // and the earthquakes.
    ASSERT_EQ(s->Quakes.size(), c.reports.size()) << c.name;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      const TSimQuake& q = s->Quakes[i];
      EXPECT_EQ(q.Reports.size(), size_t(c.reports[i])) << c.name;
      EXPECT_EQ(q.Silent, c.silent) << c.name;
      EXPECT_EQ(q.Reports.back().Final, c.lastFinal) << c.name;
      EXPECT_EQ(q.Reports.back().Cancel, c.lastCancel) << c.name;
      for (const TSimReport& r : q.Reports) EXPECT_EQ(r.Training, c.training) << c.name;
      EXPECT_LT(q.OriginSec, 30) << c.name << ": the earthquake comes soon after the start";
    }
    // Once set, a number other than zero keeps later warnings from replacing it. Zero is left when
    // no report warns, as in cancel_stored.
    int firstWarning = 0;
    for (const TSimReport& r : s->Quakes[0].Reports)
      if (r.Warning && !firstWarning) firstWarning = r.Number;
    EXPECT_EQ(firstWarning, c.firstWarning) << c.name;
  }
}

TEST(SimScenario, SeveralEarthquakesAndCancellations) {
  // A cancellation may repeat the number of the report before it, as 1 does here; an ordinary
  // report may not. Numbering starts again with each earthquake. The first reports fall into
  // different seconds, 10 + 5 = 15 and 12 + 4 = 16, as the reader demands.
  const auto s = ParseSimScenario(QStringLiteral(
      "quake: lat 35 lon 139 depth 30 mag 6.5 origin 10 silent\n"
      "report: 1 at 5\n"
      "report: 1 at 6 cancel\n"
      "quake: lat 36 lon 140 depth 10 mag 5 origin 12 hold 20\n"
      "report: 1 at 4 int 3\n"));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Quakes.size(), 2u);
  EXPECT_TRUE(s->Quakes[0].Silent);
  // silent and hold belong to the earthquake whose statement names them and do not carry over to
  // the next one.
  EXPECT_FALSE(s->Quakes[1].Silent);
  ASSERT_EQ(s->Quakes[0].Reports.size(), 2u);
  EXPECT_TRUE(s->Quakes[0].Reports[1].Cancel);
  EXPECT_EQ(s->Quakes[0].Reports[1].Number, 1);
  EXPECT_EQ(s->Quakes[1].Reports[0].Intensity, QStringLiteral("3"));
  EXPECT_EQ(s->Quakes[1].HoldSec, 20);
}

// Some cases sit right on a limit: with a repeat period of 60 an origin of 60 is already outside.
// In the last case the first reports come at 0 + 3.5 = 3.5 and 1 + 2.9 = 3.9, both within second
// 3, and are refused although their exact times differ.
TEST(SimScenario, FaultyScenariosNameTheLine) {
  const struct {
    const char* text;
    // Only a part of the message, so the wording around it may change. Where a line is named,
    // lines count from 1.
    const char* fault;
  } cases[] = {
      {"name: x\nbogus: 1\n", "line 2: unknown statement"},
      {"report: 1 at 3\n", "report before quake"},
      {"quake: lat 35 lon 139 depth 10 mag 6\n", "quake needs \"origin\""},
      {"quake: lat 95 lon 139 depth 10 mag 6 origin 0\n", "lat out of range"},
      {"quake: lat 35 lon 139 depth ten mag 6 origin 0\n", "depth is not a number"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0 colour red\n", "unknown word"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 2 at 3\nreport: 2 at 4\n", "line 3: report numbers must grow"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 1 at 5\nreport: 2 at 4\n", "report times must not go back"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 1 at 3 final\nreport: 2 at 4\n", "after the final"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 1 at 3 forecast warning\n", "not both"},
      {"quiet\nquake: lat 35 lon 139 depth 10 mag 6 origin 0\n", "quiet scenario has no quake"},
      {"repeat: 60\nquake: lat 35 lon 139 depth 10 mag 6 origin 60\n", "inside the repeat period"},
      {"stations: absent 120\n", "absent out of range"},
      {"publish: jitter -5\n", "jitter out of range"},
      {"publish: missing lots\n", "missing is not a number"},
      {"clock: offset 1 skew 2\n", "unknown word"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 2 at 3\nreport: 1 at 4 cancel\n", "report numbers must grow"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0 still\n", "unknown word"},
      {"quake: lat 35 lon 139 depth 10 mag 6 origin 0\nreport: 1 at 3.5\n"
       "quake: lat 36 lon 140 depth 10 mag 6 origin 1\nreport: 1 at 2.9\n", "first report in the same second"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(ParseSimScenario(QString::fromUtf8(c.text), &error)) << c.text;
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << c.text << " -> " << error.toStdString();
  }
}

TEST(SimIni, HostSettingsReplaceInPlaceAndAddWhatIsMissing) {
  // The section and one key are in lower case on purpose: they must be found regardless of case
  // and keep their spelling.
  const QString before = QStringLiteral(
      "[Basic]\r\nKyoshinAutoStart=1\r\n\r\n[kyoshinaccess]\r\nbaseurl=http://example.invalid/\r\n"
      "ImageFile=(BaseURL)x.gif\r\n\r\n[NetAccess]\r\nNTPPort=123\r\n");
  // The settings cover each way of writing: BaseURL and NTPPort replace a value in place, EEW and
  // NTPServerURL are new keys in a section already there, and EqHist is a new section.
  const QString after = UpdateIniText(before, {{"KyoshinAccess", "BaseURL", "http://127.0.0.1:8080/"},
                                               {"NetAccess", "NTPServerURL", "127.0.0.1"},
                                               {"NetAccess", "NTPPort", "5123"},
                                               {"KyoshinAccess", "EEW", "(BaseURL)e.json"},
                                               {"EqHist", "HinetURL", "http://127.0.0.1:8080/hinet/"}});
  // A new key goes after the last entry of its section, before the blank line, and a new section
  // goes to the end of the file. Lines that no setting names stay as they were, and the line ends
  // remain CR LF.
  EXPECT_EQ(after, QStringLiteral("[Basic]\r\nKyoshinAutoStart=1\r\n\r\n[kyoshinaccess]\r\n"
                                  "baseurl=http://127.0.0.1:8080/\r\nImageFile=(BaseURL)x.gif\r\nEEW=(BaseURL)e.json\r\n\r\n"
                                  "[NetAccess]\r\nNTPPort=5123\r\nNTPServerURL=127.0.0.1\r\n\r\n"
                                  "[EqHist]\r\nHinetURL=http://127.0.0.1:8080/hinet/\r\n"));
}

TEST(SimIni, EveryHostSettingPointsAtLoopback) {
  for (const TIniSetting& s : SimHostSettings(8080, 5123)) {
    // The NTP port is a bare number and shows no host, so it is compared with the second argument
    // of SimHostSettings. The NTP server is a bare address, and the rest must begin with the HTTP
    // address and the first argument.
    if (s.Key == QLatin1String("NTPPort")) {
      EXPECT_EQ(s.Value, QStringLiteral("5123"));
      continue;
    }
    EXPECT_TRUE(s.Value == QLatin1String("127.0.0.1") || s.Value.startsWith(QLatin1String("http://127.0.0.1:8080/")))
        << s.Section.toStdString() << "." << s.Key.toStdString();
  }
}

// The program, started on the file the simulator wrote, reads every host setting back: each one
// is in the section the program's settings tables put it in.
TEST(SimIni, TheProgramReadsEveryHostSettingBack) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Soriva.ini");
  const auto settings = SimHostSettings(8080, 5123);
  // The directory is new and empty, so UpdateIniFile has to create the file here, not just change
  // one.
  ASSERT_TRUE(UpdateIniFile(path, settings));
  // The fake store keeps the test independent of the credentials on the machine it runs on.
  TOptions options(path, std::make_shared<TFakeCredentialStore>());
  for (const TIniSetting& s : settings) {
    // Section and key are compared exactly here, so a setting written under a slightly different
    // name stays unfound and fails the test, naming the setting.
    const TOptionsItem* found = nullptr;
    for (TOptionsItemList* category : options.Categories())
      for (int i = 0; i < category->Count(); ++i)
        if (category->Item(i).Section() == s.Section && category->Item(i).KeyName() == s.Key) found = &category->Item(i);
    ASSERT_TRUE(found) << "no setting " << s.Section.toStdString() << "." << s.Key.toStdString();
    EXPECT_EQ(found->Value().toString(), s.Value) << s.Section.toStdString() << "." << s.Key.toStdString();
  }
  // One value is also read through its own accessor, the way the program's code would ask for it.
  EXPECT_EQ(options.Basic().VersionCheckURL(), QStringLiteral("http://127.0.0.1:8080/version/"));
}
