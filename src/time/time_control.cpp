#include "time/time_control.h"

#include <exception>

#include "common/clock.h"
#include "common/globals.h"
#include "common/http_client.h"
#include "common/kyoshin_offset_follower.h"
#include "common/log.h"
#include "time/ntp_client.h"

using namespace std::chrono_literals;

namespace {
constexpr int MinImageBytes = 1024;
constexpr int MaxPolls = 100;
// The narrowing steps poll over the step before and a little more.
constexpr int MaxFinePolls = 15;
constexpr auto SearchSpan = 16s;

}  // namespace

QString TimeControlBaseUrl(const QString& imageFile, const QString& baseUrl) {
  QString url = imageFile;
  url.replace(QLatin1String("(BaseURL)"), baseUrl);
  url.replace(QLatin1String("[KyoshinType]"), QLatin1String("acmap_s"));
  return url;
}

QString ProbeUrl(const QString& baseUrl, TDateTime second) {
  QString url = baseUrl;
  url.replace(QLatin1String("(date)"), second.ToString(QStringLiteral("yyyyMMdd")));
  url.replace(QLatin1String("(datetime)"), second.ToString(QStringLiteral("yyyyMMddhhmmss")));
  return url;
}

struct THttpImageProbe::TImpl {
  THttpClient client;
  QString baseUrl;
  TTimeControlConfig config;
  const std::atomic<bool>* cancel;
};

THttpImageProbe::THttpImageProbe(QString baseUrl, TTimeControlConfig config, const std::atomic<bool>* cancel)
    : FImpl(new TImpl{{}, std::move(baseUrl), std::move(config), cancel}) {}

THttpImageProbe::~THttpImageProbe() = default;

TImageProbe::TResult THttpImageProbe::Probe(TDateTime second) {
  THttpRequest request;
  request.Url = ProbeUrl(FImpl->baseUrl, second);
  request.Headers = {{"Pragma", "no-cache"}};
  request.UserAgent = FImpl->config.UserAgent.toUtf8();
  request.FollowRedirects = true;
  request.ConnectTimeoutMs = FImpl->config.TimeoutMs;
  request.ReadTimeoutMs = FImpl->config.TimeoutMs;
  request.TotalTimeoutMs = FImpl->config.TimeoutMs;
  request.MaxBytes = 4 * 1024 * 1024;
  request.Cancel = FImpl->cancel;
  const THttpResult r = FImpl->client.Perform(request);
  switch (r.Outcome) {
    case THttpOutcome::Ok: return r.Body.size() > MinImageBytes ? prExists : prMissing;
    case THttpOutcome::TooLarge: return prExists;
    case THttpOutcome::NotFound:
    case THttpOutcome::HttpStatus: return prMissing;
    default: return prFailed;
  }
}

TTimeControl::TTimeControl(QString baseUrl, TConfigSource config) : FBaseUrl(std::move(baseUrl)) {
  FProbes = [this, config = std::move(config)]() -> std::unique_ptr<TImageProbe> {
    return std::make_unique<THttpImageProbe>(FBaseUrl, config ? config() : TTimeControlConfig{},
                                             FWorker.CancelFlag());
  };
}

TTimeControl::TTimeControl(TProbeFactory probes) : FProbes(std::move(probes)) {}

TTimeControl::~TTimeControl() { FWorker.Stop(); }

void TTimeControl::Start() {
  if (FWorker.Running()) return;
  WriteLog(ltInfo, QStringLiteral("TTimeControl"), QStringLiteral("start thread"));
  ResetOffset();
  FWorker.Start([this] { Execute(); });
}

void TTimeControl::NtpSynced() {
  {
    std::lock_guard lock(FMutex);
    FSynced = true;
  }
  FWorker.Notify();
}

void TTimeControl::ForceNow() {
  {
    std::lock_guard lock(FMutex);
    FForceNow = true;
  }
  FWorker.Notify();
}

void TTimeControl::SetEnabled(bool enabled) {
  {
    std::lock_guard lock(FMutex);
    FEnabled = enabled;
  }
  FWorker.Notify();
}

bool TTimeControl::Enabled() const {
  std::lock_guard lock(FMutex);
  return FEnabled;
}

bool TTimeControl::Due() const {
  std::lock_guard lock(FMutex);
  return FEnabled && (FForceNow || FSynced);
}

bool TTimeControl::Stopping() const { return FWorker.Stopping(); }

void TTimeControl::Execute() {
  while (FWorker.Cycle([this] {
    if (!Due()) {
      FWorker.Wait(TDeadline::Never(), woWork);
      return;
    }
    // A failing measurement is logged and the loop goes on: the next NTP exchange tries again.
    try {
      if (!DoNow()) ResetOffset();
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TTimeControl.Execute"), ExceptionText(std::current_exception()));
      ResetOffset();
    }
    {
      std::lock_guard lock(FMutex);
      FForceNow = false;
      FSynced = false;
    }
    ++FMeasurements;
  })) {
  }
  WriteLog(ltInfo, QStringLiteral("TTimeControl"), QStringLiteral("end thread"));
}

void TTimeControl::ResetOffset() {
  if (!Stopping()) Publish(DefaultKyoshinOffsetMs);
}

void TTimeControl::Publish(int64_t differMs) {
  PublishKyoshinOffset(differMs);
  WriteDebug(QStringLiteral("KyoshinOffset - ") + FormatSeconds(differMs));
}

bool TTimeControl::Pause() { return FWorker.Sleep(100ms); }

bool TTimeControl::FindMissing(TImageProbe& probe, TDateTime& t, TDateTime end, std::chrono::milliseconds step) {
  while (t <= end) {
    const TImageProbe::TResult r = probe.Probe(t);
    if (r == TImageProbe::prFailed) return false;
    if (r == TImageProbe::prMissing) return true;
    if (!Pause()) return false;
    t += step;
  }
  return false;
}

bool TTimeControl::PollFrom(TImageProbe& probe, TDateTime second, TDateTime from, std::chrono::milliseconds step,
                            TPollWindow& window) {
  const std::chrono::milliseconds lead = from - CorrectedNow();
  if (lead.count() > 0 && !FWorker.Sleep(lead)) return false;
  window.Found = CorrectedNow();
  for (int polls = 0; polls <= MaxFinePolls; ++polls) {
    const TImageProbe::TResult r = probe.Probe(second);
    if (r == TImageProbe::prFailed || Stopping()) return false;
    // There at once: it came earlier than the second before says, so that one stands.
    if (r == TImageProbe::prExists) return polls > 0;
    if (!FWorker.Sleep(step)) return false;
    window.Missing = window.Found;
    window.Found = CorrectedNow();
  }
  return false;
}

bool TTimeControl::DoNow() {
  try {
    std::unique_ptr<TImageProbe> probe = FProbes();
    if (!probe) return false;

    const TDateTime end = CorrectedNow() + SearchSpan;
    TDateTime t = (CorrectedNow() - SearchSpan).TruncSecond();
    if (t.Decode().second % 2) t = t - 1s;
    // Coarse, then fine: the first even second whose image is not published yet.
    if (!FindMissing(*probe, t, end, 4s)) return false;
    t = t - 6s;
    if (!FindMissing(*probe, t, end, 2s)) return false;
    t += 2s;  // certainly not published yet

    TDateTime stamp = CorrectedNow();  // just before the latest poll
    TDateTime lastMissing;             // just before the poll before it, which found nothing
    int polls = 0;
    while (true) {
      const TImageProbe::TResult r = probe->Probe(t);
      if (r == TImageProbe::prFailed) return false;
      if (r == TImageProbe::prExists) break;
      if (Stopping()) return false;
      // Gave up waiting for the image: the site is down or far behind; no measurement.
      if (++polls > MaxPolls) return false;
      if (!Pause()) return false;
      lastMissing = stamp;
      stamp = CorrectedNow();
    }
    // An image that exists at the first poll says nothing about when it appeared.
    if (polls == 0) return false;
    // The image appeared between two polls 100 ms apart. The next seconds narrow that down: each is
    // polled from a second after the last poll that found nothing, every 10 ms, then every 2 ms.
    TPollWindow window{lastMissing, stamp};
    for (const std::chrono::milliseconds step : {10ms, 2ms}) {
      TPollWindow finer;
      if (!PollFrom(*probe, t + 1s, window.Missing + 1s, step, finer)) break;
      t += 1s;
      window = finer;
    }
    if (Stopping()) return false;
    Publish((window.Found - t).count());
    return true;
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeControl.DoNow"), ExceptionText(std::current_exception()));
    return false;
  }
}
