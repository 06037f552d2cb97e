#pragma once
// Whether the monitor image on display is current, and if not, what to tell the user: the age of
// the last image (or that none came) and why nothing newer arrives, from the last outcome of the
// poller whose images are on display. The compositor shows the text on the map and hands it to
// the main window's status line.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/date_time.h"
#include "common/http_client.h"
#include "common/records.h"

// How the last request of a monitor image ended.
enum class TPollOutcome : uint8_t {
  None,          // no request finished yet
  Ok,            // an image was read
  NoConnection,  // refused, unreachable, reset or timed out
  HttpError,     // an HTTP error status (see HttpStatus)
  NotPublished,  // 404: no image of that second (yet)
  BadImage,      // an answer that is no readable monitor image
};

struct TPollReport {
  TPollOutcome Outcome = TPollOutcome::None;
  int HttpStatus = 0;
  bool operator==(const TPollReport&) const = default;
};

// A request that brought no readable image: Ok here means an answer too short for an image.
TPollReport FailedPollReport(THttpOutcome outcome, long httpStatus);

// One poller's last outcome, written by that poller after every request, read anywhere.
class TPollStatus {
 public:
  void Set(TPollOutcome outcome, int httpStatus = 0);
  void Set(const TPollReport& report) { Set(report.Outcome, report.HttpStatus); }
  TPollReport Get() const;

 private:
  std::atomic<uint32_t> FPacked{0};  // outcome in the high 16 bits, HTTP status in the low
};

// The last outcome of each poller (TKyoshinAccess), by TKyoshinType (A, B, C, L).
extern TPollStatus PollStatus[ktKyoshinL + 1];
// The poller whose lists the display shows for an index on display.
TKyoshinType DisplayPollerOf(TKyoshinIndex shown);

// What the notice is made from.
struct TReceptionInputs {
  bool DisplayOn = false;   // MonitorDisplayOn
  bool TimeShiftOn = false; // the display shows the past on purpose
  TDateTime Now;            // CorrectedNow
  TDateTime Displayed;      // image time on display; zero when none yet
  std::chrono::milliseconds KyoshinOffset{0};
  TPollReport Poll;         // of the poller feeding the display
  bool ClockSet = false;    // NTP has set the clock at least once

  // The process-wide values as they are now.
  static TReceptionInputs Current();
};

// Empty while the image on display is current.
struct TReceptionNotice {
  bool Stale = false;
  int AgeSeconds = -1;  // of the image on display; -1 when none came
  QString Headline;     // "モニタ受信なし" or the age of the image on display
  QString Reason;       // why nothing newer arrives; empty when no request has failed
  bool operator==(const TReceptionNotice&) const = default;
  // One line for the status line: the headline, then the reason.
  QString Text() const;
};

class TMonitorReception {
 public:
  // An image is current until this long after it could first be read (image time + KyoshinOffset).
  static constexpr int StaleAfterMs = 3000;
  static constexpr const char* NothingReceived = "モニタ受信なし";

  static TReceptionNotice Evaluate(const TReceptionInputs& in);
  // The notice for the process-wide values now.
  static TReceptionNotice Now() { return Evaluate(TReceptionInputs::Current()); }
  static QString ReasonText(const TPollReport& poll, bool clockSet);
  static QString AgeText(int seconds);
};
