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
  explicit TQtPlayerCore(std::shared_ptr<TQtPlayerLink> link) : link_(std::move(link)) {}

  // Queues a task for the player thread. The tasks pass through our own lock rather than inside
  // Qt's event, so the hand-over is plain to see (also for ThreadSanitizer, which cannot see Qt's).
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(tasksMutex_);
      tasks_.push_back(std::move(task));
    }
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
  }
  Q_INVOKABLE void RunPending() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(tasksMutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  // Runs on the player thread.
  void Create() {
    output_ = new QAudioOutput(this);
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
      if (s == QMediaPlayer::StoppedState) Ended();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::InvalidMedia && !started_) failed_ = true;
      if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) Ended();
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
      if (!started_) {
        // Failed while loading: Play reports it, or the file would seem to play for ever.
        failed_ = true;
        failText_ = text;
        return;
      }
      link_->Call([&](TQtMediaPlayer* owner) { owner->CoreError(text); });
      Ended();
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
      const int64_t d = player_->duration();
      link_->Call([&](TQtMediaPlayer* owner) { owner->CorePosition(generation_, p, d); });
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
      const int64_t p = player_->position();
      link_->Call([&](TQtMediaPlayer* owner) { owner->CorePosition(generation_, p, d); });
    });
  }
  // Runs on the player thread: the Qt objects go with the thread they live on.
  void Destroy() {
    delete player_;
    delete output_;
    player_ = nullptr;
    output_ = nullptr;
  }
  void Load(int generation, const QString& fileName) {
    generation_ = generation;
    started_ = false;
    failed_ = false;
    failText_.clear();
    player_->setSource(QUrl::fromLocalFile(fileName));
  }
  void Unload() {
    started_ = false;
    player_->stop();
    player_->setSource(QUrl());
  }
  void Play() {
    started_ = true;
    if (failed_) {
      const QString text = failText_.isEmpty() ? QStringLiteral("invalid media") : failText_;
      link_->Call([&](TQtMediaPlayer* owner) { owner->CoreError(text); });
      Ended();
      return;
    }
    player_->play();
  }
  void Stop() {
    started_ = false;
    player_->stop();
  }
  void SetVolume(float v) { output_->setVolume(v); }

 private:
  // Only an end after our own Play counts: a late message of an earlier file must not stop the next.
  void Ended() {
    if (!started_) return;
    started_ = false;
    link_->Call([&](TQtMediaPlayer* owner) { owner->CoreStopped(generation_); });
  }
  std::shared_ptr<TQtPlayerLink> link_;
  std::mutex tasksMutex_;
  std::deque<std::function<void()>> tasks_;
  QAudioOutput* output_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  int generation_ = 0;
  bool started_ = false;
  bool failed_ = false;
  QString failText_;
};

namespace {
// Qt Multimedia's GStreamer back end can lock up inside a call (setSource racing its own
// streaming thread); a call that has not returned by then is given up.
constexpr auto CallLimit = std::chrono::seconds(5);
}  // namespace

TQtMediaPlayer::TQtMediaPlayer() { StartCore(); }

TQtMediaPlayer::~TQtMediaPlayer() {
  if (Run([](TQtPlayerCore* core) { core->Destroy(); })) {
    LeaveCore();
    thread_->quit();
    thread_->wait();
    // The thread has ended, so nothing runs in the core any more.
    delete core_;
    delete thread_;
  } else {
    LeaveCore();
  }
}

void TQtMediaPlayer::StartCore() {
  link_ = std::make_shared<TQtPlayerLink>();
  link_->owner = this;
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("TAudioPlayer"));
  core_ = new TQtPlayerCore(link_);
  core_->moveToThread(thread_);
  thread_->start();
  Run([](TQtPlayerCore* core) { core->Create(); });
}

void TQtMediaPlayer::LeaveCore() {
  std::lock_guard lock(link_->mutex);
  link_->owner = nullptr;
}

bool TQtMediaPlayer::Run(std::function<void(TQtPlayerCore*)> task) {
  if (!core_) return false;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  TQtPlayerCore* core = core_;
  core_->Post([core, task = std::move(task), done] {
    task(core);
    done->set_value();
  });
  if (finished.wait_for(CallLimit) == std::future_status::ready) return true;
  // The player thread is stuck inside Qt Multimedia. It is left behind (it may never return, so
  // it cannot be joined or freed) and a new one takes its place.
  qWarning("TQtMediaPlayer: the player stopped responding and was replaced");
  LeaveCore();
  core_ = nullptr;
  thread_ = nullptr;
  ++generation_;
  state_ = psStopped;
  loaded_ = false;
  StartCore();
  return false;
}

void TQtMediaPlayer::SetOnChange(std::function<void()> onChange) {
  std::lock_guard lock(callbackMutex_);
  onChange_ = std::move(onChange);
}

bool TQtMediaPlayer::Load(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) {
    Unload();
    return false;
  }
  const int generation = ++generation_;
  state_ = psStopped;
  position_ = 0;
  duration_ = 0;
  if (!Run([generation, fileName](TQtPlayerCore* core) { core->Load(generation, fileName); })) return false;
  loaded_ = true;
  return true;
}

void TQtMediaPlayer::Unload() {
  ++generation_;
  state_ = psStopped;
  position_ = 0;
  duration_ = 0;
  if (loaded_) Run([](TQtPlayerCore* core) { core->Unload(); });
  loaded_ = false;
}

void TQtMediaPlayer::Play() {
  if (!loaded_) return;
  state_ = psPlaying;
  if (!Run([](TQtPlayerCore* core) { core->Play(); })) state_ = psStopped;
}

void TQtMediaPlayer::Stop() {
  state_ = psStopped;
  if (loaded_) Run([](TQtPlayerCore* core) { core->Stop(); });
}

void TQtMediaPlayer::SetVolume(float volume) {
  Run([volume](TQtPlayerCore* core) { core->SetVolume(volume); });
}

void TQtMediaPlayer::CoreStopped(int generation) {
  if (generation != generation_.load()) return;
  state_ = psStopped;
  Notify();
}

void TQtMediaPlayer::CorePosition(int generation, int64_t position, int64_t duration) {
  if (generation != generation_.load()) return;
  position_ = position;
  duration_ = duration;
}

void TQtMediaPlayer::CoreError(const QString& text) {
  std::lock_guard lock(callbackMutex_);
  error_ = text;
}

QString TQtMediaPlayer::TakeError() {
  std::lock_guard lock(callbackMutex_);
  return std::exchange(error_, QString());
}

void TQtMediaPlayer::Notify() {
  std::lock_guard lock(callbackMutex_);
  if (onChange_) onChange_();
}

std::unique_ptr<TMediaPlayer> CreateDefaultMediaPlayer() { return std::make_unique<TQtMediaPlayer>(); }

#include "media_player.moc"
