#include "sound/audio.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <exception>

#include "common/globals.h"
#include "common/log.h"

using namespace std::chrono_literals;

namespace {
constexpr float StartSoundVolume = 0.3f;

bool ValidVolume(float v) { return v > 0 && v <= 1; }

}  // namespace

TAudio::TAudio(TAudioConfigSource config, std::unique_ptr<TMediaPlayer> player)
    : config_(std::move(config)), player_(player ? std::move(player) : CreateDefaultMediaPlayer()) {
  try {
    volume_ = config_().Volume;
    player_->SetOnChange([this] { Wake(); });
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.AudioInit"), ExceptionText(std::current_exception()));
  }
}

TAudio::~TAudio() {
  stopping_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  try {
    player_->SetOnChange(nullptr);
    if (player_->Loaded()) {
      player_->Stop();
      player_->Unload();
    }
    player_.reset();
    fifo_.clear();
    lastRec_.reset();
    taken_.reset();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.AudioFinal"), ExceptionText(std::current_exception()));
  }
}

void TAudio::Start() {
  if (thread_.joinable()) return;
  const TAudioConfig config = config_();
  if (config.EnabledStartSound && !config.StartSoundFile.isEmpty())
    fifo_.push_back(std::make_unique<TAudioRec>(TAudioRec{config.StartSoundFile, ppNormal, StartSoundVolume}));
  thread_ = std::thread([this] { Execute(); });
}

void TAudio::PlaySoundFile(const QString& fileName) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
  queue_.Push(std::make_unique<TAudioRec>(TAudioRec{fileName, ppNormal, config_().Volume}));
}

void TAudio::PlayBeep() {
  const TAudioConfig config = config_();
  queue_.Push(std::make_unique<TAudioRec>(TAudioRec{config.BeepSoundFile, ppNormal, config.Volume}));
}

void TAudio::RequestAudioStop() {
  // A ppHigh record without a file stops and flushes in queue order, so the records that the
  // caller queues next are not caught by its own stop.
  queue_.Push(std::make_unique<TAudioRec>(TAudioRec{QString(), ppHigh, 0}));
}

void TAudio::Wake() {
  {
    std::lock_guard lock(wakeMutex_);
    attention_ = true;
  }
  wakeCv_.notify_all();
  queue_.WakeAll();
}

void TAudio::Execute() {
  while (!stopping_ && !AppClosing) {
    try {
      Service();
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TAudio.Execute"), ExceptionText(std::current_exception()));
    }
    if (stopping_ || attention_) continue;
    // While a file plays, look at the player now and then in case its end is never reported.
    taken_ = player_->Loaded() ? queue_.WaitPopFor(500ms, &attention_) : queue_.WaitPop(&attention_);
    // The record is out of the queue but not yet played: it still counts as playing.
    if (taken_) holding_ = true;
    // A closed queue returns at once; wait for a wake-up instead of spinning.
    if (!taken_ && queue_.IsClosed()) {
      std::unique_lock lock(wakeMutex_);
      wakeCv_.wait_for(lock, 500ms, [this] { return attention_.load(); });
    }
  }
}

void TAudio::Service() {
  // Records taken from the queue in this round count as playing until the round has started them
  // (or has failed: the flag never stays set). It is raised only when a record is taken: a round
  // with nothing to take must not make an idle thread look busy.
  struct TClearOnExit {
    std::atomic<bool>& flag;
    ~TClearOnExit() { flag = false; }
  } clearHolding{holding_};
  // Cleared first: a wake that comes while this round runs makes the next round run at once.
  attention_ = false;

  const TAudioConfig config = config_();
  mute_ = config.Mute;
  if (config.Volume != volume_) {
    volume_ = config.Volume;
    if (player_->Loaded() && (!lastRec_ || !ValidVolume(lastRec_->Volume))) player_->SetVolume(volume_);
  }

  // Take everything queued (label "TAudio.PopAudioRec").
  // Only this thread takes from the queue, so a record counted there is there to be taken.
  const auto take = [this]() -> std::unique_ptr<TAudioRec> {
    if (queue_.Count() == 0) return nullptr;
    holding_ = true;
    return queue_.Pop();
  };
  std::unique_ptr<TAudioRec> rec = std::move(taken_);
  if (!rec) rec = take();
  for (; rec; rec = take()) {
    try {
      if (rec->Priority == ppHigh) {
        // Cuts off the current sound and what is queued; plays even when muted.
        StopPlayer();
        fifo_.clear();
        StartRecord(std::move(rec));
      } else {
        fifo_.push_back(std::move(rec));
      }
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TAudio.PopAudioRec"), ExceptionText(std::current_exception()));
    }
  }

  // The end of the current file (label "TAudio.CheckStopped").
  try {
    if (player_->Loaded()) {
      const int64_t duration = player_->DurationMs();
      const bool ended = player_->State() == TMediaPlayer::psStopped ||
                         (duration > 0 && player_->PositionMs() >= duration);
      if (ended) {
        const QString error = player_->TakeError();
        if (!error.isEmpty())
          WriteLog(ltError, QStringLiteral("TAudio.CheckStopped"),
                   (lastRec_ ? lastRec_->Filename + QStringLiteral(": ") : QString()) + error);
        StopPlayer();
      }
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.CheckStopped"), ExceptionText(std::current_exception()));
    StopPlayer();
  }

  // The next file. Missing and muted records are consumed here at once, so that the queue never
  // waits on a file that will not play.
  while (!player_->Loaded() && !fifo_.empty()) {
    std::unique_ptr<TAudioRec> next = std::move(fifo_.front());
    fifo_.pop_front();
    if (mute_) continue;
    StartRecord(std::move(next));
  }

  playing_ = player_->Loaded() || !fifo_.empty();
}

void TAudio::StopPlayer() {
  try {
    if (player_->Loaded()) {
      player_->Stop();
      player_->Unload();
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.DoStop"), ExceptionText(std::current_exception()));
  }
  lastRec_.reset();
}

float TAudio::RecordVolume(const TAudioRec& rec) const { return ValidVolume(rec.Volume) ? rec.Volume : volume_; }

bool TAudio::StartRecord(std::unique_ptr<TAudioRec> rec) {
  if (rec->Filename.isEmpty()) return false;  // a stop request
  const QString fileName = ConvertFilename(rec->Filename, CorrectedNow());
  try {
    if (!QFileInfo(fileName).isFile()) {
      ReportMissing(fileName);
      return false;
    }
    if (!player_->Load(fileName)) {
      WriteLog(ltError, QStringLiteral("TAudio.DoPlay-") + fileName, QStringLiteral("cannot open"));
      return false;
    }
    player_->SetVolume(RecordVolume(*rec));
    player_->Play();
    lastRec_ = std::move(rec);
    return true;
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.DoPlay-") + fileName, ExceptionText(std::current_exception()));
    StopPlayer();
    return false;
  }
}

void TAudio::ReportMissing(const QString& fileName) {
  // Once per file: without the voice pack every announcement would repeat the same lines.
  if (reportedMissing_.contains(fileName)) return;
  reportedMissing_.insert(fileName);
  WriteLog(ltError, QStringLiteral("TAudio.DoPlay-") + fileName, QStringLiteral("File not found"));
}

QString TAudio::ConvertFilename(const QString& fileName, TDateTime now) {
  const QFileInfo info(fileName);
  const QString base = info.completeBaseName();
  if (!fileName.contains(QLatin1String("ReachTime20"), Qt::CaseInsensitive) ||
      !base.startsWith(QLatin1String("ReachTime"), Qt::CaseInsensitive) || base.size() < 14 + 9)
    return fileName;
  const QString stamp = base.right(14);
  bool ok = true;
  int parts[6];
  const int starts[6] = {0, 4, 6, 8, 10, 12};
  const int lengths[6] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6 && ok; ++i) parts[i] = stamp.mid(starts[i], lengths[i]).toInt(&ok);
  if (!ok) return fileName;
  const TDateTime reach = TDateTime::Encode(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  if (reach.IsZero()) return fileName;

  QString name;
  if (now > reach) {
    name = QStringLiteral("0-.mp3");
  } else {
    const int64_t seconds = (reach - now).count() / 1000;
    name = seconds < 121 ? QString::number(seconds / 10 * 10) + QStringLiteral("-.mp3") : QStringLiteral("120+.mp3");
  }
  const QString converted = info.dir().filePath(name);
  WriteDebug(QStringLiteral("ReachTime:") + converted);
  return converted;
}

QString TAudio::FileFilter() {
  return QStringLiteral("Sound files (*.mp3 *.wav *.ogg *.oga *.flac *.m4a);;All files (*)");
}
