// The whole program (runtime and windows, in this process) against the simulator playing the
// 2011 Tohoku warning: the early warning starts with the main page's first show (Basic.EEWAutoStart),
// the feed asks the simulated site every second, each report is dumped once to EEW.log, the
// warning is announced from report 4 on (the voice's sound files reach a stand-in player), and
// the warning mode ends after the final report by EEW.AfterLastReport, and the user's hook actions
// run for each report. Takes about two minutes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>
#include <thread>

#include "app/main_form.h"
#include "app/program.h"
#include "app/quick_settings_popup.h"
#include "capture/gif_analyze.h"
#include "common/clock.h"
#include "common/globals.h"
#include "common/platform.h"
#include "hooks/hook_action.h"
#include "monitor/monitor_state.h"
#include "options/fake_credential_store.h"
#include "sim/sim_http_server.h"
#include "sim/sim_ini.h"
#include "sim/sim_levels.h"
#include "sim/sim_relay.h"
#include "sim/sim_site.h"
#include "sound/sound_test_support.h"

using namespace std::chrono_literals;

namespace {
// EEW.log as blocks of "Name" -> value.
std::vector<std::map<QString, QString>> EEWLogBlocks(const QString& path) {
  QFile file(path);
  std::vector<std::map<QString, QString>> blocks;
  if (!file.open(QIODevice::ReadOnly)) return blocks;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
    if (line == QLatin1String("-------------")) {
      blocks.emplace_back();
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (!blocks.empty() && eq > 0) blocks.back()[line.left(eq)] = line.mid(eq + 1);
  }
  return blocks;
}

// The simulator playing the 2011 warning from 25 s ago: the origin 5 s after the start, report 1
// 27 s after the origin.
struct TSim2011 {
  TDateTime Start, Origin;
  std::shared_ptr<const TSimLevels> Levels;
  std::unique_ptr<TSimSite> Site;
  std::unique_ptr<TSimHttpServer> Server;
  // False when it cannot start.
  bool Begin() {
    Start = Clock().NowJst().TruncSecond() - 25s;
    Origin = Start + 5s;
    Levels = LoadSimLevels(QStringLiteral("tohoku2011"), Start);
    if (!Levels) return false;
    Site = std::make_unique<TSimSite>(Levels, 1500);
    Server = std::make_unique<TSimHttpServer>(*Site);
    return Server->Listen(0);
  }
};

// What a run of the whole program through the 2011 warning left.
struct TWarningRun {
  std::vector<std::map<QString, QString>> Blocks;  // EEW.log
  QStringList Played;
  TDateTime ModeOn, ModeOff;
  int MapIndexInWarning = -1, MapIndexAfter = -1;
  bool EEWOn = false;
  QStringList Gifs;               // in ScreenShot
  bool CaptureFoldersLeft = true;  // a series' folder still in ScreenShot
  QByteArray FirstGif;
  int JpegShots = 0;  // screenshots saved by the button
  QStringList HookReports, HookWarnings;  // lines the hook actions appended
};

// Runs the program (runtime and windows in this process) with its hosts at the simulator and the
// extra settings, until the warning mode has ended or 200 s; poll runs every 20 ms meanwhile.
TWarningRun RunThe2011Warning(uint16_t port, std::vector<TIniSetting> extra, const std::function<void()>& poll = {}) {
  TWarningRun run;
  QTemporaryDir dir;
  AppDir = dir.path();
  AppClosing = false;
  EventState = 0;
  KyoshinOffsetMs = DefaultKyoshinOffsetMs;
  EXPECT_GT(CopyStartUpFiles(QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp"), AppDir), 0);
  std::vector<TIniSetting> ini = SimHostSettings(port, port);
  // The shortest spans the settings allow; home in Tokyo (the default).
  ini.push_back({"EEW", "AfterLastReport", "10"});
  ini.push_back({"EEW", "AfterSWaveReached", "10"});
  ini.push_back({"EEW", "Wakeup", "0"});
  // The warning's record: JPEG captures turned into a GIF.
  ini.push_back({"ScreenShot", "CaptureType", "1"});
  ini.push_back({"ScreenShot", "MakeAnimatedGif", "1"});
  ini.insert(ini.end(), extra.begin(), extra.end());
  EXPECT_TRUE(UpdateIniFile(QDir(AppDir).filePath("Soriva.ini"), ini));
  // Hooks: one action appends a line for every accepted report, another one for the warning.
  const QString reportsFile = QDir(AppDir).filePath("hook-reports.txt");
  const QString warningFile = QDir(AppDir).filePath("hook-warning.txt");
  auto appendLine = [](const QString& name, const QString& file, std::initializer_list<THookKind> kinds) {
    THookAction a;
    a.Name = name;
    a.Path = QStringLiteral("/bin/sh");
    a.Arguments = QStringList{
        "-c", QStringLiteral("echo \"$SORIVA_EVENT $SORIVA_REPORT_NO $SORIVA_IS_WARNING $SORIVA_MAGNITUDE\" >> '%1'")
                  .arg(file)};
    for (THookKind k : kinds) a.SetWants(k, true);
    return a;
  };
  EXPECT_TRUE(SaveHookActions(HookFilePath(),
                              {appendLine("reports", reportsFile, {hkEEWFirst, hkEEWUpdate, hkEEWFinal, hkEEWCancelled}),
                               appendLine("warning", warningFile, {hkEEWWarning})}));

  auto player = std::make_unique<TFakePlayer>();
  TFakePlayer* sound = player.get();
  TRuntimePlatform platform;
  platform.Player = std::move(player);
  platform.Credentials = std::make_shared<TFakeCredentialStore>();
  {
    TProgram program(std::chrono::steady_clock::now(), std::move(platform));
    program.MainForm().show();  // the first show switches the early warning on
    QEventLoop loop;
    QTimer timer;
    // Each sound ends 20 ms after it started; the warning's own state is followed.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (poll) poll();
      if (sound->State() == TMediaPlayer::psPlaying) sound->Finish();
      const bool on = EventStateHas(esEEW);
      if (on && run.ModeOn.IsZero()) run.ModeOn = Clock().NowJst();
      if (on) run.MapIndexInWarning = MapView.Get().CurrentMapIndex;
      if (!on && !run.ModeOn.IsZero() && run.ModeOff.IsZero()) {
        run.ModeOff = Clock().NowJst();
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);  // the end actions and the map's return
      }
    });
    timer.start(20);
    QTimer::singleShot(200s, &loop, &QEventLoop::quit);
    loop.exec();
    run.MapIndexAfter = MapView.Get().CurrentMapIndex;
    run.EEWOn = program.Runtime().EEWOn();
    run.Played = sound->Loads();
    // The GIF is built after the series' first tick past the warning.
    const QDir shots(QDir(AppDir).filePath("ScreenShot"));
    const auto waitEnd = std::chrono::steady_clock::now() + 60s;
    while (shots.entryList({"*.gif"}, QDir::Files).isEmpty() && std::chrono::steady_clock::now() < waitEnd) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(20ms);
    }
    // The screenshot button saves the frame in the capture type's format.
    auto* popup = program.MainForm().findChild<TQuickSettingsPopup*>();
    auto* shotButton = popup ? popup->findChild<QToolButton*>("SpeedButton4") : nullptr;
    EXPECT_TRUE(shotButton);
    if (shotButton) shotButton->click();
  }
  AppClosing = false;
  // Read after the program has ended: its GIF builder is joined and the screenshot written.
  const QDir shots(QDir(AppDir).filePath("ScreenShot"));
  run.Gifs = shots.entryList({"*.gif"}, QDir::Files);
  run.CaptureFoldersLeft = !shots.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
  if (!run.Gifs.isEmpty()) {
    QFile gif(shots.filePath(run.Gifs[0]));
    if (gif.open(QIODevice::ReadOnly)) run.FirstGif = gif.readAll();
  }
  run.JpegShots = int(QDir(AppDir).entryList({"ScreenShot*.jpg"}, QDir::Files).size());
  run.Blocks = EEWLogBlocks(QDir(AppDir).filePath("EEW.log"));
  auto fileLines = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
  };
  run.HookReports = fileLines(reportsFile);
  run.HookWarnings = fileLines(warningFile);
  return run;
}

const float Magnitudes2011[] = {4.3f, 5.9f, 6.8f, 7.2f, 6.3f, 6.6f, 6.6f, 7.2f, 7.6f, 7.7f, 7.7f, 7.9f, 8.0f, 8.1f, 8.1f};

// The magnitudes spoken from the warning's first sound on; empty when there was none.
std::vector<int> SpokenMagnitudes(const QStringList& played) {
  const qsizetype firstEEW = played.indexOf(QRegularExpression(".*/Sound/(Infos|Effects/Beep\\.mp3).*"));
  std::vector<int> spoken;
  if (firstEEW < 0) return spoken;
  EXPECT_TRUE(played[firstEEW].contains("NHK") || played[firstEEW].contains("Intro")) << played[firstEEW].toStdString();
  for (qsizetype i = firstEEW; i + 1 < played.size(); ++i)
    if (played[i].endsWith("Infos/Magnitude.mp3") && played[i + 1].contains("DecimalNumbers/"))
      spoken.push_back(played[i + 1].section('/', -1).section('.', 0, 0).toInt());
  return spoken;
}

// Each spoken magnitude belongs to a warning report after the one before: no report twice, none
// out of order; the first is report 4's.
void ExpectOneAnnouncementPerReportInOrder(const std::vector<int>& spoken) {
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.front(), 72) << "report 4";
  size_t next = 3;  // the reports from 4 on, each spoken at most once and in order
  for (int m : spoken) {
    while (next < 15 && int(std::lround(Magnitudes2011[next] * 10)) != m) ++next;
    EXPECT_LT(next, 15u) << "spoken out of order: " << m;
    ++next;
  }
}
}  // namespace

TEST(EndToEnd, The2011WarningThroughTheWholeProgram) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole program plays sound through GStreamer's uninstrumented threads";
#endif
  TSim2011 sim;
  ASSERT_TRUE(sim.Begin());
  const TDateTime origin = sim.Origin;
  const TWarningRun run = RunThe2011Warning(sim.Server->Port(), {});
  EXPECT_TRUE(run.EEWOn) << "switched on by the auto-start setting";
  const auto& blocks = run.Blocks;
  const auto& magnitudes = Magnitudes2011;
  const TDateTime modeOn = run.ModeOn, modeOff = run.ModeOff;
  const int mapIndexInWarning = run.MapIndexInWarning, mapIndexAfter = run.MapIndexAfter;

  // One looping GIF of the warning, about one frame a second, the captures gone.
  ASSERT_EQ(run.Gifs.size(), 1) << run.Gifs.join(' ').toStdString();
  EXPECT_FALSE(run.CaptureFoldersLeft);
  TGifAnalyze gif;
  gif.LoadBytes(run.FirstGif);
  ASSERT_TRUE(gif.Complete());
  int frames = 0, lastDelay = 0;
  bool loops = false;
  for (const TItemRec& item : gif.Items()) {
    if (const auto* c = std::get_if<TGraphicControlExtension>(&item.Block)) ++frames, lastDelay = c->DelayTime;
    if (const auto* a = std::get_if<TApplicationExtension>(&item.Block))
      loops = QByteArray(a->ApplicationIdentifier.data(), 8) == "NETSCAPE" && a->Blocks.at(0) == QByteArray::fromHex("010000");
  }
  EXPECT_TRUE(loops);
  EXPECT_GE(frames, 100) << "the warning lasts about two minutes";
  EXPECT_LE(frames, 160);
  EXPECT_EQ(lastDelay, 200);
  EXPECT_EQ(run.JpegShots, 1);

  ASSERT_EQ(blocks.size(), 15u) << "every report once";
  for (int i = 0; i < 15; ++i) {
    auto b = blocks[size_t(i)];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(b["ReportNo"], QString::number(i + 1));
    EXPECT_EQ(b["Magunitude"], QString::asprintf("%.1f", magnitudes[i]));
    EXPECT_EQ(b["AlertType"], i + 1 >= 4 ? QStringLiteral("警報") : QStringLiteral("予報"));
    EXPECT_EQ(b["IsFinal"], i + 1 == 15 ? QStringLiteral("true") : QStringLiteral("false"));
    EXPECT_EQ(b["IsCancel"], QStringLiteral("false"));
    EXPECT_EQ(b["Epicenter"], i < 7 ? QStringLiteral("142.7 38.2") : QStringLiteral("142.9 38.1"));
    EXPECT_EQ(b["Depth"], QStringLiteral("10km"));
    EXPECT_EQ(b["OccurTime"], origin.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
  }

  // The hooks: one line per accepted report, in order, and the warning once, with report 4.
  QStringList expectedHooks;
  for (int i = 0; i < 15; ++i)
    expectedHooks << QStringLiteral("%1 %2 %3 %4")
                         .arg(i == 0 ? "eew.first" : i == 14 ? "eew.final" : "eew.update")
                         .arg(i + 1)
                         .arg(i + 1 >= 4 ? 1 : 0)
                         .arg(std::round(double(magnitudes[i]) * 10) / 10);
  EXPECT_EQ(run.HookReports, expectedHooks);
  EXPECT_EQ(run.HookWarnings, QStringList{"eew.warning 4 1 7.2"});

  // The mode: on with the first report (active for AfterEachReport), off AfterLastReport after the
  // final one (reported 139 s after the origin, taken within the site's delay and the feed's offset).
  ASSERT_FALSE(modeOn.IsZero());
  ASSERT_FALSE(modeOff.IsZero()) << "the warning mode never ended";
  EXPECT_GE(modeOff, origin + 139s + 10s);
  EXPECT_LE(modeOff, origin + 139s + 10s + 8s);
  EXPECT_GT(mapIndexInWarning, 0) << "the map moved to the epicentre's preset";
  EXPECT_EQ(mapIndexAfter, 0) << "and came back";

  // The voice: nothing before the warning (reports 1-3 are below every announced level by default),
  // then the warning's alarm first, and the magnitudes spoken in the order of the reports.
  ExpectOneAnnouncementPerReportInOrder(SpokenMagnitudes(run.Played));
}

// The monitor feed fails half-way through the 2011 warning (every warning document answered with
// a reset from 50 s after the origin) while the Wolfx relay, 6 s behind the reports, carries the
// rest: every report reaches EEW.log once, the first ones from the monitor, the later ones from the
// relay, and each report is announced at most once.
TEST(EndToEnd, TheMonitorFeedFailsHalfWayAndARelayCarriesTheRestOf2011) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole program plays sound through GStreamer's uninstrumented threads";
#endif
  TSim2011 sim;
  ASSERT_TRUE(sim.Begin());
  const TDateTime origin = sim.Origin;
  TSimSite& site = *sim.Site;
  TSimRelays relays(sim.Levels, site.WorldClock());
  const TSimRelayPlan plans[SimRelayCount] = {{false, 0, 0}, {true, 0, 6000}};
  ASSERT_TRUE(relays.Start(plans));

  bool failed = false;
  const TWarningRun run = RunThe2011Warning(sim.Server->Port(), SimRelaySettings(relays, plans), [&] {
    if (failed || site.Now() < origin + 50s) return;
    failed = true;
    site.Faults().Add(TSimFault{TSimFaultKind::Reset, TSimTarget::Eew, -1});
  });
  ASSERT_TRUE(failed);
  EXPECT_GE(relays.Sent(TSimRelayKind::Wolfx), 15);

  ASSERT_EQ(run.Blocks.size(), 15u) << "every report once";
  for (int i = 0; i < 15; ++i) {
    auto b = run.Blocks[size_t(i)];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(b["ReportNo"], QString::number(i + 1));
    EXPECT_EQ(b["Magunitude"], QString::asprintf("%.1f", Magnitudes2011[i]));
    EXPECT_EQ(b["OccurTime"], origin.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    // Reports 1-8 (up to 38 s) reach the monitor's feed well before the relay; 10-15 (52 s on)
    // come only by the relay.
    if (i + 1 <= 8) EXPECT_EQ(b["Source"], QStringLiteral("強震モニタ"));
    if (i + 1 >= 10) EXPECT_EQ(b["Source"], QStringLiteral("Wolfx"));
  }
  EXPECT_EQ(run.Blocks.back().at("IsFinal"), QStringLiteral("true"));
  ASSERT_FALSE(run.ModeOff.IsZero()) << "the warning mode never ended";
  ExpectOneAnnouncementPerReportInOrder(SpokenMagnitudes(run.Played));
}
