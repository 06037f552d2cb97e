/*
 * Fetches single past monitor images on a worker thread and hands the stations read from each to
 * the display. SetKyoshinTime stores the wanted second with a new generation number, raises
 * FAbandon and wakes the worker. RunCycle takes the newest pair, lowers the flag and calls
 * AccessNow, which downloads, decodes, reads and pushes the list. The wanted time, both generation
 * numbers and the lowering of FAbandon are guarded by FLock, while the client, settings and colour
 * scale are used by the worker alone.
 */
#include "monitor/kyoshin_once.h"

#include <QImage>
#include <algorithm>

#include "common/globals.h"
#include "common/log.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"

using std::chrono::milliseconds;

namespace {
constexpr milliseconds RetryWait{200};
QString Place(const char* method) { return QStringLiteral("TKyoshinOnce.") + QLatin1String(method); }
}  // namespace

TKyoshinOnce::TKyoshinOnce(TMonitorQueues& queues) : FQueues(queues) {
  WriteLog(ltInfo, QStringLiteral("TKyoshinOnce"), QStringLiteral("start thread"));
}

TKyoshinOnce::~TKyoshinOnce() {
  // The stop comes first: a cycle that takes a request after it sees the stop before it downloads.
  FWorker.RequestStop();
  {
    // Under the lock this store cannot fall between a cycle's taking of a request and its lowering
    // of the flag.
    std::lock_guard lock(FLock);
    FAbandon = true;
  }
  FWorker.Stop();
  WriteLog(ltInfo, QStringLiteral("TKyoshinOnce"), QStringLiteral("end thread"));
}

void TKyoshinOnce::Start() { FWorker.Start([this] { Execute(); }); }

void TKyoshinOnce::SetKyoshinTime(TDateTime t) {
  {
    std::lock_guard lock(FLock);
    // Asking for the same second again leaves a running download alone and starts no new one.
    if (t == FWantedTime) return;
    FWantedTime = t;
    ++FWantedGeneration;
    FAbandon = true;
  }
  FWorker.Notify();
}

TDateTime TKyoshinOnce::KyoshinTime() const {
  std::lock_guard lock(FLock);
  return FWantedTime;
}

// Relies on the order of TKyoshinIndex: rsp0125_s and every value after it become acmap_s.
TKyoshinIndex TKyoshinOnce::FetchedIndex(TKyoshinIndex shown) { return shown < rsp0125_s ? shown : acmap_s; }

// Compares generations, not times, so going from second 5 to 6 and back to 5 still outdates the
// first request.
bool TKyoshinOnce::Wanted(uint64_t generation) const {
  std::lock_guard lock(FLock);
  return generation == FWantedGeneration && !FWantedTime.IsZero();
}

void TKyoshinOnce::Execute() {
  WriteDebug(QStringLiteral("KyoshinThread - Start"));
  CreateHTTP();
  FColorScale = std::make_unique<TColorScale>();
  while (FWorker.Cycle([this] { RunCycle(); })) {
  }
  WriteDebug(QStringLiteral("KyoshinThread - End"));
  FColorScale.reset();
  Http.reset();
}

void TKyoshinOnce::RunCycle() {
  TDateTime time;
  uint64_t generation = 0;
  {
    std::lock_guard lock(FLock);
    // Only the latest request counts: if the generation goes from 4 to 7 during a download, the
    // next cycle takes 7 and seconds 5 and 6 are never fetched. Generation 0 means nothing new, as
    // the first request is number 1.
    if (FTakenGeneration != FWantedGeneration) {
      FTakenGeneration = generation = FWantedGeneration;
      time = FWantedTime;
      FAbandon = false;
    }
  }
  if (generation == 0 || time.IsZero()) {
    FWorker.Wait(TDeadline::Never(), woWork);
    return;
  }
  if (FWorker.Stopping()) return;
  FSettings = MonitorSettings();
  if (!Http) CreateHTTP();
  if (!Http) return;
  AccessNow(time, generation);
  // Replaced only here, once AccessNow has finished using the client.
  if (DoCreateHTTP) CreateHTTP();
}

void TKyoshinOnce::CreateHTTP() {
  try {
    // If the constructor throws, Http keeps its former value and DoCreateHTTP stays set, so a
    // later cycle tries again.
    Http = std::make_unique<THttpClient>();
    DoCreateHTTP = false;
  } catch (const std::exception& e) {
    WriteLog(ltError, Place("CreateHTTP"), QString::fromUtf8(e.what()));
  }
}

THttpRequest TKyoshinOnce::Request(const QString& url) const {
  THttpRequest r;
  r.Url = url;
  r.UserAgent = FSettings->UserAgent.toUtf8();
  r.ConnectTimeoutMs = FSettings->KyoshinTimeOut;
  r.ReadTimeoutMs = FSettings->KyoshinTimeOut;
  r.MaxBytes = MaxImageBytes;
  r.Cancel = &FAbandon;
  return r;
}

// Makes up to four requests with 200 ms between them. A reset connection or an HTTP error status
// gives up at once and asks for a new client; other failures leave the stream empty, fail the size
// test and are retried.
bool TKyoshinOnce::GetFromSite(const QString& url, QByteArray& stream) {
  for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
    stream.clear();
    ++FRequests;
    THttpResult r = Http->Perform(Request(url));
    // Tested before the outcome, so an abandoned download is not logged as a network error.
    if (FWorker.Stopping() || FAbandon.load()) return false;
    switch (r.Outcome) {
      case THttpOutcome::Ok:
        stream = std::move(r.Body);
        break;
      case THttpOutcome::ConnectionReset:
        DoCreateHTTP = true;
        WriteLog(ltNetError, Place("GetFromSite0"), r.Error);
        return false;
      case THttpOutcome::HttpStatus:
        DoCreateHTTP = true;
        WriteLog(ltNetError, Place("GetFromSite1"), QStringLiteral("HTTP %1").arg(r.Status));
        return false;
      case THttpOutcome::NotFound:
      case THttpOutcome::TimedOut:
      case THttpOutcome::ConnectionRefused:
      case THttpOutcome::Truncated:
      case THttpOutcome::TooLarge:
        break;
      default:
        WriteLog(ltNetError, Place("GetFromSite2"),
                 r.Error.isEmpty() ? QString::fromLatin1(HttpOutcomeName(r.Outcome)) : r.Error);
        break;
    }
    if (stream.size() >= MinImageBytes && stream.size() <= MaxImageBytes) return true;
    stream.clear();
    if (attempt < MaxAttempts && (!FWorker.Sleep(RetryWait) || FAbandon.load())) return false;
  }
  return false;
}

void TKyoshinOnce::AccessNow(TDateTime time, uint64_t generation) {
  const TKyoshinIndex index = FetchedIndex(FSettings->LastIndex);
  const QString url = KyoshinImageUrl(ReplaceBaseUrl(FSettings->ImageFile, FSettings->BaseURL), time, index);
  std::unique_ptr<TKMList> list = FQueues.KMListPool.Pop();
  if (!list) return;
  try {
    std::sort(list->Items.begin(), list->Items.end(),
              [](const TKyoshinRec& a, const TKyoshinRec& b) { return a.Index < b.Index; });
    QByteArray stream;
    if (!GetFromSite(url, stream)) {
      // A download given up for a newer second counts as dropped, not as a failure.
      if (FAbandon.load()) {
        ++FDropped;
      } else if (!FWorker.Stopping()) {
        ++FFailures;
        WriteDebug(QStringLiteral("GetFromSite error"));
      }
      FQueues.Recycle(std::move(list));
      return;
    }
    QImage image;
    if (!DecodeMonitorGif(stream, image)) {
      ++FFailures;
      WriteLog(ltError, Place("AccessNow"), QStringLiteral("not a GIF image"));
      FQueues.Recycle(std::move(list));
      return;
    }
    TReadParams params;
    params.MaxColorError = FSettings->MaxColorError;
    params.PlainLevels = true;
    // Stays empty: with PlainLevels a station of level 7 gets Scale, NRScale and Average 7, and a
    // grey one finds no cell and gets Average 0.
    TAverageCells noAverages;
    const TReadResult read = ReadStations(image, *list, time, index, *FColorScale, noAverages, params, &FAbandon);
    if (read != TReadResult::Ok) {
      if (read == TReadResult::OutsideImage)
        WriteLog(ltError, Place("GetColor"),
                 QStringLiteral("image %1 x %2 does not hold the station pixels").arg(image.width()).arg(image.height()));
      if (read != TReadResult::Stopped) ++FFailures;
      FQueues.Recycle(std::move(list));
      return;
    }
    // An answer for a second the slider has left behind would show the wrong moment.
    if (!Wanted(generation) || FWorker.Stopping()) {
      ++FDropped;
      FQueues.Recycle(std::move(list));
      return;
    }
    FLastDeliveredMs = time.Ms();
    ++FDelivered;
    FQueues.DisplayQueue.Push(std::move(list));
  } catch (const std::exception& e) {
    WriteLog(ltError, Place("AccessNow"), QString::fromUtf8(e.what()));
    FQueues.Recycle(std::move(list));
  }
}
