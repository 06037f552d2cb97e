#include "sound/media_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <deque>
#include <mutex>
#include <future>
#include <utility>

#include "common/log.h"

// What a core reports to: its player, until the player leaves the core (destroyed or abandoned).
struct TQtPlayerLink {
  std::mutex mutex;
  TQtMediaPlayer* owner = nullptr;
  template <class F>
  void Call(F&& f) {
    std::lock_guard lock(mutex);
    if (owner) f(owner);
  }
};

// The Qt objects live on the player thread; every call into them is a task queued to that thread.
// The player thread never waits for the sound thread, so the two cannot deadlock.
class TQtPlayerCore : public QObject {
  Q_OBJECT
 public:
  explicit TQtPlayerCore(std::shared_ptr<TQtPlayerLink> link) : FLink(std::move(link)) {}

  // Queues a task for the player thread. The tasks pass through our own lock rather than inside
  // Qt's event, so the hand-over is plain to see (also for ThreadSanitizer, which cannot see Qt's).
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(FTasksMutex);
      FTasks.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
  }
  Q_INVOKABLE void RunPending() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(FTasksMutex);
        if (FTasks.empty()) return;
        task = std::move(FTasks.front());
        FTasks.pop_front();
      }
      task();
    }
  }

  // Runs on the player thread.
  void Create() {
    FOutput = new QAudioOutput(this);
    FPlayer = new QMediaPlayer(this);
    FPlayer->setAudioOutput(FOutput);
    connect(FPlayer, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
      if (s == QMediaPlayer::StoppedState) Ended();
    });
    connect(FPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::InvalidMedia && !FStarted) FFailed = true;
      if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) Ended();
    });
    connect(FPlayer, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
      if (!FStarted) {
        // Failed while loading: Play reports it, or the file would seem to play for ever.
        FFailed = true;
        FFailText = text;
        return;
      }
      FLink->Call([&](TQtMediaPlayer* owner) { owner->CoreError(text); });
      Ended();
    });
    connect(FPlayer, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
      const int64_t d = FPlayer->duration();
      FLink->Call([&](TQtMediaPlayer* owner) { owner->CorePosition(FGeneration, p, d); });
    });
    connect(FPlayer, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
      const int64_t p = FPlayer->position();
      FLink->Call([&](TQtMediaPlayer* owner) { owner->CorePosition(FGeneration, p, d); });
    });
  }
  // Runs on the player thread: the Qt objects go with the thread they live on.
  void Destroy() {
    delete FPlayer;
    delete FOutput;
    FPlayer = nullptr;
    FOutput = nullptr;
  }
  void Load(int generation, const QString& fileName) {
    FGeneration = generation;
    FStarted = false;
    FFailed = false;
    FFailText.clear();
    FPlayer->setSource(QUrl::fromLocalFile(fileName));
  }
  void Unload() {
    FStarted = false;
    FPlayer->stop();
    FPlayer->setSource(QUrl());
  }
  void Play() {
    FStarted = true;
    if (FFailed) {
      const QString text = FFailText.isEmpty() ? QStringLiteral("invalid media") : FFailText;
      FLink->Call([&](TQtMediaPlayer* owner) { owner->CoreError(text); });
      Ended();
      return;
    }
    FPlayer->play();
  }
  void Stop() {
    FStarted = false;
    FPlayer->stop();
  }
  void SetVolume(float v) { FOutput->setVolume(v); }

 private:
  // Only an end after our own Play counts: a late message of an earlier file must not stop the next.
  void Ended() {
    if (!FStarted) return;
    FStarted = false;
    FLink->Call([&](TQtMediaPlayer* owner) { owner->CoreStopped(FGeneration); });
  }
  std::shared_ptr<TQtPlayerLink> FLink;
  std::mutex FTasksMutex;
  std::deque<std::function<void()>> FTasks;
  QAudioOutput* FOutput = nullptr;
  QMediaPlayer* FPlayer = nullptr;
  int FGeneration = 0;
  bool FStarted = false;
  bool FFailed = false;
  QString FFailText;
};

// Qt Multimedia's GStreamer back end can lock up inside a call (setSource racing its own
// streaming thread); a call that has not returned within the limit is given up.
TQtMediaPlayer::TQtMediaPlayer(std::chrono::milliseconds callLimit, std::function<void()> onPlayerThread)
    : FCallLimit(callLimit), FOnPlayerThread(std::move(onPlayerThread)) {}

TQtMediaPlayer::~TQtMediaPlayer() {
  if (!FCore) return;
  if (RunOnCore([](TQtPlayerCore* core) { core->Destroy(); })) {
    LeaveCore();
    FThread->quit();
    FThread->wait();
    // The thread has ended, so nothing runs in the core any more.
    delete FCore;
    delete FThread;
  } else {
    LeaveCore();
  }
}

bool TQtMediaPlayer::EnsureCore() {
  if (FCore) return true;
  if (FAbandoned > MaxReplacements) return false;
  FLink = std::make_shared<TQtPlayerLink>();
  FLink->owner = this;
  FThread = new QThread;
  FThread->setObjectName(QStringLiteral("TAudioPlayer"));
  FCore = new TQtPlayerCore(FLink);
  FCore->moveToThread(FThread);
  FThread->start();
  ++FThreadsStarted;
  return RunOnCore([hook = FOnPlayerThread](TQtPlayerCore* core) {
    if (hook) hook();
    core->Create();
  });
}

void TQtMediaPlayer::LeaveCore() {
  std::lock_guard lock(FLink->mutex);
  FLink->owner = nullptr;
}

void TQtMediaPlayer::AbandonCore() {
  LeaveCore();
  FCore = nullptr;
  FThread = nullptr;
  ++FGeneration;
  FState = psStopped;
  FLoaded = false;
  ++FAbandoned;
  WriteLog(ltError, QStringLiteral("TQtMediaPlayer.Run"),
           FAbandoned > MaxReplacements ? QStringLiteral("the player stopped responding; sound is off")
                                        : QStringLiteral("the player stopped responding and is replaced"));
}

bool TQtMediaPlayer::Run(std::function<void(TQtPlayerCore*)> task) {
  return EnsureCore() && RunOnCore(std::move(task));
}

bool TQtMediaPlayer::RunOnCore(std::function<void(TQtPlayerCore*)> task) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  TQtPlayerCore* core = FCore;
  FCore->Post([core, task = std::move(task), done] {
    task(core);
    done->set_value();
  });
  if (finished.wait_for(FCallLimit) == std::future_status::ready) return true;
  AbandonCore();
  return false;
}

void TQtMediaPlayer::SetOnChange(std::function<void()> onChange) {
  std::lock_guard lock(FCallbackMutex);
  FOnChange = std::move(onChange);
}

bool TQtMediaPlayer::Load(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) {
    Unload();
    return false;
  }
  const int generation = ++FGeneration;
  FState = psStopped;
  FPosition = 0;
  FDuration = 0;
  if (!Run([generation, fileName](TQtPlayerCore* core) { core->Load(generation, fileName); })) return false;
  FLoaded = true;
  return true;
}

void TQtMediaPlayer::Unload() {
  ++FGeneration;
  FState = psStopped;
  FPosition = 0;
  FDuration = 0;
  if (FLoaded) Run([](TQtPlayerCore* core) { core->Unload(); });
  FLoaded = false;
}

void TQtMediaPlayer::Play() {
  if (!FLoaded) return;
  FState = psPlaying;
  if (!Run([](TQtPlayerCore* core) { core->Play(); })) FState = psStopped;
}

void TQtMediaPlayer::Stop() {
  FState = psStopped;
  if (FLoaded) Run([](TQtPlayerCore* core) { core->Stop(); });
}

void TQtMediaPlayer::SetVolume(float volume) {
  Run([volume](TQtPlayerCore* core) { core->SetVolume(volume); });
}

void TQtMediaPlayer::CoreStopped(int generation) {
  if (generation != FGeneration.load()) return;
  FState = psStopped;
  Notify();
}

void TQtMediaPlayer::CorePosition(int generation, int64_t position, int64_t duration) {
  if (generation != FGeneration.load()) return;
  FPosition = position;
  FDuration = duration;
}

void TQtMediaPlayer::CoreError(const QString& text) {
  std::lock_guard lock(FCallbackMutex);
  FError = text;
}

QString TQtMediaPlayer::TakeError() {
  std::lock_guard lock(FCallbackMutex);
  return std::exchange(FError, QString());
}

void TQtMediaPlayer::Notify() {
  std::lock_guard lock(FCallbackMutex);
  if (FOnChange) FOnChange();
}

std::unique_ptr<TMediaPlayer> CreateDefaultMediaPlayer() { return std::make_unique<TQtMediaPlayer>(); }

#include "media_player.moc"
