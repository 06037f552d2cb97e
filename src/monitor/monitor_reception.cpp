/*
 * Keeps the last outcome of each poller and turns it, with the age of the image on display, into a
 * notice for the user. Current() picks the PollStatus slot that feeds the displayed index and
 * gathers it with the clock values and switches, one after another, so they may stem from slightly
 * different moments. Evaluate() then decides from those inputs alone whether a notice is due.
 */
#include "monitor/monitor_reception.h"

#include "common/globals.h"
#include "common/kyoshin_offset_follower.h"
#include "monitor/monitor_state.h"

TPollStatus PollStatus[ktKyoshinL + 1];

void TPollStatus::Set(TPollOutcome outcome, int httpStatus) {
  // One store carries both values, so Get() cannot pair an outcome with another request's status.
  // HttpError (3) with 503 becomes 3 << 16 | 503 = 197111; the mask keeps a status from spilling
  // into the outcome bits.
  FPacked = uint32_t(outcome) << 16 | (uint32_t(httpStatus) & 0xFFFFu);
}

TPollReport TPollStatus::Get() const {
  const uint32_t packed = FPacked.load();
  return {TPollOutcome(packed >> 16), int(packed & 0xFFFFu)};
}

TPollReport FailedPollReport(THttpOutcome outcome, long httpStatus) {
  switch (outcome) {
    case THttpOutcome::NotFound: return {TPollOutcome::NotPublished, 404};
    case THttpOutcome::HttpStatus:
    case THttpOutcome::TooManyRedirects: return {TPollOutcome::HttpError, int(httpStatus)};
    case THttpOutcome::Ok:
    case THttpOutcome::Truncated:
    case THttpOutcome::TooLarge: return {TPollOutcome::BadImage, 0};
    // A cancelled request counts as no outcome, so ReasonText() gives no reason for it.
    case THttpOutcome::Cancelled: return {TPollOutcome::None, 0};
    case THttpOutcome::TimedOut:
    case THttpOutcome::ConnectionReset:
    case THttpOutcome::ConnectionRefused:
    case THttpOutcome::Failed: break;
  }
  return {TPollOutcome::NoConnection, 0};
}

TKyoshinType DisplayPollerOf(TKyoshinIndex shown) {
  if (shown == acmap_s) return ktKyoshinA;
  if (shown == jma_s) return ktKyoshinB;
  if (shown >= abrspmx_s) return ktKyoshinL;
  return ktKyoshinC;
}

TReceptionInputs TReceptionInputs::Current() {
  TReceptionInputs in;
  in.DisplayOn = MonitorDisplayOn.load();
  in.TimeShiftOn = ::TimeShiftOn.load();
  in.Now = CorrectedNow();
  in.Displayed = DisplayedTime();
  // As the pollers time their requests: a step of the clock is no age of the image.
  thread_local TKyoshinOffsetFollower offset;
  in.KyoshinOffset = offset.Offset();
  in.Poll = PollStatus[DisplayPollerOf(TKyoshinIndex(DisplayedKyoshinIndex.load()))].Get();
  in.ClockSet = TimeOffsetMeasured.load();
  return in;
}

QString TMonitorReception::ReasonText(const TPollReport& poll, bool clockSet) {
  switch (poll.Outcome) {
    case TPollOutcome::None:
    case TPollOutcome::Ok: return QString();
    case TPollOutcome::NoConnection: return QStringLiteral("サイトに接続できません");
    case TPollOutcome::HttpError: return QStringLiteral("HTTPエラー %1").arg(poll.HttpStatus);
    case TPollOutcome::NotPublished:
      // Before NTP has set the clock, a missing image most likely means the clock points where
      // the site has no image yet (or none any more).
      return clockSet ? QStringLiteral("HTTPエラー 404") : QStringLiteral("時刻未設定（HTTPエラー 404）");
    case TPollOutcome::BadImage: return QStringLiteral("画像を読めません");
  }
  return QString();
}

QString TMonitorReception::AgeText(int seconds) {
  // Units change late to keep the number precise: 119 stays in seconds, 120 gives 2 minutes, 7199
  // gives 119 minutes and 7200 gives 2 hours. Division rounds down.
  if (seconds < 120) return QStringLiteral("%1秒前").arg(seconds);
  if (seconds < 120 * 60) return QStringLiteral("%1分前").arg(seconds / 60);
  return QStringLiteral("%1時間前").arg(seconds / 3600);
}

TReceptionNotice TMonitorReception::Evaluate(const TReceptionInputs& in) {
  TReceptionNotice n;
  if (!in.DisplayOn || in.TimeShiftOn) return n;
  n.Reason = ReasonText(in.Poll, in.ClockSet);
  if (in.Displayed.IsZero()) {
    // Nothing shown yet: quiet until a request has failed.
    if (n.Reason.isEmpty()) return {};
    n.Stale = true;
    n.Headline = QString::fromUtf8(NothingReceived);
    return n;
  }
  const std::chrono::milliseconds age = in.Now - in.Displayed;
  // The limit itself is still current: with an offset of 1000 ms, an age of 4000 ms passes and
  // 4001 ms is stale. Returning a fresh notice drops the reason set above, so a failed request
  // stays unreported while the image is recent.
  if (age <= in.KyoshinOffset + std::chrono::milliseconds(StaleAfterMs)) return {};
  n.Stale = true;
  n.AgeSeconds = int(age.count() / 1000);
  n.Headline = QStringLiteral("最終受信 ") + AgeText(n.AgeSeconds);
  return n;
}

QString TReceptionNotice::Text() const {
  if (Reason.isEmpty()) return Headline;
  return Headline + QStringLiteral("：") + Reason;
}
