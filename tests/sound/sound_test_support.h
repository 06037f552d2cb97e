#pragma once
// Helpers of the sound tests: a scripted media player, the log queue as a list, a bounded wait.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "sound/media_player.h"
#include "support/eventually.h"
#include "support/log_capture.h"

// Plays nothing: it records the calls and stops when the test says the file has ended.
class TFakePlayer final : public TMediaPlayer {
 public:
  void SetOnChange(std::function<void()> onChange) override {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
  }
  bool Load(const QString& fileName) override {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("load ") + fileName;
    loaded_ = fileName;
    state_ = psStopped;
    return true;
  }
  void Unload() override {
    std::lock_guard lock(mutex_);
    loaded_.clear();
    state_ = psStopped;
  }
  bool Loaded() const override {
    std::lock_guard lock(mutex_);
    return !loaded_.isEmpty();
  }
  void Play() override {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("play");
    state_ = psPlaying;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    calls_ << QStringLiteral("stop");
    state_ = psStopped;
  }
  TState State() const override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  int64_t PositionMs() const override { return 0; }
  int64_t DurationMs() const override { return 0; }
  void SetVolume(float volume) override {
    std::lock_guard lock(mutex_);
    volumes_.push_back(volume);
  }

  // The current file ends by itself, as the real player reports it.
  void Finish() {
    std::function<void()> notify;
    {
      std::lock_guard lock(mutex_);
      state_ = psStopped;
      notify = onChange_;
    }
    if (notify) notify();
  }
  QString Current() const {
    std::lock_guard lock(mutex_);
    return loaded_;
  }
  // Files loaded so far, in order.
  QStringList Loads() const {
    std::lock_guard lock(mutex_);
    QStringList out;
    for (const QString& c : calls_)
      if (c.startsWith(QLatin1String("load "))) out << c.mid(5);
    return out;
  }
  std::vector<float> Volumes() const {
    std::lock_guard lock(mutex_);
    return volumes_;
  }

 private:
  mutable std::mutex mutex_;
  std::function<void()> onChange_;
  QStringList calls_;
  QString loaded_;
  TState state_ = psStopped;
  std::vector<float> volumes_;
};

