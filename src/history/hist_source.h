#pragma once
// The history sources: one worker thread per source polls its page at the normal interval, at the
// short one while anything happens (EventState not empty), and at once on AccessNow. Each new
// report becomes a TEqHistRec with its map image and goes to the history list's queue.
//
// A source is one THistSource (the loop, the HTTP client, the map image) and one THistReader (what
// to fetch and how to read it): THinetReader, TAquaReader, TJmaHtmlReader (JMA's former pages)
// and TJmaJsonReader (JMA's current list and detail documents).

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/handover.h"
#include "common/http_client.h"
#include "common/records.h"
#include "common/worker.h"

// What a source reads before each fetch (from the settings snapshot).
struct THistSourceConfig {
  int IntervalMs = 60'000;
  int ShortIntervalMs = 15'000;
  QString Url;        // the page or list
  QString SecondUrl;  // Hi-net: the map folder; AQUA: the Hi-net top page; JMA: the detail folder
  QByteArray UserAgent = "Soriva";
  int TimeoutMs = 10'000;
};

// Largest page, list or document accepted, and largest map image.
constexpr int64_t HistPageMaxBytes = 4 * 1024 * 1024;
constexpr int64_t HistImageMaxBytes = 2 * 1024 * 1024;
// A map image may decode to at most this many megabytes of pixels.
constexpr int HistImageAllocationLimitMb = 32;

// The network side of one fetch, given to the reader.
class THistFetch {
 public:
  // label: the place of the network-log lines ("THinetAccess.DoAccess").
  THistFetch(THttpClient& client, const THistSourceConfig& config, const std::atomic<bool>* cancel, QString label)
      : FClient(client), FConfig(config), FCancel(cancel), FLabel(std::move(label)) {}
  // The body of a GET of at most maxBytes; nothing on any failure (logged to the network log).
  // Redirects are followed for the configured addresses only.
  std::optional<QByteArray> Get(const QString& url, int64_t maxBytes = HistPageMaxBytes);
  // The same for an address built from a page: no redirect is followed, since it could leave the
  // host the address was checked against.
  std::optional<QByteArray> GetBuilt(const QString& url);
  // The map image at url when it is a readable image within the caps; empty otherwise. Redirects
  // are not followed: the address was checked against the configured host.
  QByteArray MapImage(const QString& url);
  // Notes in the error log that the answer at url is not the page or list expected (what).
  void Unreadable(const QString& url, const QString& what);
  const THistSourceConfig& Config() const { return FConfig; }
  bool Cancelled() const { return FCancel && FCancel->load(); }

 private:
  THttpRequest Request(const QString& url, int64_t maxBytes) const;
  std::optional<QByteArray> Perform(const THttpRequest& request);
  THttpClient& FClient;
  const THistSourceConfig& FConfig;
  const std::atomic<bool>* FCancel;
  QString FLabel;
};

class THistReader {
 public:
  virtual ~THistReader() = default;
  // The place label of the source ("THinetAccess" ...).
  virtual QString Name() const = 0;
  // One fetch: the new reports (usually none or one), without their map images.
  virtual std::vector<TEqHistRec> Fetch(THistFetch& fetch) = 0;
};

class THistSource {
 public:
  using TConfigFn = std::function<THistSourceConfig()>;
  // Created not running; Start() runs the thread. out: the history list's queue.
  THistSource(std::unique_ptr<THistReader> reader, TConfigFn config, THandOverList<TEqHistRec>& out);
  ~THistSource();
  THistSource(const THistSource&) = delete;
  THistSource& operator=(const THistSource&) = delete;

  void Start();
  // Fetch at once (the history window's reload).
  void AccessNow();
  // Fetches done so far, and cycles that threw (for tests).
  int Fetches() const { return FFetches.load(); }
  int FailedCycles() const { return FWorker.Failures(); }
  const QString& Name() const { return FWorker.Name(); }

 private:
  void Execute();
  void Fetch(THttpClient& client, const THistSourceConfig& config);

  std::unique_ptr<THistReader> FReader;
  TConfigFn FConfig;
  THandOverList<TEqHistRec>& FOut;
  std::atomic<bool> FAccessNow{true};
  std::atomic<int> FFetches{0};
  TWorker FWorker;
};

// Hi-net top page: the newest located earthquake.
class THinetReader final : public THistReader {
 public:
  QString Name() const override { return QStringLiteral("THinetAccess"); }
  std::vector<TEqHistRec> Fetch(THistFetch& fetch) override;

 private:
  QString FOccurDateTime;  // the origin-time text last reported
};

// AQUA page: the newest automatic solution; the epicentre name comes from the Hi-net top page.
class TAquaReader final : public THistReader {
 public:
  QString Name() const override { return QStringLiteral("TAquaThread"); }
  std::vector<TEqHistRec> Fetch(THistFetch& fetch) override;

 private:
  QString FLast;  // kind and time last reported
};

// JMA's former index and detail pages. A detail is taken as seen only once it was read whole; a
// detail that keeps failing is given up after MaxDetailAttempts fetches.
class TJmaHtmlReader final : public THistReader {
 public:
  static constexpr int MaxDetailAttempts = 3;
  QString Name() const override { return QStringLiteral("TJMAAccess"); }
  std::vector<TEqHistRec> Fetch(THistFetch& fetch) override;

 private:
  QString FLastURL;     // the last detail page reported (or given up)
  QString FFailingURL;  // the detail page that failed, and how often
  int FFailures = 0;
};

// JMA's current JSON list and its detail documents. The newest bulletin with a hypocentre is
// reported once; its detail document gives the report text. A detail that keeps failing is
// reported from the list's own values after MaxDetailAttempts fetches.
class TJmaJsonReader final : public THistReader {
 public:
  static constexpr int MaxDetailAttempts = 3;
  QString Name() const override { return QStringLiteral("TJMAJsonAccess"); }
  std::vector<TEqHistRec> Fetch(THistFetch& fetch) override;

 private:
  QString FLastJson;  // the detail document last reported
  QString FFailingJson;
  int FFailures = 0;
};

struct TOptionsData;

// The settings of each source as its thread reads them before a fetch.
THistSourceConfig HinetConfig(const TOptionsData& o);
THistSourceConfig AquaConfig(const TOptionsData& o);
THistSourceConfig JmaHtmlConfig(const TOptionsData& o);
THistSourceConfig JmaJsonConfig(const TOptionsData& o);
