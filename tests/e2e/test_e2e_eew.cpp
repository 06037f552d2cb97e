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
#include <thread>
#include <map>

#include "app/main_form.h"
#include "app/program.h"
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
}  // namespace

TEST(EndToEnd, The2011WarningThroughTheWholeProgram) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the whole program plays sound through GStreamer's uninstrumented threads";
#endif
  // The scenario's origin is 5 s after its start; report 1 comes 27 s after the origin.
  const TDateTime start = Clock().NowJst().TruncSecond() - 25s;
  const TDateTime origin = start + 5s;
  const auto levels = LoadSimLevels(QStringLiteral("tohoku2011"), start);
  ASSERT_TRUE(levels);
  TSimSite site(levels, 1500);
  TSimHttpServer server(site);
  ASSERT_TRUE(server.Listen(0));

  QTemporaryDir dir;
  AppDir = dir.path();
  AppClosing = false;
  EventState = 0;
  KyoshinOffsetMs = DefaultKyoshinOffsetMs;
  ASSERT_GT(CopyStartUpFiles(QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp"), AppDir), 0);
  std::vector<TIniSetting> ini = SimHostSettings(server.Port(), server.Port());
  // The shortest spans the settings allow; home in Tokyo (the default).
  ini.push_back({"EEW", "AfterLastReport", "10"});
  ini.push_back({"EEW", "AfterSWaveReached", "10"});
  ini.push_back({"EEW", "Wakeup", "0"});
  // The warning's record: JPEG captures turned into a GIF.
  ini.push_back({"ScreenShot", "CaptureType", "1"});
  ini.push_back({"ScreenShot", "MakeAnimatedGif", "1"});
  ASSERT_TRUE(UpdateIniFile(QDir(AppDir).filePath("Soriva.ini"), ini));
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
  ASSERT_TRUE(SaveHookActions(HookFilePath(),
                              {appendLine("reports", reportsFile, {hkEEWFirst, hkEEWUpdate, hkEEWFinal, hkEEWCancelled}),
                               appendLine("warning", warningFile, {hkEEWWarning})}));

  auto player = std::make_unique<TFakePlayer>();
  TFakePlayer* sound = player.get();
  TRuntimePlatform platform;
  platform.Player = std::move(player);
  platform.Credentials = std::make_shared<TFakeCredentialStore>();

  TDateTime modeOn, modeOff;
  int mapIndexInWarning = -1;
  int mapIndexAfter = -1;
  QStringList played;
  {
    TProgram program(std::chrono::steady_clock::now(), std::move(platform));
    program.MainForm().show();  // the first show switches the early warning on
    QEventLoop loop;
    QTimer poll;
    // Each sound ends 20 ms after it started; the warning's own state is followed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (sound->State() == TMediaPlayer::psPlaying) sound->Finish();
      const bool on = EventStateHas(esEEW);
      if (on && modeOn.IsZero()) modeOn = Clock().NowJst();
      if (on) mapIndexInWarning = MapView.Get().CurrentMapIndex;
      if (!on && !modeOn.IsZero() && modeOff.IsZero()) {
        modeOff = Clock().NowJst();
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);  // the end actions and the map's return
      }
    });
    poll.start(20);
    QTimer::singleShot(200s, &loop, &QEventLoop::quit);
    loop.exec();
    mapIndexAfter = MapView.Get().CurrentMapIndex;
    EXPECT_TRUE(program.Runtime().EEWOn()) << "switched on by the auto-start setting";
    played = sound->Loads();
    // The GIF is built after the series' first tick past the warning.
    const QDir shots(QDir(AppDir).filePath("ScreenShot"));
    const auto waitEnd = std::chrono::steady_clock::now() + 60s;
    while (shots.entryList({"*.gif"}, QDir::Files).isEmpty() && std::chrono::steady_clock::now() < waitEnd) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::this_thread::sleep_for(20ms);
    }
    // The screenshot button saves the frame in the capture type's format.
    auto* shotButton = program.MainForm().findChild<QToolButton*>("SpeedButton4");
    ASSERT_TRUE(shotButton);
    shotButton->click();
  }
  AppClosing = false;

  // One looping GIF of the warning, about one frame a second, the captures gone.
  const QDir shots(QDir(AppDir).filePath("ScreenShot"));
  const QStringList gifs = shots.entryList({"*.gif"}, QDir::Files);
  ASSERT_EQ(gifs.size(), 1) << shots.entryList().join(' ').toStdString();
  EXPECT_TRUE(shots.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  TGifAnalyze gif;
  ASSERT_TRUE(gif.LoadData(shots.filePath(gifs[0])));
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
  EXPECT_EQ(QDir(AppDir).entryList({"ScreenShot*.jpg"}, QDir::Files).size(), 1);

  const auto blocks = EEWLogBlocks(QDir(AppDir).filePath("EEW.log"));
  const float magnitudes[] = {4.3f, 5.9f, 6.8f, 7.2f, 6.3f, 6.6f, 6.6f, 7.2f, 7.6f, 7.7f, 7.7f, 7.9f, 8.0f, 8.1f, 8.1f};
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
  auto fileLines = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
  };
  QStringList expectedHooks;
  for (int i = 0; i < 15; ++i)
    expectedHooks << QStringLiteral("%1 %2 %3 %4")
                         .arg(i == 0 ? "eew.first" : i == 14 ? "eew.final" : "eew.update")
                         .arg(i + 1)
                         .arg(i + 1 >= 4 ? 1 : 0)
                         .arg(std::round(double(magnitudes[i]) * 10) / 10);
  EXPECT_EQ(fileLines(reportsFile), expectedHooks);
  EXPECT_EQ(fileLines(warningFile), QStringList{"eew.warning 4 1 7.2"});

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
  const qsizetype firstEEW = played.indexOf(QRegularExpression(".*/Sound/(Infos|Effects/Beep\\.mp3).*"));
  ASSERT_GE(firstEEW, 0) << played.join("\n").toStdString();
  EXPECT_TRUE(played[firstEEW].contains("NHK") || played[firstEEW].contains("Intro")) << played[firstEEW].toStdString();
  std::vector<int> spoken;
  for (qsizetype i = firstEEW; i + 1 < played.size(); ++i)
    if (played[i].endsWith("Infos/Magnitude.mp3") && played[i + 1].contains("DecimalNumbers/"))
      spoken.push_back(played[i + 1].section('/', -1).section('.', 0, 0).toInt());
  ASSERT_FALSE(spoken.empty()) << played.join("\n").toStdString();
  EXPECT_EQ(spoken.front(), 72) << "report 4";
  size_t next = 3;  // the reports from 4 on, each spoken at most once and in order
  for (int m : spoken) {
    while (next < 15 && int(std::lround(magnitudes[next] * 10)) != m) ++next;
    EXPECT_LT(next, 15u) << "spoken out of order: " << m;
    ++next;
  }
}
