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
    : FConfig(std::move(config)), FOnSynced(std::move(onSynced)) {
  FNextMs = Clock().MonotonicMs();
  ScheduleNext();
}

TNTPClient::~TNTPClient() { FWorker.Stop(); }

void TNTPClient::Start() { FWorker.Start([this] { Execute(); }); }

void TNTPClient::ScheduleNext() {
  // Intervals run on the monotonic clock, so a correction of the machine clock never fires one early.
  FNextMs = Clock().MonotonicMs() + ScheduleSeconds[std::min(FCount, 4)] * 1000LL;
  ++FCount;
}

void TNTPClient::Execute() {
  WriteLog(ltInfo, QStringLiteral("TNTPClient"), QStringLiteral("start thread"));
  while (FWorker.Cycle([this] {
    if (FWorker.Wait(TDeadline::Monotonic(FNextMs), woNothing) != TWake::Deadline) return;
    DoNow();
    ScheduleNext();
    ++FExchanges;
  })) {
  }
  WriteLog(ltInfo, QStringLiteral("TNTPClient"), QStringLiteral("end thread"));
}

bool TNTPClient::DoNow() {
  try {
    const TSntpResult r = SntpExchange(FConfig(), FWorker.CancelFlag());
    if (!r.Ok) {
      // The offset stays as it was; the next exchange comes on schedule.
      if (!FWorker.Stopping()) WriteLog(ltNetError, QStringLiteral("TNTPClient.DoNow"), r.Error);
      return false;
    }
    TimeOffsetMs = r.OffsetMs;
    TimeOffsetMeasured = true;
    AnnounceClockCorrection();
    // In the info log too: a clock set wrong (a server that lies) shows there, long after the fact.
    WriteLog(ltInfo, QStringLiteral("TNTPClient.DoNow"), QStringLiteral("TimeOffset - ") + FormatSeconds(r.OffsetMs));
    WriteDebug(QStringLiteral("TimeOffset - ") + FormatSeconds(r.OffsetMs));
    if (FOnSynced) FOnSynced();
    return true;
  } catch (...) {
    WriteLog(ltNetError, QStringLiteral("TNTPClient.DoNow"), ExceptionText(std::current_exception()));
    return false;
  }
}
