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
    : FConfig(std::move(config)), FPlayer(player ? std::move(player) : CreateDefaultMediaPlayer()) {
  try {
    FVolume = FConfig().Volume;
    FPlayer->SetOnChange([this] { Wake(); });
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.AudioInit"), ExceptionText(std::current_exception()));
  }
}

TAudio::~TAudio() {
  FWorker.Stop();
  try {
    FPlayer->SetOnChange(nullptr);
    if (FPlayer->Loaded()) {
      FPlayer->Stop();
      FPlayer->Unload();
    }
    FPlayer.reset();
    FFifo.clear();
    FLastRec.reset();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.AudioFinal"), ExceptionText(std::current_exception()));
  }
}

void TAudio::Start() {
  if (FWorker.Running()) return;
  const TAudioConfig config = FConfig();
  if (config.EnabledStartSound && !config.StartSoundFile.isEmpty())
    FFifo.push_back(std::make_unique<TAudioRec>(TAudioRec{config.StartSoundFile, ppNormal, StartSoundVolume}));
  FWorker.Watch(FQueue);
  FWorker.Start([this] { Execute(); });
}

void TAudio::PlaySoundFile(const QString& fileName) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
  FQueue.Push(std::make_unique<TAudioRec>(TAudioRec{fileName, ppNormal, FConfig().Volume}));
}

void TAudio::PlayBeep() {
  const TAudioConfig config = FConfig();
  FQueue.Push(std::make_unique<TAudioRec>(TAudioRec{config.BeepSoundFile, ppNormal, config.Volume}));
}

void TAudio::RequestAudioStop() {
  // A ppHigh record without a file stops and flushes in queue order, so the records that the
  // caller queues next are not caught by its own stop.
  FQueue.Push(std::make_unique<TAudioRec>(TAudioRec{QString(), ppHigh, 0}));
}

void TAudio::Wake() { FWorker.Notify(); }

void TAudio::Execute() {
  while (FWorker.Cycle([&] {
    Service();
    // While a file plays, look at the player now and then in case its end is never reported.
    FWorker.Wait(FPlayer->Loaded() ? TDeadline::After(500ms) : TDeadline::Never(), woWork);
  })) {
  }
}

void TAudio::Service() {
  // Records taken from the queue in this round count as playing until the round has started them
  // (or has failed: the flag never stays set). It is raised only when a record is taken: a round
  // with nothing to take must not make an idle thread look busy.
  struct TClearOnExit {
    std::atomic<bool>& flag;
    ~TClearOnExit() { flag = false; }
  } clearHolding{FHolding};

  const TAudioConfig config = FConfig();
  FMute = config.Mute;
  if (config.Volume != FVolume) {
    FVolume = config.Volume;
    if (FPlayer->Loaded() && (!FLastRec || !ValidVolume(FLastRec->Volume))) FPlayer->SetVolume(FVolume);
  }

  // Take everything queued (label "TAudio.PopAudioRec").
  // Only this thread takes from the queue, so a record counted there is there to be taken.
  const auto take = [this]() -> std::unique_ptr<TAudioRec> {
    if (FQueue.Count() == 0) return nullptr;
    FHolding = true;
    return FQueue.Pop();
  };
  for (std::unique_ptr<TAudioRec> rec = take(); rec; rec = take()) {
    try {
      if (rec->Priority == ppHigh) {
        // Cuts off the current sound and what is queued; plays even when muted.
        StopPlayer();
        FFifo.clear();
        StartRecord(std::move(rec));
      } else {
        FFifo.push_back(std::move(rec));
      }
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TAudio.PopAudioRec"), ExceptionText(std::current_exception()));
    }
  }

  // The end of the current file (label "TAudio.CheckStopped").
  try {
    if (FPlayer->Loaded()) {
      const int64_t duration = FPlayer->DurationMs();
      const bool ended = FPlayer->State() == TMediaPlayer::psStopped ||
                         (duration > 0 && FPlayer->PositionMs() >= duration);
      if (ended) {
        const QString error = FPlayer->TakeError();
        if (!error.isEmpty())
          WriteLog(ltError, QStringLiteral("TAudio.CheckStopped"),
                   (FLastRec ? FLastRec->Filename + QStringLiteral(": ") : QString()) + error);
        StopPlayer();
      }
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.CheckStopped"), ExceptionText(std::current_exception()));
    StopPlayer();
  }

  // The next file. Missing and muted records are consumed here at once, so that the queue never
  // waits on a file that will not play.
  while (!FPlayer->Loaded() && !FFifo.empty()) {
    std::unique_ptr<TAudioRec> next = std::move(FFifo.front());
    FFifo.pop_front();
    if (FMute) continue;
    StartRecord(std::move(next));
  }

  FPlaying = FPlayer->Loaded() || !FFifo.empty();
}

void TAudio::StopPlayer() {
  try {
    if (FPlayer->Loaded()) {
      FPlayer->Stop();
      FPlayer->Unload();
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.DoStop"), ExceptionText(std::current_exception()));
  }
  FLastRec.reset();
}

float TAudio::RecordVolume(const TAudioRec& rec) const { return ValidVolume(rec.Volume) ? rec.Volume : FVolume; }

bool TAudio::StartRecord(std::unique_ptr<TAudioRec> rec) {
  if (rec->Filename.isEmpty()) return false;  // a stop request
  const QString fileName = ConvertFilename(rec->Filename, CorrectedNow());
  try {
    if (!QFileInfo(fileName).isFile()) {
      ReportMissing(fileName);
      return false;
    }
    if (!FPlayer->Load(fileName)) {
      WriteLog(ltError, QStringLiteral("TAudio.DoPlay-") + fileName, QStringLiteral("cannot open"));
      return false;
    }
    FPlayer->SetVolume(RecordVolume(*rec));
    FPlayer->Play();
    FLastRec = std::move(rec);
    return true;
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TAudio.DoPlay-") + fileName, ExceptionText(std::current_exception()));
    StopPlayer();
    return false;
  }
}

void TAudio::ReportMissing(const QString& fileName) {
  // Once per file: without the voice pack every announcement would repeat the same lines.
  if (FReportedMissing.contains(fileName)) return;
  FReportedMissing.insert(fileName);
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
