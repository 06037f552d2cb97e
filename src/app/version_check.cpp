#include "app/version_check.h"

#include "app/quick_settings.h"
#include "common/http_client.h"
#include "common/log.h"

TVersionCheck::TVersionCheck(TVersionCheckSettings settings,
                             std::function<void(const QString&, const QColor&)> verdict, QString runningVersion)
    : settings_(std::move(settings)), verdict_(std::move(verdict)), runningVersion_(std::move(runningVersion)) {}

TVersionCheck::~TVersionCheck() { Stop(); }

void TVersionCheck::Stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void TVersionCheck::Start() {
  if (settings_.Url.isEmpty() || thread_.joinable()) return;
  attempts_ = 0;
  thread_ = std::thread([this] {
    struct TMarkFinished {
      std::atomic<bool>& flag;
      ~TMarkFinished() { flag = true; }
    } mark{finished_};
    try {
      THttpClient http;
      THttpRequest request;
      request.Url = settings_.Url;
      request.ConnectTimeoutMs = settings_.ConnectTimeoutMs;
      request.ReadTimeoutMs = settings_.ReadTimeoutMs;
      if (!settings_.UserAgent.isEmpty()) request.UserAgent = settings_.UserAgent;
      request.MaxBytes = 1024 * 1024;
      request.Cancel = &cancel_;
      const THttpResult result = http.Perform(request);
      if (!result.Ok()) {
        WriteLog(ltError, QStringLiteral("THTTPNewestVersion.DoNow"),
                 QString::fromLatin1(HttpOutcomeName(result.Outcome)));
        return;
      }
      const QString newest = ParseNewestVersion(QString::fromUtf8(result.Body));
      std::lock_guard lock(mutex_);
      newest_ = newest.trimmed();
    } catch (const std::exception& e) {
      WriteLog(ltError, QStringLiteral("THTTPNewestVersion.Execute"), QString::fromUtf8(e.what()));
    }
  });
}

QString TVersionCheck::NewestVersion() const {
  std::lock_guard lock(mutex_);
  return newest_;
}

void TVersionCheck::CheckVersion(bool& done) {
  ++attempts_;
  const QString newest = NewestVersion();
  if (newest.isEmpty()) {
    done = attempts_ >= MaxAttempts;
    if (done) Stop();
    return;
  }
  done = true;
  Stop();
  // An unparsable version throws here; the timer service logs it.
  const TVersionVerdict verdict = CompareVersions(newest, runningVersion_);
  if (verdict_) verdict_(verdict.Text, verdict.Color);
}
