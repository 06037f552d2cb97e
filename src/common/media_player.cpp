#include "common/media_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QThread>
#include <QUrl>

// The Qt objects live on the player thread; every call into them is a blocking invocation on that
// thread, which never waits for the sound thread, so the two cannot deadlock.
class TQtPlayerCore : public QObject {
 public:
  explicit TQtPlayerCore(TQtMediaPlayer* owner) : owner_(owner) {}

  // Runs on the player thread.
  void Create() {
    output_ = new QAudioOutput(this);
    player_ = new QMediaPlayer(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
      if (s == QMediaPlayer::StoppedState) Ended();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) Ended();
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this] { Ended(); });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
      owner_->CorePosition(generation_, p, player_->duration());
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
      owner_->CorePosition(generation_, player_->position(), d);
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
    player_->setSource(QUrl::fromLocalFile(fileName));
  }
  void Unload() {
    started_ = false;
    player_->stop();
    player_->setSource(QUrl());
  }
  void Play() {
    started_ = true;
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
    owner_->CoreStopped(generation_);
  }
  TQtMediaPlayer* owner_;
  QAudioOutput* output_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  int generation_ = 0;
  bool started_ = false;
};

namespace {
template <class F>
void RunOn(QObject* target, F&& f) {
  QMetaObject::invokeMethod(target, std::forward<F>(f), Qt::BlockingQueuedConnection);
}
}  // namespace

TQtMediaPlayer::TQtMediaPlayer() {
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("TAudioPlayer"));
  core_ = new TQtPlayerCore(this);
  core_->moveToThread(thread_);
  thread_->start();
  RunOn(core_, [this] { core_->Create(); });
}

TQtMediaPlayer::~TQtMediaPlayer() {
  RunOn(core_, [this] { core_->Destroy(); });
  thread_->quit();
  thread_->wait();
  // The thread has ended, so nothing runs in the core any more.
  delete core_;
  core_ = nullptr;
  delete thread_;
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
  RunOn(core_, [this, generation, fileName] { core_->Load(generation, fileName); });
  loaded_ = true;
  return true;
}

void TQtMediaPlayer::Unload() {
  ++generation_;
  state_ = psStopped;
  position_ = 0;
  duration_ = 0;
  if (loaded_) RunOn(core_, [this] { core_->Unload(); });
  loaded_ = false;
}

void TQtMediaPlayer::Play() {
  if (!loaded_) return;
  state_ = psPlaying;
  RunOn(core_, [this] { core_->Play(); });
}

void TQtMediaPlayer::Stop() {
  state_ = psStopped;
  if (loaded_) RunOn(core_, [this] { core_->Stop(); });
}

void TQtMediaPlayer::SetVolume(float volume) {
  RunOn(core_, [this, volume] { core_->SetVolume(volume); });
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

void TQtMediaPlayer::Notify() {
  std::lock_guard lock(callbackMutex_);
  if (onChange_) onChange_();
}

std::unique_ptr<TMediaPlayer> CreateDefaultMediaPlayer() { return std::make_unique<TQtMediaPlayer>(); }
