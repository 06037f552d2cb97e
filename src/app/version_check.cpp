/*
 * Fetches the newest version text on a worker thread and turns it into a verdict on the thread
 * that polls for it. Start launches the download, whose trimmed result lands in FNewest under
 * FMutex. CheckVersion reads that field on each call and either reports through FVerdict or counts
 * a vain attempt.
 */
#include "app/version_check.h"

#include "app/quick_settings.h"
#include "common/http_client.h"
#include "common/log.h"

TVersionCheck::TVersionCheck(TVersionCheckSettings settings,
                             std::function<void(const QString&, const QColor&)> verdict, QString runningVersion)
    : FSettings(std::move(settings)), FVerdict(std::move(verdict)), FRunningVersion(std::move(runningVersion)) {}

TVersionCheck::~TVersionCheck() { Stop(); }

void TVersionCheck::Stop() { FWorker.Stop(); }

void TVersionCheck::Start() {
  if (FSettings.Url.isEmpty() || FWorker.Running()) return;
  FAttempts = 0;
  FWorker.Start([this] {
    // Its destructor sets FFinished on each way out of the worker function, so Finished also turns
    // true after a failed download.
    struct TMarkFinished {
      std::atomic<bool>& flag;
      ~TMarkFinished() { flag = true; }
    } mark{FFinished};
    FWorker.Cycle([this] {
      THttpClient http;
      THttpRequest request;
      request.Url = FSettings.Url;
      request.ConnectTimeoutMs = FSettings.ConnectTimeoutMs;
      request.ReadTimeoutMs = FSettings.ReadTimeoutMs;
      if (!FSettings.UserAgent.isEmpty()) request.UserAgent = FSettings.UserAgent;
      request.MaxBytes = 1024 * 1024;
      request.Cancel = FWorker.CancelFlag();
      const THttpResult result = http.Perform(request);
      if (!result.Ok()) {
        WriteLog(ltError, QStringLiteral("THTTPNewestVersion.DoNow"),
                 QString::fromLatin1(HttpOutcomeName(result.Outcome)));
        return;
      }
      const QString newest = ParseNewestVersion(QString::fromUtf8(result.Body));
      std::lock_guard lock(FMutex);
      FNewest = newest.trimmed();
    });
  });
}

QString TVersionCheck::NewestVersion() const {
  std::lock_guard lock(FMutex);
  return FNewest;
}

void TVersionCheck::CheckVersion(bool& done) {
  ++FAttempts;
  const QString newest = NewestVersion();
  if (newest.isEmpty()) {
    // With MaxAttempts at 7, the first six empty looks leave done false; the seventh sets it and
    // stops the worker.
    done = FAttempts >= MaxAttempts;
    if (done) Stop();
    return;
  }
  // Set before the comparison, so done is already true if CompareVersions throws.
  done = true;
  Stop();
  // An unparsable version throws here; the timer service logs it.
  const TVersionVerdict verdict = CompareVersions(newest, FRunningVersion);
  if (FVerdict) FVerdict(verdict.Text, verdict.Color);
}
