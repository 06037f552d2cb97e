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
    std::lock_guard lock(FMutex);
    FOnChange = std::move(onChange);
  }
  bool Load(const QString& fileName) override {
    std::lock_guard lock(FMutex);
    FCalls << QStringLiteral("load ") + fileName;
    FLoaded = fileName;
    FState = psStopped;
    return true;
  }
  void Unload() override {
    std::lock_guard lock(FMutex);
    FLoaded.clear();
    FState = psStopped;
  }
  bool Loaded() const override {
    std::lock_guard lock(FMutex);
    return !FLoaded.isEmpty();
  }
  void Play() override {
    std::lock_guard lock(FMutex);
    FCalls << QStringLiteral("play");
    FState = psPlaying;
  }
  void Stop() override {
    std::lock_guard lock(FMutex);
    FCalls << QStringLiteral("stop");
    FState = psStopped;
  }
  TState State() const override {
    std::lock_guard lock(FMutex);
    return FState;
  }
  int64_t PositionMs() const override { return 0; }
  int64_t DurationMs() const override { return 0; }
  void SetVolume(float volume) override {
    std::lock_guard lock(FMutex);
    FVolumes.push_back(volume);
  }

  // The current file ends by itself, as the real player reports it.
  void Finish() {
    std::function<void()> notify;
    {
      std::lock_guard lock(FMutex);
      FState = psStopped;
      notify = FOnChange;
    }
    if (notify) notify();
  }
  QString Current() const {
    std::lock_guard lock(FMutex);
    return FLoaded;
  }
  // Files loaded so far, in order.
  QStringList Loads() const {
    std::lock_guard lock(FMutex);
    QStringList out;
    for (const QString& c : FCalls)
      if (c.startsWith(QLatin1String("load "))) out << c.mid(5);
    return out;
  }
  std::vector<float> Volumes() const {
    std::lock_guard lock(FMutex);
    return FVolumes;
  }

 private:
  mutable std::mutex FMutex;
  std::function<void()> FOnChange;
  QStringList FCalls;
  QString FLoaded;
  TState FState = psStopped;
  std::vector<float> FVolumes;
};

