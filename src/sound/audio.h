#pragma once
// TAudio: the sound thread. It plays the files queued on the SoundQueue one after another; a
// ppHigh sound cuts off the current one and drops everything queued before it. The thread sleeps
// until a record arrives, a stop is requested or the player reports the end of a file.

#include <QSet>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "common/date_time.h"
#include "common/handover.h"
#include "common/worker.h"
#include "sound/media_player.h"

enum TPlaybackPriority : uint8_t { ppLow, ppNormal, ppHigh, ppInsert };

struct TAudioRec {
  QString Filename;  // full path of a sound file, or a ReachTime placeholder
  TPlaybackPriority Priority = ppNormal;
  float Volume = 0;  // 0 < v <= 1 plays at v; anything else at the player's volume
};
using PAudioRec = std::unique_ptr<TAudioRec>;
using TSoundQueue = THandOverList<TAudioRec>;

// The settings the sound thread reads (NonUI.AudioVolume, AudioMute, EnabledStartSound,
// StartSoundFile, BeepSoundFile), with the file names already expanded.
struct TAudioConfig {
  float Volume = 0.7f;
  bool Mute = false;
  bool EnabledStartSound = true;
  QString StartSoundFile;
  QString BeepSoundFile;
};
using TAudioConfigSource = std::function<TAudioConfig()>;

// What the voice thread and the stop button need of the sound thread.
class TAudioControl {
 public:
  virtual ~TAudioControl() = default;
  // True while a file plays or more are waiting to play.
  virtual bool AudioPlaying() const = 0;
  // Stops the current sound and drops what is queued; records queued after this call still play.
  virtual void RequestAudioStop() = 0;
};

class TAudio final : public TAudioControl {
 public:
  // Without a player, the Qt Multimedia player is used.
  explicit TAudio(TAudioConfigSource config, std::unique_ptr<TMediaPlayer> player = nullptr);
  ~TAudio() override;
  TAudio(const TAudio&) = delete;
  TAudio& operator=(const TAudio&) = delete;

  // Queues the start sound when it is enabled and starts the thread.
  void Start();

  // The SoundQueue. It belongs to the sound thread, so it is freed only after the thread has
  // ended; producers must be gone before this object is.
  TSoundQueue& SoundQueue() { return FQueue; }

  // Queues the file with ppNormal at the program volume when it exists.
  void PlaySoundFile(const QString& fileName);
  // Queues NonUI.BeepSoundFile.
  void PlayBeep();

  // A file plays, or records wait to be played. Read in the order the thread clears them.
  bool AudioPlaying() const override { return FQueue.Count() > 0 || FHolding.load() || FPlaying.load(); }
  void RequestAudioStop() override;
  // Wakes the thread so that a changed volume or mute reaches the player at once.
  void SettingsChanged() { Wake(); }

  // One round of the thread's work: stop, take queued records, notice the end of a file, start
  // the next. The thread runs it on every wake-up; tests call it directly without Start().
  void Service();

  // A ReachTime placeholder ("...\ReachTime" + yyyyMMddhhmmss + ".mp3") becomes the file of the
  // seconds left at now: "0-.mp3" once passed, "10-.mp3" ... "120-.mp3" (whole tens), "120+.mp3".
  // Other names are returned as they are.
  static QString ConvertFilename(const QString& fileName, TDateTime now);
  // File-dialog filter for sound files.
  static QString FileFilter();

 private:
  void Execute();
  void Wake();
  void StopPlayer();
  // Starts the record's file; false when it cannot be played (the record is dropped).
  bool StartRecord(std::unique_ptr<TAudioRec> rec);
  void ReportMissing(const QString& fileName);
  float RecordVolume(const TAudioRec& rec) const;

  TSoundQueue FQueue;
  TAudioConfigSource FConfig;
  std::unique_ptr<TMediaPlayer> FPlayer;
  // Everything below is used on the sound thread (or by Service() before Start()).
  std::deque<std::unique_ptr<TAudioRec>> FFifo;
  std::unique_ptr<TAudioRec> FLastRec;
  float FVolume = -1;
  bool FMute = false;
  QSet<QString> FReportedMissing;

  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FHolding{false};
  TWorker FWorker{QStringLiteral("TAudio")};
};
