#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <stdexcept>

#include "sound/audio.h"
#include "common/clock.h"
#include "common/globals.h"
#include "sound_test_support.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;

namespace {
class AudioTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "high.mp3", "beep.mp3"}) {
      QFile f(dir.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("ID3");
    }
    auto fake = std::make_unique<TFakePlayer>();
    player = fake.get();
    audio = std::make_unique<TAudio>([this] { return Config(); }, std::move(fake));
  }
  TAudioConfig Config() {
    std::lock_guard lock(configMutex);
    return config;
  }
  void SetConfig(const std::function<void(TAudioConfig&)>& change) {
    std::lock_guard lock(configMutex);
    change(config);
  }
  QString File(const char* name) const { return dir.filePath(name); }
  void Push(const char* name, TPlaybackPriority priority = ppNormal, float volume = 0) {
    Queue().Push(std::make_unique<TAudioRec>(TAudioRec{File(name), priority, volume}));
  }
  // The current file ends and the sound thread's round runs.
  void FinishCurrent() {
    player->Finish();
    audio->Service();
  }

  TSoundQueue& Queue() { return audio->SoundQueue(); }

  TLogCapture log;
  QTemporaryDir dir;
  std::mutex configMutex;
  TAudioConfig config;
  TFakePlayer* player = nullptr;
  std::unique_ptr<TAudio> audio;
};
}  // namespace

TEST_F(AudioTest, QueuedFilesPlayOneAfterAnotherAndThePlayingFlagFollows) {
  Push("a.mp3");
  Push("b.mp3");
  audio->Service();
  EXPECT_EQ(player->Loads(), QStringList{File("a.mp3")}) << "the second waits for the first";
  EXPECT_TRUE(audio->AudioPlaying());

  Push("c.mp3");
  audio->Service();
  EXPECT_EQ(player->Current(), File("a.mp3")) << "a file is not cut off by a normal one";

  FinishCurrent();
  EXPECT_EQ(player->Current(), File("b.mp3"));
  FinishCurrent();
  EXPECT_EQ(player->Current(), File("c.mp3"));
  EXPECT_TRUE(audio->AudioPlaying());
  FinishCurrent();
  EXPECT_TRUE(player->Current().isEmpty());
  EXPECT_FALSE(audio->AudioPlaying());
  EXPECT_EQ(player->Loads(), (QStringList{File("a.mp3"), File("b.mp3"), File("c.mp3")}));
}

TEST_F(AudioTest, AHighPrioritySoundCutsInAndDropsWhatWasQueuedBeforeIt) {
  Push("a.mp3");
  Push("b.mp3");
  audio->Service();
  ASSERT_EQ(player->Current(), File("a.mp3"));

  Push("high.mp3", ppHigh);
  Push("c.mp3");  // queued after the high one: still plays
  audio->Service();
  EXPECT_EQ(player->Current(), File("high.mp3")) << "starts in the same round";
  FinishCurrent();
  EXPECT_EQ(player->Current(), File("c.mp3"));
  FinishCurrent();
  EXPECT_EQ(player->Loads(), (QStringList{File("a.mp3"), File("high.mp3"), File("c.mp3")})) << "b was dropped";
  EXPECT_FALSE(audio->AudioPlaying());
}

TEST_F(AudioTest, MissingFilesAreSkippedLoggedOnceAndDoNotLeaveThePlayingFlagSet) {
  Queue().Push(std::make_unique<TAudioRec>(TAudioRec{dir.filePath("gone1.mp3"), ppNormal, 0}));
  Push("a.mp3");
  Queue().Push(std::make_unique<TAudioRec>(TAudioRec{dir.filePath("gone2.mp3"), ppNormal, 0}));
  Queue().Push(std::make_unique<TAudioRec>(TAudioRec{dir.filePath("gone1.mp3"), ppNormal, 0}));
  audio->Service();
  EXPECT_EQ(player->Current(), File("a.mp3")) << "the sequence goes on past a missing file";
  FinishCurrent();
  // The last queued files are missing: nothing plays, and the flag must say so, or every later
  // first report would be taken for an interruption and dropped.
  EXPECT_TRUE(player->Current().isEmpty());
  EXPECT_FALSE(audio->AudioPlaying());

  // A missing high-priority sound still cuts off what plays.
  Push("b.mp3");
  Push("c.mp3");
  audio->Service();
  Queue().Push(std::make_unique<TAudioRec>(TAudioRec{dir.filePath("gone3.mp3"), ppHigh, 0}));
  audio->Service();
  EXPECT_TRUE(player->Current().isEmpty());
  EXPECT_FALSE(audio->AudioPlaying());

  const QStringList lines = log.TakeLines();
  EXPECT_EQ(lines, (QStringList{"TAudio.DoPlay-" + dir.filePath("gone1.mp3") + "|File not found",
                                "TAudio.DoPlay-" + dir.filePath("gone2.mp3") + "|File not found",
                                "TAudio.DoPlay-" + dir.filePath("gone3.mp3") + "|File not found"}));
}

TEST_F(AudioTest, MuteConsumesNormalSoundsSilentlyButNotHighOnes) {
  SetConfig([](TAudioConfig& c) { c.Mute = true; });
  Push("a.mp3");
  Push("b.mp3");
  audio->Service();
  EXPECT_TRUE(player->Loads().isEmpty());
  EXPECT_FALSE(audio->AudioPlaying());
  EXPECT_EQ(Queue().Count(), 0);

  Push("high.mp3", ppHigh);
  audio->Service();
  EXPECT_EQ(player->Current(), File("high.mp3"));
  EXPECT_TRUE(audio->AudioPlaying());
}

TEST_F(AudioTest, VolumeIsTheRecordsOwnWhenValidOtherwiseTheProgramVolume) {
  SetConfig([](TAudioConfig& c) { c.Volume = 0.6f; });
  Push("a.mp3", ppNormal, 0.25f);
  Push("b.mp3", ppNormal, 0);
  Push("c.mp3", ppNormal, 1.5f);
  audio->Service();
  FinishCurrent();
  FinishCurrent();
  // A changed program volume reaches the file that plays at the program volume.
  SetConfig([](TAudioConfig& c) { c.Volume = 0.9f; });
  audio->Service();
  EXPECT_EQ(player->Volumes(), (std::vector<float>{0.25f, 0.6f, 0.6f, 0.9f}));
}

TEST_F(AudioTest, AStopRequestEndsTheCurrentSoundAndTheQueueButNotWhatComesAfterIt) {
  Push("a.mp3");
  Push("b.mp3");
  audio->Service();
  audio->RequestAudioStop();
  Push("c.mp3");
  audio->Service();
  EXPECT_EQ(player->Current(), File("c.mp3"));
  EXPECT_EQ(player->Loads(), (QStringList{File("a.mp3"), File("c.mp3")}));
}

TEST_F(AudioTest, PlaySoundFileQueuesOnlyExistingFilesAndPlayBeepTheBeepFile) {
  SetConfig([this](TAudioConfig& c) {
    c.Volume = 0.4f;
    c.BeepSoundFile = File("beep.mp3");
  });
  audio->PlaySoundFile(dir.filePath("absent.mp3"));
  EXPECT_EQ(Queue().Count(), 0);
  audio->PlaySoundFile(File("a.mp3"));
  audio->PlayBeep();
  ASSERT_EQ(Queue().Count(), 2);
  auto first = Queue().Pop();
  EXPECT_EQ(first->Filename, File("a.mp3"));
  EXPECT_EQ(first->Priority, ppNormal);
  EXPECT_FLOAT_EQ(first->Volume, 0.4f);
  EXPECT_EQ(Queue().Pop()->Filename, File("beep.mp3"));
}

TEST(AudioConvertFilename, ReachTimePlaceholderBecomesTheSecondsLeftWhenPlayed) {
  const TDateTime reach = TDateTime::Encode(2024, 5, 1, 12, 0, 0);
  const QString folder = QStringLiteral("/snd/SecondsShorter/");
  const QString placeholder = folder + QStringLiteral("ReachTime20240501120000.mp3");
  struct Case {
    std::chrono::milliseconds before;  // how long before the S wave the sound starts
    QString file;
  };
  const Case cases[] = {
      {35400ms, "30-.mp3"}, {130000ms, "120+.mp3"}, {121000ms, "120+.mp3"}, {120900ms, "120-.mp3"},
      {9999ms, "0-.mp3"},   {0ms, "0-.mp3"},         {-1ms, "0-.mp3"},      {-60000ms, "0-.mp3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TAudio::ConvertFilename(placeholder, reach - c.before), folder + c.file) << c.before.count();

  const TDateTime now = reach - 10s;
  EXPECT_EQ(TAudio::ConvertFilename(folder + "reachtime20240501120000.mp3", now), folder + "10-.mp3")
      << "the marker is matched without regard to case";
  for (const QString& other : {folder + "ReachTime20241301120000.mp3", folder + "ReachTime2024050112000x.mp3",
                               folder + "30-.mp3", QStringLiteral("/snd/Infos/ReachTime.mp3")})
    EXPECT_EQ(TAudio::ConvertFilename(other, now), other);
}

TEST_F(AudioTest, AReachTimePlaceholderIsConvertedWhenItStartsNotWhenQueued) {
  TScopedFakeClock clock(TDateTime::Encode(2024, 5, 1, 11, 59, 0));
  QDir(dir.path()).mkdir("SecondsShorter");
  for (const char* name : {"SecondsShorter/30-.mp3", "SecondsShorter/50-.mp3"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  Push("a.mp3");
  Queue().Push(std::make_unique<TAudioRec>(
      TAudioRec{dir.filePath("SecondsShorter/ReachTime20240501120000.mp3"), ppNormal, 0}));
  audio->Service();
  clock->Advance(24500ms);  // the first file plays for 24.5 s: 35.5 s are left
  FinishCurrent();
  EXPECT_EQ(player->Current(), dir.filePath("SecondsShorter/30-.mp3"));
}

TEST_F(AudioTest, TheThreadWakesForRecordsAndPlayerEndsAndStopsAtOnce) {
  SetConfig([this](TAudioConfig& c) { c.StartSoundFile = File("beep.mp3"); });
  audio->Start();
  ASSERT_TRUE(Eventually([&] { return player->Current() == File("beep.mp3"); })) << "the start sound";
  Push("a.mp3");
  player->Finish();
  ASSERT_TRUE(Eventually([&] { return player->Current() == File("a.mp3"); }));
  player->Finish();
  ASSERT_TRUE(Eventually([&] { return !audio->AudioPlaying(); }));
  const auto before = std::chrono::steady_clock::now();
  audio.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

TEST(AudioThread, ARoundWithNothingToTakeDoesNotLookBusy) {
  // The voice thread asks whether anything plays before it speaks: a round that takes nothing (the
  // first one, a wake-up for a volume change) must not say so, or the announcement is dropped.
  TAudio* audio = nullptr;
  bool busyInRound = false;
  TAudio idle(
      [&] {
        if (audio) busyInRound = busyInRound || audio->AudioPlaying();
        return TAudioConfig{};
      },
      std::make_unique<TFakePlayer>());
  audio = &idle;
  idle.Service();
  EXPECT_FALSE(busyInRound);
  EXPECT_FALSE(idle.AudioPlaying());
}

TEST(AudioThread, AnExceptionIsLoggedAndTheThreadGoesOn) {
  TLogCapture log;
  QTemporaryDir dir;
  QFile f(dir.filePath("a.mp3"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  std::atomic<int> reads{0};
  auto fake = std::make_unique<TFakePlayer>();
  TFakePlayer* player = fake.get();
  // The settings cannot be read in the thread's first round.
  TAudio audio(
      [&] {
        if (++reads == 3) throw std::runtime_error("settings gone");
        return TAudioConfig{};
      },
      std::move(fake));
  audio.Start();  // reads 1 (constructor), 2 (start sound); the thread's first round: 3
  ASSERT_TRUE(Eventually([&] { return reads.load() >= 3; }));
  audio.SoundQueue().Push(std::make_unique<TAudioRec>(TAudioRec{dir.filePath("a.mp3"), ppNormal, 0}));
  ASSERT_TRUE(Eventually([&] { return player->Current() == dir.filePath("a.mp3"); }));
  EXPECT_EQ(log.TakeLines(), QStringList{"TAudio.Execute|settings gone"});
}

TEST(AudioThread, CreatingAndDestroyingManyTimesNeverHangs) {
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) {
    TAudio audio([] { return TAudioConfig{}; }, std::make_unique<TFakePlayer>());
    audio.Start();
    // Records left in the queue are freed with it, after the thread has ended.
    if (i % 2) audio.SoundQueue().Push(std::make_unique<TAudioRec>(TAudioRec{"/nonexistent/x.mp3", ppNormal, 0}));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

#if defined(__SANITIZE_THREAD__)
// Qt, GLib and GStreamer are not built for the thread sanitizer: their own locks and atomics are
// invisible to it, so it reports races inside them. The sound logic runs under it with the fake player.
#define SKIP_UNDER_TSAN() GTEST_SKIP() << "Qt Multimedia is not instrumented"
#else
#define SKIP_UNDER_TSAN() (void)0
#endif

// No sound card here: the sink discards the samples, and the end of the file still comes (often
// sooner than the sound would last, as nothing paces a discarding sink).
TEST(AudioQt, TheQtPlayerPlaysARealMp3ToItsEnd) {
  SKIP_UNDER_TSAN();
  TQtMediaPlayer player;
  std::atomic<int> changes{0};
  player.SetOnChange([&] { ++changes; });
  EXPECT_FALSE(player.Load(FixturePath("NoSuchFile.mp3")));
  EXPECT_FALSE(player.Loaded());
  ASSERT_TRUE(player.Load(FixturePath("Tone300ms.mp3")));
  player.SetVolume(0.2f);
  player.Play();
  EXPECT_EQ(player.State(), TMediaPlayer::psPlaying);
  ASSERT_TRUE(Eventually([&] { return changes.load() > 0; }, 10s)) << "the end was never reported";
  EXPECT_EQ(player.State(), TMediaPlayer::psStopped);
  EXPECT_EQ(player.TakeError(), QString()) << "decoded to its end";
  player.Unload();
  EXPECT_FALSE(player.Loaded());
}

// Qt Multimedia can lock up inside a call. The player then gives the call up, replaces its thread
// at the next call a bounded number of times and then stays silent: stuck threads cannot pile up,
// and neither the constructor nor any call blocks longer than the limit.
TEST(AudioQt, AStuckPlayerThreadIsReplacedAFewTimesThenThePlayerGivesUp) {
  SKIP_UNDER_TSAN();
  TLogCapture log;
  // Stands for a call that never returns: the stuck threads stay blocked until the process ends
  // (a released one would run Qt Multimedia while the program shuts down).
  static const std::shared_future<void> never = (new std::promise<void>)->get_future().share();
  static std::atomic<int> stuck{0};
  {
    TQtMediaPlayer player(50ms, [] {
      ++stuck;
      never.wait();
    });
    EXPECT_EQ(player.ThreadsStarted(), 0) << "the constructor starts nothing";
    for (int i = 0; i < 10; ++i) {
      const auto before = std::chrono::steady_clock::now();
      EXPECT_FALSE(player.Load(FixturePath("Tone300ms.mp3")));
      EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    }
    EXPECT_EQ(player.ThreadsStarted(), TQtMediaPlayer::MaxReplacements + 1);
    EXPECT_FALSE(player.Loaded());
  }
  EXPECT_TRUE(Eventually([] { return stuck.load() == TQtMediaPlayer::MaxReplacements + 1; }));
  EXPECT_EQ(log.CountPlace("TQtMediaPlayer.Run"), TQtMediaPlayer::MaxReplacements + 1);
}

TEST(AudioQt, AFileThatCannotBeDecodedEndsWithAnError) {
  SKIP_UNDER_TSAN();
  QTemporaryDir dir;
  QFile f(dir.filePath("noise.mp3"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray("not a sound at all, only text pretending to be one. ").repeated(40));
  f.close();
  TQtMediaPlayer player;
  std::atomic<int> changes{0};
  player.SetOnChange([&] { ++changes; });
  ASSERT_TRUE(player.Load(f.fileName()));
  player.Play();
  ASSERT_TRUE(Eventually([&] { return changes.load() > 0; }, 10s)) << "the failure was never reported";
  EXPECT_EQ(player.State(), TMediaPlayer::psStopped);
  EXPECT_NE(player.TakeError(), QString());
}

TEST(AudioQt, TAudioPlaysARealMp3AndTheFlagFallsAtItsEnd) {
  SKIP_UNDER_TSAN();
  TLogCapture log;
  TAudio audio([] {
    TAudioConfig c;
    c.EnabledStartSound = false;
    return c;
  });
  audio.Start();
  audio.SoundQueue().Push(std::make_unique<TAudioRec>(TAudioRec{FixturePath("Tone300ms.mp3"), ppNormal, 0.2f}));
  EXPECT_TRUE(audio.AudioPlaying());
  ASSERT_TRUE(Eventually([&] { return !audio.AudioPlaying(); }, 10s)) << "the player never reported the end";
  const QStringList lines = log.TakeLines();
  EXPECT_TRUE(lines.isEmpty()) << lines.join("\n").toStdString();
}
