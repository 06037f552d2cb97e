#pragma once
// The early-warning feed. TEEWJson asks the monitor site for its warning document once per second
// of server time and turns every document that holds a report into a TEEWRec on the queue it was
// given; the controller decides what is new. The parse, the request address and the EEW.log text
// are free functions, so that the training window and tests use the same ones.

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/http_client.h"
#include "common/kyoshin_offset_follower.h"
#include "common/records.h"
#include "common/worker.h"
#include "eew/eew_rec.h"

// What the feed reads of the settings, as one snapshot taken at every request.
struct TEEWFeedSettings {
  QString BaseURL;                                                       // KyoshinAccess.BaseURL
  QString EEW = QStringLiteral("(BaseURL)webservice/hypo/eew/(dateTime).json");  // KyoshinAccess.EEW
  QString UserAgent = QStringLiteral("Soriva version 1");                // NetAccess.UserAgent
  int KyoshinTimeOut = 5000;                                             // NetAccess.KyoshinTimeOut, ms
};
using TEEWFeedSettingsPtr = std::shared_ptr<const TEEWFeedSettings>;
// Gives the current snapshot; called on the feed's thread, so it must be thread-safe. A null
// source or a null answer means the defaults above.
using TEEWFeedSettingsSource = std::function<TEEWFeedSettingsPtr()>;

// The image second the next request asks for and the corrected-clock time it is sent.
struct TEEWTiming {
  TDateTime ImageTime;
  TDateTime AccessTime;
};
constexpr std::chrono::milliseconds EEWSafetyDelay{500};
// The second after (now - offset), and that second plus the offset and the safety delay.
TEEWTiming EEWNextTiming(TDateTime now, std::chrono::milliseconds kyoshinOffset);
// Seconds missed since the last one asked for are asked for at once, at most this many of them.
constexpr int EEWCatchUpSeconds = 10;
// The request after the one for asked (zero: none yet), where due is what EEWNextTiming gives
// now. A missed second is asked for at once (oldest first, at most EEWCatchUpSeconds back); after
// a backward step of the clock the seconds already asked for are not asked again, unless the step
// is larger than EEWCatchUpSeconds (then the clock is followed).
TEEWTiming EEWFollowingTiming(TDateTime asked, const TEEWTiming& due);

// The address of the document for imageTime: settings.EEW + "?jQuery(count)", with (BaseURL),
// (datetime) and (count) replaced, ignoring case.
QString EEWRequestUrl(const TEEWFeedSettings& settings, TDateTime imageTime, uint32_t count);

// The code of the first EPICENTER entry whose name equals name exactly; 0 when none does.
int32_t GetEpicenterCode(const std::vector<TEpicenterRec>& list, const QString& name);

// Largest warning document accepted; a longer answer is refused unread.
constexpr int64_t EEWMaxBodyBytes = 64 * 1024;
// Plausible epicentres: around Japan. A position outside is logged and read as unknown (0, 0).
constexpr double EEWMinLongitude = 100, EEWMaxLongitude = 180;
constexpr double EEWMinLatitude = 0, EEWMaxLatitude = 60;
bool EEWPlausiblePosition(double lon, double lat);

// The text without control characters (C0, DEL, C1) and without the invisible direction marks that
// could reorder what the panel shows. Every text of a report passes through it.
QString EEWCleanText(const QString& text);

// One report from a warning document; null when there is none: text that is not JSON, an empty
// object, or a missing member or bad number (logged as "TEEWJson.JsonParse"). A JSON value that
// is not an object throws std::runtime_error. DateTime is left zero (the feed sets it); Json holds
// the text in debug mode. notJson, when given, receives the JSON reader's complaint about a text
// that is not JSON (empty otherwise).
PEEWRec JsonParse(const QString& text, const std::vector<TEpicenterRec>& epicenters, QString* notJson = nullptr);

// The block a report adds to EEW.log: "-------------" and 16 "Name=value" lines, then "Source=" for a
// report that names its source, each ending CR LF.
QString JsonTestOutText(const TEEWRec& rec);
// Appends that block to EEW.log through the log thread (its one writer).
void JsonTestOut(const TEEWRec& rec);

class TEEWJson {
 public:
  // Loads the EPICENTER table from epicenterPath; the thread starts with Start().
  TEEWJson(TEEWQueue& queue, TEEWFeedSettingsSource settings,
           const QString& epicenterPath = QStringLiteral(":/Epicenter"));
  // Ends the thread and waits for it (a request in progress is cancelled).
  ~TEEWJson();
  TEEWJson(const TEEWJson&) = delete;
  TEEWJson& operator=(const TEEWJson&) = delete;

  void Start();

  // Observations for tests and the debug view.
  uint32_t Requests() const { return FCountSeen.load(); }  // requests sent (the counter in the address)
  int RecordsQueued() const { return FRecordsQueued.load(); }
  int CyclesDone() const { return FCyclesDone.load(); }     // requests whose outcome is handled
  int HttpClientsCreated() const { return FClientsCreated.load(); }
  int FailedCycles() const { return FWorker.Failures(); }

 private:
  void Execute();
  void RunCycle();
  void SetNextImageTime();
  void CreateHTTP();
  void AccessNow();

  TEEWQueue& FQueue;
  const TEEWFeedSettingsSource FSettingsSource;
  const std::vector<TEpicenterRec> FEpicenterList;

  // Owned by the thread.
  TEEWFeedSettingsPtr FSettings;
  std::unique_ptr<THttpClient> Http;
  bool DoCreateHTTP = false;
  TDateTime FNextImageTime;
  TDateTime FNextAccessTime;
  TDateTime FAskedImageTime;  // zero before the first request
  TKyoshinOffsetFollower FKyoshinOffset;  // the seconds asked for follow the site across clock steps
  uint32_t FCount = 0;

  std::atomic<uint32_t> FCountSeen{0};
  std::atomic<int> FRecordsQueued{0};
  std::atomic<int> FCyclesDone{0};
  std::atomic<int> FClientsCreated{0};
  TWorker FWorker{QStringLiteral("TEEWJson")};
};
