#pragma once
// The version check: a worker reads the newest version from the product page; the main window
// looks for its answer every 10 s, seven times at the most.

#include <QColor>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "common/worker.h"

struct TVersionCheckSettings {
  QString Url;  // empty: the check is off
  int ConnectTimeoutMs = 10'000;
  int ReadTimeoutMs = 10'000;
  QByteArray UserAgent;
};

class TVersionCheck {
 public:
  static constexpr int MaxAttempts = 7;
  // verdict(text, colour) is called from CheckVersion, on the caller's thread.
  TVersionCheck(TVersionCheckSettings settings, std::function<void(const QString&, const QColor&)> verdict,
                QString runningVersion);
  ~TVersionCheck();

  // Starts the download.
  void Start();
  // The timer-event handler: Done once the answer is shown or the attempts are used up.
  void CheckVersion(bool& done);
  QString NewestVersion() const;
  // The download has ended, with or without an answer.
  bool Finished() const { return FFinished; }

 private:
  void Stop();
  TVersionCheckSettings FSettings;
  std::function<void(const QString&, const QColor&)> FVerdict;
  QString FRunningVersion;
  int FAttempts = 0;
  std::atomic<bool> FFinished{false};
  mutable std::mutex FMutex;
  QString FNewest;
  TWorker FWorker{QStringLiteral("THTTPNewestVersion")};
};
