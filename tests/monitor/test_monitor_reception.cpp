/*
 * Checks the notice that tells how old the monitor image on display is and why no newer one came.
 * Evaluate is tested on a table of inputs passed in by value, FailedPollReport on the outcomes of
 * single requests. Now takes its inputs from globals, so the last two tests set those under a fake
 * clock and put them back by hand at the end.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "common/kyoshin_offset_follower.h"
#include "common/worker.h"
#include "monitor/monitor_reception.h"
#include "monitor/monitor_state.h"

using namespace std::chrono_literals;

namespace {
const TDateTime Image = TDateTime::Encode(2020, 1, 1, 10, 0, 4);

// An image taken at Image, looked at sinceImage later. With the delay of 1200 ms set here the
// notice starts just above 4200 ms: the table expects none at 4200 and one at 4201. The age shown
// is the whole sinceImage in full seconds, without the delay taken off: 4201 ms reads 4, 35 s
// reads 35.
TReceptionInputs Shown(std::chrono::milliseconds sinceImage, TPollReport poll = {TPollOutcome::Ok, 0}) {
  TReceptionInputs in;
  in.DisplayOn = true;
  in.Now = Image + sinceImage;
  in.Displayed = Image;
  in.KyoshinOffset = 1200ms;
  in.Poll = poll;
  in.ClockSet = true;
  return in;
}
}  // namespace

TEST(MonitorReception, TheNoticeSaysHowOldTheImageIsAndWhy) {
  struct Case {
    const char* what;
    TReceptionInputs in;
    const char* text;  // empty: no notice
  };
  TReceptionInputs off = Shown(60s, {TPollOutcome::NoConnection, 0});
  off.DisplayOn = false;
  TReceptionInputs past = Shown(60s, {TPollOutcome::NoConnection, 0});
  past.TimeShiftOn = true;
  TReceptionInputs never = Shown(0s, {TPollOutcome::None, 0});
  // A default TDateTime stands for no image yet; the notice then has no age to give and appears
  // only with a failure.
  never.Displayed = TDateTime();
  TReceptionInputs neverRefused = never;
  neverRefused.Poll = {TPollOutcome::NoConnection, 0};
  TReceptionInputs neverMissing = never;
  neverMissing.Poll = {TPollOutcome::NotPublished, 404};
  // The same 404 reads differently by ClockSet: with the clock unset the text names the clock
  // first, with it set the plain HTTP error.
  neverMissing.ClockSet = false;
  const Case cases[] = {
      {"current", Shown(4200ms), ""},
      {"one second late", Shown(4201ms), "最終受信 4秒前"},
      {"refused", Shown(35s, {TPollOutcome::NoConnection, 0}), "最終受信 35秒前：サイトに接続できません"},
      {"server error", Shown(10s, {TPollOutcome::HttpError, 503}), "最終受信 10秒前：HTTPエラー 503"},
      {"missing with the clock set", Shown(10s, {TPollOutcome::NotPublished, 404}), "最終受信 10秒前：HTTPエラー 404"},
      {"broken image", Shown(10s, {TPollOutcome::BadImage, 0}), "最終受信 10秒前：画像を読めません"},
      {"minutes", Shown(600s, {TPollOutcome::NoConnection, 0}), "最終受信 10分前：サイトに接続できません"},
      {"display off", off, ""},
      {"replaying the past", past, ""},
      {"nothing yet, nothing failed", never, ""},
      {"nothing yet, refused", neverRefused, "モニタ受信なし：サイトに接続できません"},
      {"nothing yet, clock not set", neverMissing, "モニタ受信なし：時刻未設定（HTTPエラー 404）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TReceptionNotice n = TMonitorReception::Evaluate(c.in);
    EXPECT_EQ(n.Text(), QString::fromUtf8(c.text));
    // Stale has to agree with the text: true exactly when the expected text is not empty.
    EXPECT_EQ(n.Stale, *c.text != 0);
  }
}

TEST(MonitorReception, FailedRequestsGiveTheirReason) {
  EXPECT_EQ(FailedPollReport(THttpOutcome::ConnectionRefused, 0).Outcome, TPollOutcome::NoConnection);
  EXPECT_EQ(FailedPollReport(THttpOutcome::TimedOut, 0).Outcome, TPollOutcome::NoConnection);
  EXPECT_EQ(FailedPollReport(THttpOutcome::Failed, 0).Outcome, TPollOutcome::NoConnection);
  EXPECT_EQ(FailedPollReport(THttpOutcome::HttpStatus, 503), (TPollReport{TPollOutcome::HttpError, 503}));
  EXPECT_EQ(FailedPollReport(THttpOutcome::NotFound, 404).Outcome, TPollOutcome::NotPublished);
  EXPECT_EQ(FailedPollReport(THttpOutcome::Ok, 200).Outcome, TPollOutcome::BadImage) << "too short for an image";
  TPollStatus status;
  status.Set(TPollOutcome::HttpError, 503);
  EXPECT_EQ(status.Get(), (TPollReport{TPollOutcome::HttpError, 503}));
}

TEST(MonitorReception, TheAgeGrowsWithTheClockUntilANewImageIsShown) {
  TScopedFakeClock clock(Image + 2000ms);
  KyoshinOffsetMs = 1200;
  MonitorDisplayOn = true;
  DisplayedKyoshinIndex = jma_s;
  DisplayedTimeMs = Image.Ms();
  // With jma_s on display the reason comes from the ktKyoshinB slot; the 500 stored here is the
  // one in the text below.
  PollStatus[ktKyoshinB].Set(TPollOutcome::HttpError, 500);
  EXPECT_FALSE(TMonitorReception::Now().Stale);
  clock->Advance(10s);
  EXPECT_EQ(TMonitorReception::Now().Text(), "最終受信 12秒前：HTTPエラー 500");
  clock->Advance(5s);
  EXPECT_EQ(TMonitorReception::Now().AgeSeconds, 17);
  // The clock stands at Image + 17 s, so this image is 1 s old and the notice goes.
  DisplayedTimeMs = (Image + 16s).Ms();
  EXPECT_FALSE(TMonitorReception::Now().Stale);
  MonitorDisplayOn = false;
  DisplayedTimeMs = 0;
  PollStatus[ktKyoshinB].Set(TPollOutcome::None);
  KyoshinOffsetMs = DefaultKyoshinOffsetMs;
  DisplayedKyoshinIndex = acmap_s;
}

// A clock stepped 5 s forward (NTP) until the delay is measured again: the image on display is
// as current as before the step.
TEST(MonitorReception, AStepOfTheClockIsNoAge) {
  TScopedFakeClock clock(Image + 2000ms);
  PublishKyoshinOffset(1200);
  MonitorDisplayOn = true;
  DisplayedKyoshinIndex = jma_s;
  DisplayedTimeMs = Image.Ms();
  PollStatus[ktKyoshinB].Set(TPollOutcome::Ok);
  EXPECT_FALSE(TMonitorReception::Now().Stale);
  TimeOffsetMs = -5000;
  AnnounceClockCorrection();
  EXPECT_FALSE(TMonitorReception::Now().Stale) << TMonitorReception::Now().Text().toStdString();
  // 2 s before the step and 4 s now make 6 s, past the limit of 4.2 s. Had the step counted as
  // age, the check before would have seen 7 s already.
  clock->Advance(4s);
  EXPECT_TRUE(TMonitorReception::Now().Stale) << "no image for four seconds more";
  TimeOffsetMs = 0;
  MonitorDisplayOn = false;
  DisplayedTimeMs = 0;
  PollStatus[ktKyoshinB].Set(TPollOutcome::None);
  PublishKyoshinOffset(DefaultKyoshinOffsetMs);
  DisplayedKyoshinIndex = acmap_s;
}
