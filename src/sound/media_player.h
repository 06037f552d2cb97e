#pragma once
// The media player behind TAudio: load a file, play, stop, unload, state, position, duration,
// volume. TAudio calls it from the sound thread only; the change callback may come from any
// thread and only says "look again".

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class TQtPlayerCore;
struct TQtPlayerLink;

class TMediaPlayer {
 public:
  enum TState : uint8_t { psStopped, psPlaying };
  virtual ~TMediaPlayer() = default;

  // Called when the player stops by itself (end of the file, a decoding error). Set it before the
  // first Load; it must not call back into the player.
  virtual void SetOnChange(std::function<void()> onChange) = 0;
  // False when the file cannot be opened; the player is then unloaded.
  virtual bool Load(const QString& fileName) = 0;
  virtual void Unload() = 0;
  virtual bool Loaded() const = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual TState State() const = 0;
  // Zero while unknown.
  virtual int64_t PositionMs() const = 0;
  virtual int64_t DurationMs() const = 0;
  // 0 to 1.
  virtual void SetVolume(float volume) = 0;
  // Why the last file stopped early (cannot be decoded, no sound output ...); empty when it did not.
  virtual QString TakeError() { return {}; }
};

// Qt Multimedia (QMediaPlayer + QAudioOutput) on a thread of its own with an event loop, so that
// playback goes on whatever the GUI thread does. Needs a QCoreApplication. Without a sound card
// the sink discards the samples and the file still plays to its end. The player thread starts at
// the first call (on the sound thread), never in the constructor. A call that locks up inside Qt
// Multimedia is given up after callLimit and the player thread is replaced at the next call; after
// MaxReplacements the player gives up (every Load fails), so stuck threads cannot pile up.
class TQtMediaPlayer final : public TMediaPlayer {
 public:
  static constexpr std::chrono::milliseconds DefaultCallLimit{5000};
  static constexpr int MaxReplacements = 2;

  // onPlayerThread runs first on every new player thread (tests stand a lock-up in with it).
  explicit TQtMediaPlayer(std::chrono::milliseconds callLimit = DefaultCallLimit,
                          std::function<void()> onPlayerThread = {});
  ~TQtMediaPlayer() override;
  TQtMediaPlayer(const TQtMediaPlayer&) = delete;
  TQtMediaPlayer& operator=(const TQtMediaPlayer&) = delete;

  void SetOnChange(std::function<void()> onChange) override;
  bool Load(const QString& fileName) override;
  void Unload() override;
  bool Loaded() const override { return FLoaded; }
  void Play() override;
  void Stop() override;
  TState State() const override { return FState.load(); }
  int64_t PositionMs() const override { return FPosition.load(); }
  int64_t DurationMs() const override { return FDuration.load(); }
  void SetVolume(float volume) override;
  QString TakeError() override;

  // Player threads started so far (stuck ones included).
  int ThreadsStarted() const { return FThreadsStarted; }

  // Called by the core on the player thread, under its link's lock.
  void CoreStopped(int generation);
  void CorePosition(int generation, int64_t position, int64_t duration);
  void CoreError(const QString& text);

 private:
  void Notify();
  // Starts the player thread when none runs; false when it cannot be had.
  bool EnsureCore();
  void LeaveCore();
  // Leaves a stuck player thread behind: it may never return, so it cannot be joined or freed.
  void AbandonCore();
  // Runs task on the player thread and waits for it; false when the call did not return in time.
  bool Run(std::function<void(TQtPlayerCore*)> task);
  bool RunOnCore(std::function<void(TQtPlayerCore*)> task);

  const std::chrono::milliseconds FCallLimit;
  std::function<void()> FOnPlayerThread;
  std::shared_ptr<TQtPlayerLink> FLink;
  QThread* FThread = nullptr;
  TQtPlayerCore* FCore = nullptr;  // lives on FThread
  int FThreadsStarted = 0;         // sound thread only, as the rest below
  int FAbandoned = 0;
  bool FLoaded = false;
  std::atomic<int> FGeneration{0};
  std::atomic<TState> FState{psStopped};
  std::atomic<int64_t> FPosition{0};
  std::atomic<int64_t> FDuration{0};
  std::mutex FCallbackMutex;
  std::function<void()> FOnChange;
  QString FError;
};

// The player TAudio uses unless it is given another.
std::unique_ptr<TMediaPlayer> CreateDefaultMediaPlayer();
