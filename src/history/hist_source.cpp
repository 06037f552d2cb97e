/*
 * Polls earthquake report pages, each source on its own worker thread, and pushes new reports with
 * their map images to a queue. Execute decides when a fetch is due; THistSource::Fetch then lets
 * the reader download and parse, completes each returned record and hands it over. The readers
 * remember the key of the last report, so an unchanged page yields nothing. Requests pass through
 * Perform, which turns a failure into an empty result for the reader to test.
 */
#include "history/hist_source.h"

#include <QJsonDocument>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "history/hist_map_image.h"
#include "history/hist_parse.h"
#include "options/options.h"

THttpRequest THistFetch::Request(const QString& url, int64_t maxBytes) const {
  THttpRequest request;
  request.Url = url;
  request.UserAgent = FConfig.UserAgent;
  request.ConnectTimeoutMs = FConfig.TimeoutMs;
  request.ReadTimeoutMs = FConfig.TimeoutMs;
  request.MaxBytes = maxBytes;
  request.Cancel = FCancel;
  return request;
}

// An empty address returns before any request and without a log line. SameHostUrl gives one for a
// link that leaves the configured host, so such a link ends here.
std::optional<QByteArray> THistFetch::Perform(const THttpRequest& request) {
  if (request.Url.isEmpty() || Cancelled()) return std::nullopt;
  THttpResult result = FClient.Perform(request);
  if (!result.Ok()) {
    if (result.Outcome != THttpOutcome::Cancelled)
      WriteLog(ltNetError, FLabel,
               QStringLiteral("%1 %2 %3").arg(request.Url, QString::fromLatin1(HttpOutcomeName(result.Outcome)),
                                              result.Status ? QString::number(result.Status) : result.Error));
    return std::nullopt;
  }
  return std::move(result.Body);
}

std::optional<QByteArray> THistFetch::Get(const QString& url, int64_t maxBytes) { return Perform(Request(url, maxBytes)); }

std::optional<QByteArray> THistFetch::GetBuilt(const QString& url) {
  THttpRequest request = Request(url, HistPageMaxBytes);
  request.FollowRedirects = false;
  return Perform(request);
}

QByteArray THistFetch::MapImage(const QString& url) {
  THttpRequest request = Request(url, HistImageMaxBytes);
  request.FollowRedirects = false;
  const auto body = Perform(request);
  if (!body) return {};
  // The image is decoded only to test it; the bytes are returned as received.
  if (DecodeHistImage(*body).isNull()) {
    Unreadable(url, QStringLiteral("image"));
    return {};
  }
  return *body;
}

void THistFetch::Unreadable(const QString& url, const QString& what) {
  WriteLog(ltError, FLabel, QStringLiteral("%1: not a readable %2").arg(url, what));
}

// FWorker's name is taken from FReader, not from the moved-out parameter; this works because the
// header declares FReader before FWorker, and members are initialised in that order.
THistSource::THistSource(std::unique_ptr<THistReader> reader, TConfigFn config, THandOverList<TEqHistRec>& out)
    : FReader(std::move(reader)), FConfig(std::move(config)), FOut(out), FWorker(FReader->Name()) {
  WriteDebug(FReader->Name() + QStringLiteral(": start"));
}

THistSource::~THistSource() { FWorker.Stop(); }

void THistSource::Start() {
  FWorker.Start([this] { Execute(); });
}

// The flag is set before the wake-up so that the woken loop finds it. Several calls before the
// loop looks again lead to one fetch, since the flag is taken with exchange.
void THistSource::AccessNow() {
  FAccessNow = true;
  FWorker.Notify();
}

// FAccessNow starts as true, so the first cycle fetches at once and replaces the default config.
void THistSource::Execute() {
  THttpClient client;
  bool eqMode = !EventStateEmpty();
  THistSourceConfig config;
  int64_t due = Clock().MonotonicMs();
  auto interval = [&] { return int64_t(eqMode ? config.ShortIntervalMs : config.IntervalMs); };
  while (FWorker.Cycle([&] {
    if (FAccessNow.exchange(false) || Clock().MonotonicMs() >= due) {
      config = FConfig();
      // The next fetch is set before this one, so a fetch that throws is not repeated at once.
      due = Clock().MonotonicMs() + interval();
      try {
        Fetch(client, config);
      } catch (...) {
        ++FFetches;
        throw;
      }
      ++FFetches;
    }
    // True when the mode and EventState disagree. The next fetch is then counted afresh from now:
    // with the default intervals, an event that begins 10 s after a fetch moves the next one from
    // 50 s away to 15 s away, and the end of the event sets it 60 s away.
    if (eqMode == EventStateEmpty()) {
      eqMode = !eqMode;
      due = Clock().MonotonicMs() + interval();
    }
    // EventState has no signal of its own: it is looked at every 100 ms.
    FWorker.Wait(TDeadline::Monotonic(std::min(due, Clock().MonotonicMs() + 100)), woWork);
  })) {
  }
}

void THistSource::Fetch(THttpClient& client, const THistSourceConfig& config) {
  WriteDebug(FReader->Name() + QStringLiteral(": fetch"));
  THistFetch fetch(client, config, FWorker.CancelFlag(), FReader->Name() + QStringLiteral(".DoAccess"));
  for (TEqHistRec& rec : FReader->Fetch(fetch)) {
    if (FWorker.Stopping()) return;
    rec.AcquisitionTime = CorrectedNow();
    // A failed image leaves MapStream empty and the record is still pushed; the map is not tried
    // again, as the reader has already remembered this report.
    rec.MapStream = fetch.MapImage(rec.MapUrl);
    FOut.Push(std::make_unique<TEqHistRec>(std::move(rec)));
  }
}

std::vector<TEqHistRec> THinetReader::Fetch(THistFetch& fetch) {
  const auto body = fetch.Get(fetch.Config().Url);
  if (!body) return {};
  const THistParse p = ParseHinetPage(DecodeEucJp(*body), fetch.Config().SecondUrl);
  // The top page always names its latest earthquake.
  if (p.Key.isEmpty()) fetch.Unreadable(fetch.Config().Url, QStringLiteral("Hi-net page"));
  if (p.Key.isEmpty() || p.Key == FOccurDateTime) return {};
  // Remembered even when the rest of the page fails: the same broken page is not read again.
  FOccurDateTime = p.Key;
  if (!p.Rec) return {};
  return {*p.Rec};
}

std::vector<TEqHistRec> TAquaReader::Fetch(THistFetch& fetch) {
  const auto body = fetch.Get(fetch.Config().Url);
  if (!body || body->isEmpty()) return {};
  const THistParse p = ParseAquaPage(DecodeEucJp(*body), SiteRoot(fetch.Config().SecondUrl));
  // The page always lists the latest solutions.
  if (p.Key.isEmpty()) fetch.Unreadable(fetch.Config().Url, QStringLiteral("AQUA page"));
  // FLast is set only when a complete record was read, so a page that gave a key but no record is
  // parsed again at the next fetch.
  if (!p.Rec || p.Key == FLast) return {};
  FLast = p.Key;
  TEqHistRec rec = *p.Rec;
  const auto top = fetch.Get(fetch.Config().SecondUrl);
  // The name needs a second page, which may fail without losing the report; it then goes out as
  // 不明.
  rec.EpiCenterName = QStringLiteral("不明");
  if (top) {
    const QString page = DecodeEucJp(*top);
    if (ParseHinetPage(page, QString()).Key.isEmpty()) fetch.Unreadable(fetch.Config().SecondUrl, QStringLiteral("Hi-net page"));
    rec.EpiCenterName = ParseAquaEpicentre(page);
  }
  return {rec};
}

std::vector<TEqHistRec> TJmaHtmlReader::Fetch(THistFetch& fetch) {
  const auto index = fetch.Get(fetch.Config().Url);
  if (!index) {
    WriteDebug(QStringLiteral("GetDataFromSite(JMAIndexURL) - NG"));
    return {};
  }
  const QString link = ParseJmaIndex(QString::fromUtf8(*index));
  if (link.isEmpty()) {
    fetch.Unreadable(fetch.Config().Url, QStringLiteral("JMA index"));
    WriteDebug(QStringLiteral("SkipTo 1st - NG"));
    return {};
  }
  const QString url = SameHostUrl(fetch.Config().SecondUrl, link);
  if (url.isEmpty() || url == FLastURL) return {};
  const auto detail = fetch.GetBuilt(url);
  if (!detail) WriteDebug(QStringLiteral("GetDataFromSite(SubURL) - NG"));
  // A failed download and an unreadable page both end as a THistParse without Rec and count as one
  // failed attempt.
  const THistParse p = detail ? ParseJmaDetail(QString::fromUtf8(*detail), url, fetch.Config().SecondUrl) : THistParse{};
  if (p.Rec) {
    FLastURL = url;
    FFailures = 0;
    return {*p.Rec};
  }
  // Counts failures of the same address; another address starts again at 1. With MaxDetailAttempts
  // at 3, the first two failures leave FLastURL alone and the page is fetched again, while the
  // third stores it, and the test against FLastURL then skips the page.
  FFailures = url == FFailingURL ? FFailures + 1 : 1;
  FFailingURL = url;
  if (FFailures >= MaxDetailAttempts) {
    FLastURL = url;
    WriteLog(ltNetError, Name() + QStringLiteral(".DoAccess"),
             QStringLiteral("%1: not read after %2 attempts, skipped").arg(url).arg(FFailures));
  }
  return {};
}

std::vector<TEqHistRec> TJmaJsonReader::Fetch(THistFetch& fetch) {
  const auto list = fetch.Get(fetch.Config().Url);
  if (!list) return {};
  const auto entry = ParseJmaList(*list);
  // A list without a usable bulletin is possible; an answer that is not a list is not.
  if (!entry && !QJsonDocument::fromJson(*list).isArray()) fetch.Unreadable(fetch.Config().Url, QStringLiteral("JMA list"));
  if (!entry || entry->Json == FLastJson) return {};
  // An address refused by SameHostUrl is empty, so GetBuilt returns nothing and this counts as a
  // failed attempt; on the third the list's values are reported.
  const QString url = SameHostUrl(fetch.Config().SecondUrl, entry->Json);
  const auto document = fetch.GetBuilt(url);
  std::optional<TEqHistRec> rec = document ? ParseJmaQuakeDocument(*document) : std::nullopt;
  if (rec) {
    FLastJson = entry->Json;
    FFailures = 0;
    return {*rec};
  }
  FFailures = entry->Json == FFailingJson ? FFailures + 1 : 1;
  FFailingJson = entry->Json;
  if (FFailures < MaxDetailAttempts) return {};
  // The list's own values stand in for the document that could not be read.
  FLastJson = entry->Json;
  WriteLog(ltNetError, Name() + QStringLiteral(".DoAccess"),
           QStringLiteral("%1: not read after %2 attempts; the list's values are used").arg(entry->Json).arg(FFailures));
  return {entry->Rec};
}

namespace {

THistSourceConfig Common(const TOptionsData& o, int interval, int shortInterval, QString url, QString secondUrl) {
  THistSourceConfig c;
  c.IntervalMs = interval;
  c.ShortIntervalMs = shortInterval;
  c.Url = std::move(url);
  c.SecondUrl = std::move(secondUrl);
  c.UserAgent = o.NetAccess.UserAgent().toUtf8();
  c.TimeoutMs = o.NetAccess.KyoshinTimeOut();
  return c;
}

}  // namespace

THistSourceConfig HinetConfig(const TOptionsData& o) {
  const TOptionsEqHistory& h = o.EqHistory;
  return Common(o, h.HinetAccessInterval(), h.HinetAccessIntervalShort(), h.HinetURL(), h.HinetImageURL());
}

// The second address is the Hi-net page itself: TAquaReader completes map paths from its site root
// and reads the epicentre name from it.
THistSourceConfig AquaConfig(const TOptionsData& o) {
  const TOptionsEqHistory& h = o.EqHistory;
  return Common(o, h.AquaAccessInterval(), h.AquaAccessIntervalShort(), h.AquaURL(), h.HinetURL());
}

THistSourceConfig JmaHtmlConfig(const TOptionsData& o) {
  const TOptionsEqHistory& h = o.EqHistory;
  return Common(o, h.JMAAccessInterval(), h.JMAAccessIntervalShort(), h.JMAIndexURL(), h.JMADetailsURL());
}

THistSourceConfig JmaJsonConfig(const TOptionsData& o) {
  const TOptionsEqHistory& h = o.EqHistory;
  return Common(o, h.JMAJsonAccessInterval(), h.JMAJsonAccessIntervalShort(), h.JMAListURL(), h.JMADataURL());
}
