// Every worker of the program, created and destroyed many times on the real clock: shutting one
// down must never hang, whatever it was doing (just started, given work, waiting, fetching).

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "app/version_check.h"
#include "common/log.h"
#include "map/info_layer.h"
#include "monitor/kyoshin_access.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_settings.h"
#include "sound/audio.h"
#include "sound/media_player.h"
#include "sound/notify_audio.h"
#include "support/loopback_server.h"
#include "time/ntp_client.h"
#include "time/time_control.h"

using namespace std::chrono_literals;

namespace {
// Stands for the Qt player in the sound thread: plays nothing, ends nothing.
class TSilentPlayer final : public TMediaPlayer {
 public:
  void SetOnChange(std::function<void()>) override {}
  // Every load fails, so the sound thread handles queued files without ever waiting for a sound to
  // end.
  bool Load(const QString&) override { return false; }
  void Unload() override {}
  bool Loaded() const override { return false; }
  void Play() override {}
  void Stop() override {}
  TState State() const override { return psStopped; }
  int64_t PositionMs() const override { return 0; }
  int64_t DurationMs() const override { return 0; }
  void SetVolume(float) override {}
};

struct TWorkerCase {
  // A string literal, so the watching thread can still read the pointer at any moment.
  const char* name;
  int rounds;
  // Creates the worker, starts it, gives it work on odd rounds, and destroys it.
  std::function<void(int round)> run;
};
}  // namespace

TEST(WorkerShutdown, EveryWorkerStopsAtOnceHoweverOftenItIsCreated) {
  TLoopbackServer site;  // answers 404 to everything: no request leaves the machine
  QTemporaryDir dir;
  auto settings = std::make_shared<TMonitorSettings>();
  settings->BaseURL = site.Url("/");
  settings->LPBaseURL = site.Url("/monitor2018/");
  settings->LPLoginURL = QStringLiteral("(BaseURL)login/form/");
  // The lambda holds its own shared_ptr, which keeps the settings alive for as long as the source
  // is installed, whichever thread asks.
  SetMonitorSettingsSource([settings] { return settings; });
  // Shared by the pollers and both layers over all their rounds, and declared before the cases so
  // that it outlives every worker using it.
  TMonitorQueues queues;
  for (int i = 0; i < 4; ++i) queues.KMListPool.Push(std::make_unique<TKMList>());
  const auto audioConfig = [] { return TAudioConfig{}; };

  const TWorkerCase cases[] = {
      {"TLog", 50,
       [&](int round) {
         TLog log(dir.path());
         if (round % 2) WriteLog(ltInfo, QStringLiteral("round"), QString::number(round));
       }},
      {"TAudio", 50,
       [&](int round) {
         TAudio audio(audioConfig, std::make_unique<TSilentPlayer>());
         audio.Start();
         if (round % 2) audio.SoundQueue().Push(std::make_unique<TAudioRec>(TAudioRec{"/nonexistent.mp3"}));
       }},
      {"TNotifyAudio", 50,
       [&](int round) {
         TAudio audio(audioConfig, std::make_unique<TSilentPlayer>());
         // Built after audio because it uses both audio and its queue. Destruction runs in
         // reverse, so the voice thread is gone before the things it refers to.
         TNotifyAudio voice(TNotifyAudioConfig{DefaultNotificationLists(), dir.path()}, audio.SoundQueue(), audio);
         audio.Start();
         voice.Start();
         if (round % 2) voice.VoiceQueue().Push(std::make_unique<TNotifyInfo>(nlMagnitude));
       }},
      {"TQtMediaPlayer", 3,
       [&](int round) {
         TQtMediaPlayer player;
         // With three rounds this happens in round 1 alone; rounds 0 and 2 destroy a player that
         // never started its thread.
         if (round % 2) player.SetVolume(0.5f);  // starts its thread
       }},
      {"TKyoshinAccess", 50,
       [&](int round) {
         // The kind changes by thirds and the work by halves, so all four pairings occur: round 0
         // is ktKyoshinL idle, 1 ktKyoshinA enabled, 2 ktKyoshinA idle, 3 ktKyoshinL enabled.
         TKyoshinAccess poller(round % 3 ? ktKyoshinA : ktKyoshinL, round % 3 ? acmap_s : abrspmx_s, queues);
         poller.Start();
         if (round % 2) poller.SetKyoshinEnabled(true);
       }},
      {"TKyoshinLayer", 50,
       [&](int round) {
         TKyoshinLayer layer(300, 350, queues);
         layer.Start();
         if (round % 2) queues.WakeRenderer();
       }},
      {"TInfoLayer", 50,
       [&](int round) {
         TInfoLayer layer(300, 350, queues);
         layer.Start();
         if (round % 2) queues.InfoQueue.Push(std::make_unique<TInfoRec>());
       }},
      {"TNTPClient", 50,
       [&](int) {
         // The round is ignored: this worker gets no extra work, and its destruction follows
         // directly on Start. The host is the local machine, so no query goes outside.
         TNTPClient ntp([&] { return TSntpConfig{QStringLiteral("127.0.0.1"), 9, 1000}; });
         ntp.Start();
       }},
      {"TTimeControl", 50,
       [&](int round) {
         TTimeControl control([] { return std::unique_ptr<TImageProbe>(); });
         control.Start();
         if (round % 2) control.ForceNow();
       }},
      {"TVersionCheck", 50,
       [&](int round) {
         TVersionCheck check(TVersionCheckSettings{site.Url("/version")}, {}, QStringLiteral("1.0.0"));
         // Even rounds destroy a check that was never started, odd ones a check whose request may
         // still be under way.
         if (round % 2) check.Start();
       }},
  };

  // Written by the thread that runs the cases and read by the one that waits, hence atomic.
  std::atomic<const char*> current{""};
  // launch::async is needed: a deferred task would not start by itself, and wait_for would report
  // it as not ready at once, which counts as a hang below.
  auto all = std::async(std::launch::async, [&] {
    for (const TWorkerCase& c : cases) {
      current = c.name;
      for (int round = 0; round < c.rounds; ++round) c.run(round);
    }
  });
  // This limit covers all cases together. The test has no other check on the workers: it passes by
  // getting through every round.
  if (all.wait_for(120s) != std::future_status::ready) {
    // A hung thread cannot be joined: report which worker it is and end the process.
    std::fprintf(stderr, "shutting down %s hung\n", current.load());
    std::fflush(stderr);
    // A normal return would destroy the future, whose destructor waits for the hung thread. _Exit
    // runs no destructors and need not flush streams, hence the fflush before it.
    std::_Exit(1);
  }
  // Rethrows here what a case may have thrown on the other thread, so that the test fails instead
  // of losing it.
  all.get();
  // Comes after the last worker is gone, so none can ask for settings while the source is being
  // removed.
  SetMonitorSettingsSource(nullptr);
}
