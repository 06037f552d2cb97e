#pragma once
// The media player behind TAudio: load a file, play, stop, unload, state, position, duration,
// volume. TAudio calls it from the sound thread only; the change callback may come from any
// thread and only says "look again".

#include <QString>
#include <atomic>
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
// the sink discards the samples and the file still plays to its end. A call that locks up inside
// Qt Multimedia is given up after 5 s and the player thread is replaced, so the sound thread
// never hangs.
class TQtMediaPlayer final : public TMediaPlayer {
 public:
  TQtMediaPlayer();
  ~TQtMediaPlayer() override;
  TQtMediaPlayer(const TQtMediaPlayer&) = delete;
  TQtMediaPlayer& operator=(const TQtMediaPlayer&) = delete;

  void SetOnChange(std::function<void()> onChange) override;
  bool Load(const QString& fileName) override;
  void Unload() override;
  bool Loaded() const override { return loaded_; }
  void Play() override;
  void Stop() override;
  TState State() const override { return state_.load(); }
  int64_t PositionMs() const override { return position_.load(); }
  int64_t DurationMs() const override { return duration_.load(); }
  void SetVolume(float volume) override;
  QString TakeError() override;

  // Called by the core on the player thread, under its link's lock.
  void CoreStopped(int generation);
  void CorePosition(int generation, int64_t position, int64_t duration);
  void CoreError(const QString& text);

 private:
  void Notify();
  void StartCore();
  void LeaveCore();
  // Runs task on the player thread and waits for it; false (with a new player thread) when the
  // call did not return in time.
  bool Run(std::function<void(TQtPlayerCore*)> task);

  std::shared_ptr<TQtPlayerLink> link_;
  QThread* thread_ = nullptr;
  TQtPlayerCore* core_ = nullptr;  // lives on thread_
  bool loaded_ = false;            // sound thread only
  std::atomic<int> generation_{0};
  std::atomic<TState> state_{psStopped};
  std::atomic<int64_t> position_{0};
  std::atomic<int64_t> duration_{0};
  std::mutex callbackMutex_;
  std::function<void()> onChange_;
  QString error_;
};

// The player TAudio uses unless it is given another.
std::unique_ptr<TMediaPlayer> CreateDefaultMediaPlayer();
