// The early warning's speed:
//   - one periodic round of the controller with three tracked earthquakes (states, panel, fronts);
//   - a report handed to the controller's queue -> the first sound of its announcement handed to
//     the player, and -> the first composed frame that holds the panel and fronts drawn for it,
//     with the controller, the voice, the sound thread and the compositor running as in the program;
//   - the same from a relay's message sent on a loopback WebSocket (the Wolfx shape) instead.
//
//   bench_eew [--rounds N (2000)] [--warnings N (30)]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/clock.h"
#include "common/globals.h"
#include "common/platform.h"
#include "eew/eew_ctrl.h"
#include "geo/geodesy.h"
#include "map/layer_ctrl.h"
#include "map/monitor_options.h"
#include "monitor/monitor_state.h"
#include "sound/audio.h"
#include "sound/media_player.h"

using namespace std::chrono_literals;

namespace {
// Collects one figure's samples and prints their spread. At sorts a copy, so Values stays in
// arrival order and samples can still be added after a print.
struct TSpread {
  std::vector<double> Values;
  // Picks the nearest sample by rank, without interpolating. With 30 samples, p 0.95 gives 0.95 *
  // 29 + 0.5 = 28.05, so index 28 of the sorted copy; p 1 gives index 29, the maximum. With no
  // samples it returns 0, so a printed 0 means something only together with n.
  double At(double p) const {
    std::vector<double> v = Values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
  }
  void Print(const char* what, const char* unit) const {
    std::printf("%-44s n %5zu  p50 %8.3f  p95 %8.3f  max %8.3f %s\n", what, Values.size(), At(0.5), At(0.95), At(1), unit);
  }
};

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The epicentre is (longitude, latitude), x before y. The id tells one earthquake from another, so
// callers give each warning its own.
PEEWRec Report(const QString& id, int no, QPointF epicentre, float magnitude, bool alert, TDateTime origin) {
  auto r = std::make_unique<TEEWRec>();
  r->ReportID = id;
  r->ReportNo = no;
  r->IsAlert = alert;
  r->OccurTime = origin;
  r->Magunitude = magnitude;
  r->Epicenter = epicentre;
  r->EpicenterName = QStringLiteral("三陸沖");
  r->Depth = QStringLiteral("10km");
  r->MaxShindo = QStringLiteral("5弱");
  return r;
}

// The player stand-in: it takes each file at once and says so; the bench ends each sound itself.
class TBenchPlayer final : public TMediaPlayer {
 public:
  void SetOnChange(std::function<void()> f) override {
    std::lock_guard l(FMutex);
    FOnChange = std::move(f);
  }
  bool Load(const QString&) override {
    std::lock_guard l(FMutex);
    ++FLoads;
    FLastLoad = std::chrono::steady_clock::now();
    FLoaded = true;
    return true;
  }
  void Unload() override {
    std::lock_guard l(FMutex);
    FLoaded = false;
    FState = psStopped;
  }
  bool Loaded() const override {
    std::lock_guard l(FMutex);
    return FLoaded;
  }
  void Play() override {
    std::lock_guard l(FMutex);
    FState = psPlaying;
  }
  void Stop() override {
    std::lock_guard l(FMutex);
    FState = psStopped;
  }
  TState State() const override {
    std::lock_guard l(FMutex);
    return FState;
  }
  int64_t PositionMs() const override { return 0; }
  int64_t DurationMs() const override { return 0; }
  void SetVolume(float) override {}
  // Ends the current sound as if it had played to its end. Unless a sound is playing it does
  // nothing, so the timers can call it at every tick. The callback is copied under the lock and
  // called after its release: FMutex is not recursive, and a callback that asked for State() or
  // loaded the next file would otherwise deadlock.
  void Finish() {
    std::function<void()> f;
    {
      std::lock_guard l(FMutex);
      if (FState != psPlaying) return;
      FState = psStopped;
      f = FOnChange;
    }
    if (f) f();
  }
  int Loads() const {
    std::lock_guard l(FMutex);
    return FLoads;
  }
  std::chrono::steady_clock::time_point LastLoad() const {
    std::lock_guard l(FMutex);
    return FLastLoad;
  }

 private:
  mutable std::mutex FMutex;
  std::function<void()> FOnChange;
  TState FState = psStopped;
  bool FLoaded = false;
  int FLoads = 0;
  std::chrono::steady_clock::time_point FLastLoad;
};

// Calls Round() directly on this thread, with no Start(), so each sample is one round and nothing
// else. The fake clock drives the controller while the samples come from the real steady clock.
void BenchRound(int rounds) {
  TScopedFakeClock clock;
  const TDateTime wall = clock->NowJst();
  TEEWCtrlConfig c;
  TPublishedImage panel, layer;
  c.Panel = &panel;
  c.Layer = &layer;
  c.View = [] { return TCircleView{QRect(480, 200, 300, 350), 2.0f}; };
  TEEWCtrl ctrl(std::move(c));
  const QPointF epicentres[] = {{142.9, 38.1}, {141.5, 37.0}, {140.0, 35.0}};
  for (int i = 0; i < 3; ++i)
    ctrl.Queue().Push(Report(QStringLiteral("Q%1").arg(i), 1, epicentres[i], 7.0f, true, wall - 40s));
  // Takes in the three reports before timing starts, so the samples hold only the periodic work.
  ctrl.Round();
  TSpread us;
  for (int i = 0; i < rounds; ++i) {
    clock->Advance(TEEWCtrl::Period);
    clock->SetNow(wall);  // the earthquakes stay as active as at the first round
    const auto t = std::chrono::steady_clock::now();
    ctrl.Round();
    us.Values.push_back(MsSince(t) * 1000);
  }
  // Guards the figure: if the earthquakes had expired during the run, the later rounds would have
  // had less to do and the spread would look too good.
  if (!ctrl.ModeOn() || ctrl.Earthquakes().size() != 3) std::printf("the three earthquakes were not active\n");
  us.Print("controller round, three active earthquakes", "us");
}

// A warning as the Wolfx relay sends it.
QString RelayWarning(int i, TDateTime origin) {
  // The first arg() fills %1; the two-string arg() then fills the lowest markers left, %2 and %3,
  // with the announcement and origin times.
  const QString time = QStringLiteral("yyyy/MM/dd hh:mm:ss");
  return QStringLiteral(R"({"type":"jma_eew","EventID":"W%1","Serial":1,"AnnouncedTime":"%2","OriginTime":"%3",)"
                        R"("Hypocenter":"三陸沖","Latitude":38.1,"Longitude":142.9,"Magunitude":7.2,"Depth":10,)"
                        R"("MaxIntensity":"5-","isTraining":false,"isWarn":true,"isFinal":false,"isCancel":false})")
      .arg(i)
      .arg(CorrectedNow().ToString(time), origin.ToString(time));
}

// Runs the whole chain once per warning, from a queued report or a relay message. The locals are
// destroyed in reverse order, and that order matters: the compositor goes before the frame it
// draws into, and the controller before the voice whose queue it points to.
void BenchLatency(int warnings, bool viaRelay) {
  QTemporaryDir dir;
  AppDir = dir.path();
  CopyStartUpFiles(QStringLiteral(SORIVA_SOURCE_DIR "/resources/StartUp"), AppDir);
  SetUserLocation({QPointF(139.6928, 35.6896), 1.0f});
  UseOptionsForMonitor();
  MonitorDisplayOn = true;
  MonitorLayerBitmap.Set(std::make_shared<const QImage>(QSize(300, 350), QImage::Format_ARGB32_Premultiplied));

  auto owned = std::make_unique<TBenchPlayer>();
  // The audio object takes ownership in the next statement; this plain pointer stays valid because
  // audio outlives every use of it below.
  TBenchPlayer* player = owned.get();
  TAudio audio([] { return TAudioConfig{0.5f, false, false, {}, {}}; }, std::move(owned));
  audio.Start();
  TNotifyAudio voice({DefaultNotificationLists(), QDir(AppDir).filePath("Sound/")}, audio.SoundQueue(), audio);
  voice.Start();
  TEEWCtrlConfig c;
  auto settings = std::make_shared<TEEWSettings>();
  settings->AfterEachReport = 1;  // each warning is over before the next
  settings->AfterLastUpdate = 2;
  c.Settings = [s = std::shared_ptr<const TEEWSettings>(settings)] { return s; };
  c.View = [] {
    const TMapViewState v = MapView.Get();
    return TCircleView{v.MapRect, v.MapZoom};
  };
  c.Voice = &voice.VoiceQueue();
  c.Panel = &EEWPanelBitmap;
  c.Layer = &EEWLayerBitmap;
  QWebSocketServer relay(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
  // Declared after the relay so that it is destroyed first. The server is the socket's parent and
  // would delete a socket that still existed, which this pointer would then delete again.
  std::unique_ptr<QWebSocket> relayClient;
  if (viaRelay) {
    // With no port given, the system picks a free one, so listening must come before serverPort()
    // is read for the address.
    relay.listen(QHostAddress::LocalHost);
    QObject::connect(&relay, &QWebSocketServer::newConnection, [&] { relayClient.reset(relay.nextPendingConnection()); });
    c.Relays.push_back({TEEWRelayKind::Wolfx, QStringLiteral("ws://127.0.0.1:%1/jma_eew").arg(relay.serverPort())});
  }
  TEEWCtrl ctrl(std::move(c));
  // The relay server lives on this thread, so the wait below has to process events for the
  // connection to be accepted. It ends when both sides are ready; a message sent earlier would
  // have no receiver.
  ctrl.Start();
  while (viaRelay && !(relayClient && ctrl.Relays().at(0)->Up())) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QImage frame(300, 350, QImage::Format_ARGB32_Premultiplied);
  TLayerCtrl compositor(&frame, nullptr);
  compositor.Start();

  TSpread toVoice, toFrame;
  for (int i = 0; i < warnings; ++i) {
    // The baselines are taken before the clock starts and the warning is sent. The bitmaps are
    // globals that keep their versions from earlier warnings and from the previous run, so only
    // growth beyond these values counts.
    const int loads = player->Loads();
    const uint64_t panelBefore = EEWPanelBitmap.Read().Version;
    const uint64_t layerBefore = EEWLayerBitmap.Read().Version;
    const auto t0 = std::chrono::steady_clock::now();
    if (viaRelay)
      relayClient->sendTextMessage(RelayWarning(i, CorrectedNow() - 30s));
    else
      ctrl.Queue().Push(Report(QStringLiteral("W%1").arg(i), 1, {142.9, 38.1}, 7.2f, true, CorrectedNow() - 30s));
    bool voiced = false, published = false, framed = false;
    int framesAtPublication = 0;
    QEventLoop loop;
    QTimer poll;
    // Each tick looks for the first sound, then for new versions of both the panel and the fronts,
    // then for a later frame. If Frames() reads 120 when both versions have risen, the sample is
    // taken at 121 or above.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!voiced && player->Loads() > loads) {
        voiced = true;
        // Uses the time stamped inside Load(), so the polling interval adds nothing to this
        // figure. The frame figure below is taken at the tick and can include about one interval.
        toVoice.Values.push_back(std::chrono::duration<double, std::milli>(player->LastLoad() - t0).count());
      }
      // Frees the player at once, so the sounds that follow do not wait for a real playing time.
      player->Finish();
      if (!published && EEWPanelBitmap.Read().Version > panelBefore && EEWLayerBitmap.Read().Version > layerBefore) {
        published = true;
        framesAtPublication = compositor.Frames();
      } else if (published && !framed && compositor.Frames() > framesAtPublication) {
        framed = true;
        toFrame.Values.push_back(MsSince(t0));
      }
      if (voiced && framed) loop.quit();
    });
    poll.start(1);
    // Gives up after 5 s so that a lost warning cannot hang the bench. The poll timer runs on
    // through the pause below and can still record a late result; a result that never comes just
    // leaves n below the number of warnings.
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    loop.exec();
    // Wait for the warning to end and be forgotten before the next.
    QEventLoop rest;
    // This pause goes with the short AfterEachReport and AfterLastUpdate set above; if those grow,
    // it must grow too, or warnings overlap.
    QTimer::singleShot(2500ms, &rest, &QEventLoop::quit);
    QTimer finisher;
    QObject::connect(&finisher, &QTimer::timeout, [&] { player->Finish(); });
    finisher.start(5);
    rest.exec();
  }
  toVoice.Print(viaRelay ? "relay message sent -> first sound to the player" : "report queued -> first sound to the player", "ms");
  toFrame.Print(viaRelay ? "relay message sent -> frame with panel and fronts" : "report queued -> frame with panel and fronts", "ms");
}
}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is created, so this must come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({"rounds", "controller rounds", "n", "2000"});
  parser.addOption({"warnings", "warnings for the latency", "n", "30"});
  parser.process(app);
  BenchRound(parser.value("rounds").toInt());
  BenchLatency(parser.value("warnings").toInt(), false);
  BenchLatency(parser.value("warnings").toInt(), true);
  AppClosing = true;
  return 0;
}
