#include "monitor/kyoshin_access.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "monitor/monitor_gif.h"
#include "monitor/monitor_reception.h"
#include "monitor/monitor_state.h"
#include "monitor/publication_watch.h"

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {
constexpr int MinImageBytes = 2000;  // an answer this short or shorter is no image
constexpr int64_t MaxImageBytes = 4 * 1024 * 1024;
constexpr milliseconds RetryWait{200};  // after a time-out, a refused connection or a cut answer
constexpr milliseconds AverageSpan{300'000};

QString Place(const char* method) { return QStringLiteral("TKyoshinAccess.") + QLatin1String(method); }
}  // namespace

TKyoshinAccess::TKyoshinAccess(TKyoshinType kyoshinType, TKyoshinIndex kyoshinIndex, TMonitorQueues& queues,
                               TPublicationWatch* watch)
    : FKyoshinType(kyoshinType),
      FIsLPE(kyoshinType == ktKyoshinL),
      FQueues(queues),
      FWatch(watch),
      FKyoshinIndex(kyoshinIndex),
      // Long past, however often the averages are reset: the first switch follows the first image.
      FNextAverageMs(std::numeric_limits<int64_t>::min() / 2) {
  try {
    ReadSettings();
    // The station count sizes the averages.
    if (auto list = FQueues.KMListPool.Pop()) {
      FAverages.Resize(int(list->Items.size()));
      FQueues.KMListPool.Push(std::move(list));
    }
    WriteLog(ltInfo, QStringLiteral("TKyoshinAccess"), QStringLiteral("start thread"));
  } catch (...) {
  }
}

TKyoshinAccess::~TKyoshinAccess() {
  FWorker.Stop();
  if (FWatch) FWatch->Leave(FKyoshinType);
  WriteLog(ltInfo, QStringLiteral("TKyoshinAccess"), QStringLiteral("end thread"));
}

void TKyoshinAccess::Start() { FWorker.Start([this] { Execute(); }); }

void TKyoshinAccess::SetKyoshinEnabled(bool on) {
  // exchange returns the old value, so setting the same state again does not cut the thread's wait
  // short.
  if (FKyoshinEnabled.exchange(on) != on) FWorker.NotifySwitch();
}

void TKyoshinAccess::SetKMIndex(TKyoshinIndex index) {
  if (FKyoshinIndex.exchange(index) != index) FWorker.NotifySwitch();
}

bool TKyoshinAccess::Stopping() const { return FWorker.Stopping(); }

// Takes one snapshot of the settings and derives the addresses from it. FLPEBaseURL has to be set
// before the login and file addresses built on it. The displayed index is copied here as well, so
// Route later judges by what was on display when the image was asked for, not by a change during
// the download.
void TKyoshinAccess::ReadSettings() {
  FSettings = MonitorSettings();
  const TMonitorSettings& s = *FSettings;
  FBaseURL = ReplaceBaseUrl(s.ImageFile, s.BaseURL);
  FLPEBaseURL = s.LPBaseURL;
  FLPELoginURL = ReplaceBaseUrl(s.LPLoginURL, FLPEBaseURL);
  FLPEFileURL = ReplaceBaseUrl(s.LPFileURL, FLPEBaseURL);
  FMainKyoshinIndex = TKyoshinIndex(DisplayedKyoshinIndex.load());
}

void TKyoshinAccess::ApplyEnabled() {
  FEnabled = FKyoshinEnabled.load();
  WriteDebug(QStringLiteral("index changed - %1, %2, Enabled: %3")
                 .arg(KyoshinTypeName(FKyoshinType), KyoshinIndexCaption(KMIndex()),
                      FEnabled ? QStringLiteral("true") : QStringLiteral("false")));
  if (FEnabled) ResetAverage();
  if (FWatch && FEnabled) FWatch->Join(FKyoshinType, FWorker);
  if (FWatch && !FEnabled) FWatch->Leave(FKyoshinType);
}

void TKyoshinAccess::SetNextImageTime() {
  const int delay = FIsLPE ? FSettings->LPESafetyDelay : FSettings->SafetyDelay;
  const int requests = TAskTiming::RequestsWithin(FSettings->RequestsPerImage);
  if (!FAsk || FAsk->Requests() != requests) FAsk.emplace(delay, requests);
  FAsk->SetSafetyDelay(delay);
  FAsk->SetPlace(FWatch ? FWatch->Place(FKyoshinType) : TAskPlace{});
  FollowSiteOffset();
  TImageTiming t = NextImageTiming(CorrectedNow(), FSiteOffset, FEnabled, FAsk->AskMs(0));
  // The image after the last one asked for is due already (its request was given up at this
  // one's time, or an answer came slowly): it is asked for at once rather than skipped. And the
  // last one is not asked for again when it came before this poller's first ask for it (another
  // poller found its second first).
  if (FEnabled && (t.ImageTime == FAskedImageTime + 2s || t.ImageTime == FAskedImageTime)) {
    t.ImageTime = FAskedImageTime + 1s;
    t.AccessTime = t.ImageTime + FSiteOffset + milliseconds(FAsk->AskMs(0));
  }
  FNextImageTime = t.ImageTime;
  FNextAccessTime = t.AccessTime;
}

void TKyoshinAccess::FollowSiteOffset() {
  const milliseconds before = FSiteOffset;
  const bool measuredBefore = FSiteOffsetMeasured;
  FSiteOffset = FKyoshinOffset.Offset();
  if (!FKyoshinOffset.Republished()) return;
  FSiteOffsetMeasured = KyoshinOffsetMs.load() != DefaultKyoshinOffsetMs;
  // From the fallback the requests start from where they were; to it they wait as they are.
  if (measuredBefore && FSiteOffsetMeasured) FAsk->Shift(double((before - FSiteOffset).count()));
}

TWake TKyoshinAccess::WaitToAsk(TDeadline deadline, int wakeOn) {
  for (;;) {
    const TWake wake = FWorker.Wait(deadline, wakeOn | woWork);
    if (wake != TWake::Work) return wake;
    // Work comes from the watch only: a sibling's image (one of an older second is no reason to
    // ask) or a sibling joining or leaving, which moves this poller's place (a switch). It may
    // still be pending from before the poller was disabled.
    if (!FWatch || !FEnabled) continue;
    if (FWatch->Published(FNextImageTime)) return TWake::Work;
    if ((wakeOn & woSwitch) && FWatch->Place(FKyoshinType) != FAsk->Place()) return TWake::Switch;
  }
}

void TKyoshinAccess::Execute() {
  WriteDebug(QStringLiteral("KyoshinThread - Start"));
  // Created on this thread, so that a login, which blocks, does not hold up the owner.
  CreateHTTP();
  ResetAverage();
  while (FWorker.Cycle([this] { RunCycle(); })) {
  }
  WriteDebug(QStringLiteral("KyoshinThread - End"));
  FColorScale.reset();
  // Before the client is dropped, since the logout needs its session cookies.
  if (FIsLPE) Logout();
  Http.reset();
}

void TKyoshinAccess::RunCycle() {
  if (FKyoshinEnabled.load() != FEnabled) ApplyEnabled();
  SetNextImageTime();
  // A stop, a switch or a step of the clock ends the wait; the next cycle times the image again.
  // Another poller's image of the second means that this one's is out too.
  const TWake wake = WaitToAsk(TDeadline::Corrected(FNextAccessTime), woSwitch);
  if (wake != TWake::Deadline && wake != TWake::Work) return;
  FAskedImageTime = FNextImageTime;
  ReadSettings();
  if (!FColorScale) FColorScale = std::make_unique<TColorScale>();
  if (!Http) CreateHTTP();
  if (!Http) throw std::runtime_error("no HTTP client");
  AccessNow();
  if (Stopping()) return;
  if (DoCreateHTTP) CreateHTTP();
  if (FMaxErrorCount > FSettings->MaxError) {
    FMaxErrorCount = 0;
    FErrorCountSeen = 0;
    ErrorPause();
  }
  if (FEnabled && Clock().MonotonicMs() >= FNextAverageMs) AverageChange();
}

// The common part of the requests; callers adjust their copy: GetFromSite adds a give-up time,
// Login turns it into a post, Logout takes the cancel flag out. That flag lets a stop of the
// thread break off a transfer.
THttpRequest TKyoshinAccess::Request(const QString& url) const {
  THttpRequest r;
  r.Url = url;
  r.UserAgent = FSettings->UserAgent.toUtf8();
  r.ConnectTimeoutMs = FSettings->KyoshinTimeOut;
  r.ReadTimeoutMs = FSettings->KyoshinTimeOut;
  r.MaxBytes = MaxImageBytes;
  r.Cancel = FWorker.CancelFlag();
  if (FIsLPE) {
    r.MaxRedirects = 16;
    r.Headers = {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                 {"Accept-Language", "ja,en-us;q=0.7,en;q=0.3"},
                 {"Connection", "keep-alive"}};
  }
  return r;
}

// If making the client throws, the old one and DoCreateHTTP stay as they were, so a requested
// replacement is tried again after the next access. A new long-period client has no cookies and
// therefore logs in at once.
void TKyoshinAccess::CreateHTTP() {
  const char* place = FIsLPE ? "CreateHTTP1" : "CreateHTTP";
  try {
    Http = std::make_unique<THttpClient>();
    ++FClientsCreated;
    DoCreateHTTP = false;
    WriteLog(ltInfo, QLatin1String(place));
    if (FIsLPE) Login();
  } catch (const std::exception& e) {
    WriteLog(ltError, Place(place), QString::fromUtf8(e.what()));
  }
}

// Two steps: fetching the login page brings a token cookie, which the post must send back as a
// form field together with the account. Failure is not passed on to the caller; it shows in
// FLoggedIn staying false, and polling goes on.
void TKyoshinAccess::Login() {
  try {
    WriteLog(ltInfo, QStringLiteral("Login"));
    FLoggedIn = false;
    Http->Perform(Request(FLPELoginURL));
    const QByteArray token = Http->Cookie("csrftoken");
    if (token.isEmpty()) return;
    // Session values are secrets: the log tells that they came, not what they are.
    WriteLog(ltInfo, QStringLiteral("csrftoken"), QStringLiteral("received"));
    if (!FWorker.Sleep(milliseconds(50))) return;
    THttpRequest post = Request(FLPELoginURL);
    post.Method = THttpMethod::PostMultipart;
    post.Headers.emplace_back("Referer", FLPELoginURL.toUtf8());
    post.Parts = {{"csrfmiddlewaretoken", token, {}, {}},
                  {"mailaddress", FSettings->LPUserName.toUtf8(), {}, {}},
                  {"password", FSettings->LPPassword.toUtf8(), {}, {}}};
    const THttpResult r = Http->Perform(post);
    // Logged only: whether the login worked is decided by the session cookie read next, not by
    // this answer.
    if (!r.Ok() && r.Outcome != THttpOutcome::NotFound)
      WriteLog(ltError, Place("Login"), QString::fromLatin1(HttpOutcomeName(r.Outcome)));
    LMoniID = QString::fromUtf8(Http->Cookie("lmoniid2018"));
    FLoggedIn = !LMoniID.isEmpty();
    WriteLog(ltInfo, QStringLiteral("LMoniID"), FLoggedIn ? QStringLiteral("received") : QStringLiteral("none"));
  } catch (const std::exception& e) {
    WriteLog(ltError, Place("Login"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAccess::Logout() {
  try {
    if (!Http) return;
    WriteLog(ltInfo, QStringLiteral("Logout"));
    QString logoutUrl = FLPEBaseURL;
    // The logout address is the base without its monitor folder: site/monitor/ becomes site/.
    logoutUrl.remove(QStringLiteral("monitor/"));
    WriteLog(ltInfo, QStringLiteral("LogoutURL"), logoutUrl);
    THttpRequest r = Request(logoutUrl);
    // Neither the end of the thread nor the closing program cuts the logout short; its own
    // time-out keeps the shut-down short.
    r.Cancel = nullptr;
    r.RunsWhileClosing = true;
    r.ConnectTimeoutMs = LogoutTimeoutMs;
    r.ReadTimeoutMs = LogoutTimeoutMs;
    r.TotalTimeoutMs = LogoutTimeoutMs;
    Http->Perform(r);
  } catch (const std::exception& e) {
    WriteLog(ltError, Place("Logout"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinAccess::Disconnect() {
  // A fresh client drops the connection; the long-period client keeps its session cookies.
  if (!FIsLPE) DoCreateHTTP = true;
}

bool TKyoshinAccess::GetFromSite(const QString& url, QByteArray& stream) {
  const QString word = KyoshinIndexName(KMIndex());
  // The image is of no use once the next one is due: a request that hangs is given up then, and
  // no retry starts after it.
  const TDateTime measured = FNextImageTime + FSiteOffset;  // its publication as measured
  const TDateTime nextDue = FNextAccessTime + 1s;
  THttpRequest request = Request(url);
  request.GiveUpAtMs = Clock().MonotonicMs() + (nextDue - CorrectedNow()).count();
  int notFound = 0;
  for (int attempt = 0; attempt < FAsk->Requests(); ++attempt) {
    stream.clear();
    THttpResult r = Http->Perform(request);
    if (Stopping()) return false;
    if (!r.Ok() || r.Body.size() <= MinImageBytes) PollStatus[FKyoshinType].Set(FailedPollReport(r.Outcome, r.Status));
    switch (r.Outcome) {
      case THttpOutcome::Ok:
        stream = std::move(r.Body);
        break;
      case THttpOutcome::ConnectionReset:
        DoCreateHTTP = true;
        WriteLog(ltNetError, Place("GetFromSite0(") + word + QLatin1Char(')'), r.Error);
        return false;
      case THttpOutcome::HttpStatus:
        Disconnect();
        WriteLog(ltNetError, Place("GetFromSite1(") + word + QLatin1Char(')'),
                 QStringLiteral("HTTP %1").arg(r.Status));
        return false;
      case THttpOutcome::NotFound:  // not published yet
        break;
      default:  // a time-out, a refused connection, a cut answer ...: logged and tried again
        WriteLog(ltNetError, Place("GetFromSite2(") + word + QLatin1Char(')'),
                 r.Error.isEmpty() ? QString::fromLatin1(HttpOutcomeName(r.Outcome)) : r.Error);
        break;
    }
    if (stream.size() > MinImageBytes) {
      if (FWatch) FWatch->Seen(FNextImageTime, FKyoshinType);
      if (FSiteOffsetMeasured) FAsk->Learn(notFound);
      return true;
    }
    stream.clear();
    // Not there yet (404, or an answer too short to be the image): asked again at the next time
    // the ask timing gives; after a fault, a little later.
    const bool early = r.Outcome == THttpOutcome::NotFound || r.Outcome == THttpOutcome::Ok;
    notFound += early;
    if (attempt + 1 == FAsk->Requests()) break;
    const TDateTime retryAt = early ? measured + milliseconds(FAsk->AskMs(attempt + 1)) : CorrectedNow() + RetryWait;
    if (retryAt >= nextDue) return false;
    const milliseconds wait = retryAt - CorrectedNow();
    if (wait.count() > 0 && WaitToAsk(TDeadline::After(wait), woNothing) == TWake::Stop) return false;
  }
  if (notFound == FAsk->Requests() && FSiteOffsetMeasured) FAsk->LearnMissing();
  return false;
}

void TKyoshinAccess::AccessNow() {
  // Read once, so that the address and the reading agree on the kind even if SetKMIndex changes it
  // meanwhile.
  const TKyoshinIndex index = KMIndex();
  const QString url = KyoshinImageUrl(FIsLPE ? FLPEFileURL : FBaseURL, FNextImageTime, index, FIsLPE ? LMoniID : QString());
  if (!FEnabled) {
    // Keeps the connection alive: one image a minute, thrown away.
    const THttpResult r = Http->Perform(Request(url));
    if (!r.Ok() && r.Outcome != THttpOutcome::Cancelled)
      WriteLog(ltError, Place("AccessNow_NotEnabled"), QString::fromLatin1(HttpOutcomeName(r.Outcome)));
    return;
  }
  std::unique_ptr<TKMList> list = FQueues.KMListPool.Pop();
  if (!list) return;  // every list is in use: skip this second
  try {
    // Brings the stations into index order, whatever order the list came back in.
    std::sort(list->Items.begin(), list->Items.end(),
              [](const TKyoshinRec& a, const TKyoshinRec& b) { return a.Index < b.Index; });
    QByteArray stream;
    if (!GetFromSite(url, stream)) {
      // A stop is not a failure of the site and is not counted.
      if (!Stopping()) {
        FErrorCountSeen = ++FMaxErrorCount;
        WriteDebug(QStringLiteral("GetFromSite error"));
      }
      FQueues.Recycle(std::move(list));
      return;
    }
    if (Stopping()) {
      FQueues.Recycle(std::move(list));
      return;
    }
    QImage image;
    if (!DecodeMonitorGif(stream, image)) {
      PollStatus[FKyoshinType].Set(TPollOutcome::BadImage);
      FErrorCountSeen = ++FMaxErrorCount;
      WriteLog(ltError, Place("AccessNow"), QStringLiteral("not a GIF image"));
      FQueues.Recycle(std::move(list));
      return;
    }
    // The kind is tested first, so a poller of another kind does not use up the request; exchange
    // makes one request save one image.
    if (index == jma_s && SaveImageRequest.exchange(false)) {
      QFile file(QDir(AppDir).filePath(FNextImageTime.ToString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".gif")));
      if (file.open(QIODevice::WriteOnly)) file.write(stream);
    }
    TReadParams params;
    params.MaxColorError = FSettings->MaxColorError;
    params.NRMin = FSettings->NRMin;
    params.ReactedByInc = FSettings->SpotReactedBy == 0;
    // The threshold must match the mode: a rise over the average or an absolute scale.
    params.Threshold = params.ReactedByInc ? FSettings->SpotIncThreshold : FSettings->SpotAbsThreshold;
    // Set while an event is on, the reaction analysis' own episode included, so that shaking does
    // not raise the level it is compared with.
    params.FreezeAverages = !EventStateEmpty();
    const TReadResult read =
        ReadStations(image, *list, FNextImageTime, index, *FColorScale, FAverages, params, FWorker.CancelFlag());
    if (read != TReadResult::Ok) {
      if (read == TReadResult::OutsideImage)
        WriteLog(ltError, Place("GetColor"),
                 QStringLiteral("image %1 x %2 does not hold the station pixels").arg(image.width()).arg(image.height()));
      if (read != TReadResult::Stopped) {
        PollStatus[FKyoshinType].Set(TPollOutcome::BadImage);
        FErrorCountSeen = ++FMaxErrorCount;
        WriteDebug(QStringLiteral("GetColor error"));
      }
      FQueues.Recycle(std::move(list));
      return;
    }
    ++FImagesRead;
    PollStatus[FKyoshinType].Set(TPollOutcome::Ok);
    Route(std::move(list));
    // One image read ends the row of failures.
    FMaxErrorCount = 0;
    FErrorCountSeen = 0;
  } catch (const std::exception& e) {
    WriteLog(ltError, Place("AccessNow"), QString::fromUtf8(e.what()));
    FQueues.Recycle(std::move(list));
  }
}

void TKyoshinAccess::Route(std::unique_ptr<TKMList> list) {
  const bool isA = FKyoshinType == ktKyoshinA;
  // C and L get B's values here; RouteFor is given the type along with them.
  const bool switchOn = isA ? MonitorAnalyzeOn.load() : ShindoOn.load();
  const bool shownIsMine = FMainKyoshinIndex == (isA ? acmap_s : jma_s);
  THandOverList<TKMList>& abQueue = isA ? FQueues.AnalyzeQueue : FQueues.ShindoQueue;
  switch (RouteFor(FKyoshinType, switchOn, shownIsMine, TimeShiftOn.load())) {
    case TRoute::DisplayAndCopy:
      // Copied before the push below, after which the list belongs to the display. With no free
      // list the display still gets its image, and the other consumer goes without this one.
      if (auto copy = FQueues.KMListPool.Pop()) {
        if (CopyKMList(*list, *copy))
          abQueue.Push(std::move(copy));
        else
          FQueues.Recycle(std::move(copy));
      }
      FQueues.DisplayQueue.Push(std::move(list));
      break;
    case TRoute::Display:
      FQueues.DisplayQueue.Push(std::move(list));
      break;
    case TRoute::Queue:
      abQueue.Push(std::move(list));
      break;
    case TRoute::Pool:
      FQueues.Recycle(std::move(list));
      break;
  }
}

void TKyoshinAccess::ErrorPause() {
  Disconnect();
  if (DebugMode.load()) {
    auto rec = std::make_unique<TInfoRec>();
    rec->Text = KyoshinIndexName(KMIndex()) + QStringLiteral(":STOP");
    rec->DateTime = CorrectedNow();
    FQueues.InfoQueue.Push(std::move(rec));
  }
  // A switch ends the pause: the new kind or state gets its image at once.
  FWorker.Wait(TDeadline::After(milliseconds(int64_t(FSettings->ErrorWaitTime) * 1000)), woSwitch);
}

void TKyoshinAccess::ResetAverage() {
  FAverages.Reset();
  FAverageBufferSeen = 0;
  // Moved on from its old value, not set from the clock: the start value stays long past, so the
  // first switch still follows the first image. Once AverageChange has set it, a reset puts the
  // next switch off by 300 s.
  FNextAverageMs += AverageSpan.count();
}

void TKyoshinAccess::AverageChange() {
  FAverages.Switch();
  FAverageBufferSeen = FAverages.Selected();
  ++FAverageSwitches;
  // Counted from now, so that a long pause is followed by one switch and not by several to catch
  // up.
  FNextAverageMs = Clock().MonotonicMs() + AverageSpan.count();
  WriteDebug(QStringLiteral("AV Buffer Changed: ") + (FAverages.Selected() ? QStringLiteral("true") : QStringLiteral("false")));
}
