#include "time/ntp_client.h"

#include <algorithm>
#include <exception>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"

QString FormatSeconds(int64_t ms) {
  const int64_t a = ms < 0 ? -ms : ms;
  return QStringLiteral("%1%2.%3")
      .arg(ms < 0 ? QStringLiteral("-") : QString())
      .arg(a / 1000, 2, 10, QLatin1Char('0'))
      .arg(a % 1000, 3, 10, QLatin1Char('0'));
}

TNTPClient::TNTPClient(TConfigSource config, std::function<void()> onSynced)
    : config_(std::move(config)), onSynced_(std::move(onSynced)) {
  nextMs_ = Clock().MonotonicMs();
  ScheduleNext();
}

TNTPClient::~TNTPClient() {
  cancel_ = true;
  stop_.Stop();
  if (thread_.joinable()) thread_.join();
}

void TNTPClient::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TNTPClient::ScheduleNext() {
  // Intervals run on the monotonic clock, so a correction of the machine clock never fires one early.
  nextMs_ = Clock().MonotonicMs() + ScheduleSeconds[std::min(count_, 4)] * 1000LL;
  ++count_;
}

void TNTPClient::Execute() {
  WriteLog(ltInfo, QStringLiteral("TNTPClient"), QStringLiteral("start thread"));
  while (Clock().WaitUntil(stop_, nextMs_) && !AppClosing) {
    try {
      DoNow();
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TNTPClient.Execute"), ExceptionText(std::current_exception()));
    }
    ScheduleNext();
    ++exchanges_;
  }
  WriteLog(ltInfo, QStringLiteral("TNTPClient"), QStringLiteral("end thread"));
}

bool TNTPClient::DoNow() {
  try {
    const TSntpResult r = SntpExchange(config_(), &cancel_);
    if (!r.Ok) {
      // The offset stays as it was; the next exchange comes on schedule.
      if (!cancel_) WriteLog(ltNetError, QStringLiteral("TNTPClient.DoNow"), r.Error);
      return false;
    }
    TimeOffsetMs = r.OffsetMs;
    TimeOffsetMeasured = true;
    WriteDebug(QStringLiteral("TimeOffset - ") + FormatSeconds(r.OffsetMs));
    if (onSynced_) onSynced_();
    return true;
  } catch (...) {
    WriteLog(ltNetError, QStringLiteral("TNTPClient.DoNow"), ExceptionText(std::current_exception()));
    return false;
  }
}
