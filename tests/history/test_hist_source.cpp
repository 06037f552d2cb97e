#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <stdexcept>

#include "common/clock.h"
#include "common/globals.h"
#include "history/hist_source.h"
#include "options/options.h"
#include "sim/sim_history.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

using namespace std::chrono_literals;

namespace {

QByteArray Png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TSimHistEvent Event(int minute) {
  TSimHistEvent e;
  e.Origin = TDateTime::Encode(2026, 12, 14, 10, minute, 5);
  e.Epicentre = QPointF(142.4, 38.3);
  e.Depth = 20;
  e.Magnitude = 5.1;
  e.Region = QStringLiteral("宮城県沖");
  return e;
}

class HistSourceTest : public testing::Test {
 protected:
  void SetUp() override { EventState = 0; }
  void TearDown() override { EventState = 0; }

  THistSourceConfig Config(const QByteArray& url, const QByteArray& second) const {
    THistSourceConfig c;
    c.Url = server.Url(url);
    c.SecondUrl = server.Url(second);
    c.TimeoutMs = 3000;
    return c;
  }
  std::unique_ptr<THistSource> Source(std::unique_ptr<THistReader> reader, THistSourceConfig config) {
    auto s = std::make_unique<THistSource>(std::move(reader), [config] { return config; }, queue);
    s->Start();
    return s;
  }
  // Waits for the source to finish n fetches in all.
  static bool Fetched(const THistSource& s, int n) {
    return Eventually([&] { return s.Fetches() >= n; });
  }
  void ServeJmaList(const TSimHistEvent& e) {
    server.Serve("/data/list.json", SimJmaList({e}), "application/json");
  }

  TScopedFakeClock clock;
  TLoopbackServer server;
  THandOverList<TEqHistRec> queue;
};

// A reader whose fetches are given by the test.
class TScriptReader final : public THistReader {
 public:
  explicit TScriptReader(std::function<std::vector<TEqHistRec>(THistFetch&)> fetch) : FFetch(std::move(fetch)) {}
  QString Name() const override { return QStringLiteral("TScriptReader"); }
  std::vector<TEqHistRec> Fetch(THistFetch& fetch) override { return FFetch(fetch); }

 private:
  std::function<std::vector<TEqHistRec>(THistFetch&)> FFetch;
};

}  // namespace

// A detail document that fails is not taken as seen: the next fetch reads it again.
TEST_F(HistSourceTest, JmaJsonMarksAnEventSeenOnlyOnceItsDocumentWasRead) {
  TLogCapture log;
  const TSimHistEvent e = Event(0);
  ServeJmaList(e);
  const QByteArray docPath = "/data/" + SimJmaDocumentName(e).toLatin1();
  server.Serve(docPath, TLoopbackResponse::WithStatus(503));
  auto source = Source(std::make_unique<TJmaJsonReader>(), Config("/data/list.json", "/data/"));
  ASSERT_TRUE(Fetched(*source, 1));
  EXPECT_EQ(queue.Count(), 0);
  server.Serve(docPath, SimJmaDocument(e), "application/json");
  source->AccessNow();
  ASSERT_TRUE(Fetched(*source, 2));
  auto rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->EpiCenterName, QStringLiteral("宮城県沖"));
  EXPECT_TRUE(rec->DetailsText.contains(QStringLiteral("津波")));
  EXPECT_FALSE(rec->AcquisitionTime.IsZero());
  source->AccessNow();
  ASSERT_TRUE(Fetched(*source, 3));
  EXPECT_EQ(queue.Count(), 0);  // reported once
}

// The former JMA pages: the detail page is taken as seen only once it was read whole.
TEST_F(HistSourceTest, JmaHtmlMarksAnEventSeenOnlyOnceItsDetailWasRead) {
  TLogCapture log;
  const TSimHistEvent e = Event(2);
  const QByteArray index = SimJmaIndexPage(e);
  server.Serve("/jma/quake/index.html", index, "text/html; charset=UTF-8");
  const QByteArray link = index.mid(index.indexOf("href=./") + 7, index.indexOf(">", index.indexOf("href=./")) - index.indexOf("href=./") - 7);
  const QByteArray detail = SimJmaDetailPage(e);
  server.Serve("/jma/quake/" + link, TLoopbackResponse::Truncated(detail.left(detail.size() / 3), detail.size()));
  auto source = Source(std::make_unique<TJmaHtmlReader>(), Config("/jma/quake/index.html", "/jma/quake/"));
  ASSERT_TRUE(Fetched(*source, 1));
  EXPECT_EQ(queue.Count(), 0);
  server.Serve("/jma/quake/" + link, detail, "text/html; charset=UTF-8");
  source->AccessNow();
  ASSERT_TRUE(Fetched(*source, 2));
  auto rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->OccurDateTime, TDateTime::Encode(2026, 12, 14, 10, 2));
  source->AccessNow();
  ASSERT_TRUE(Fetched(*source, 3));
  EXPECT_EQ(queue.Count(), 0);
}

// Hi-net: an unchanged newest origin gives nothing, however often it is read. AQUA: the same
// earthquake as a real-time and then as a CMT solution gives two records, named from Hi-net's page.
TEST_F(HistSourceTest, HinetAndAquaReportEachSolutionOnce) {
  TLogCapture log;
  const TSimHistEvent e = Event(3);
  server.Serve("/hinet/", SimHinetPage(e), "text/html; charset=EUC-JP");
  server.Serve("/hinet/AQUA/aqua_eq.php", SimAquaPage(e, false), "text/html; charset=EUC-JP");
  auto hinet = Source(std::make_unique<THinetReader>(), Config("/hinet/", "/hinet/recentmap/"));
  auto aqua = Source(std::make_unique<TAquaReader>(), Config("/hinet/AQUA/aqua_eq.php", "/hinet/"));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(Fetched(*hinet, i) && Fetched(*aqua, i));
    if (i == 2) server.Serve("/hinet/AQUA/aqua_eq.php", SimAquaPage(e, true), "text/html; charset=EUC-JP");
    hinet->AccessNow();
    aqua->AccessNow();
  }
  std::vector<TEqHistSite> sites;
  while (auto rec = queue.Pop()) {
    sites.push_back(rec->EqHistSite);
    EXPECT_EQ(rec->EpiCenterName, QStringLiteral("宮城県沖"));
  }
  std::sort(sites.begin(), sites.end());
  EXPECT_EQ(sites, (std::vector<TEqHistSite>{asHinet, asAquaReal, asAquaCmt}));
}

// A document address is built from the list: a redirect could lead anywhere and is not followed.
TEST_F(HistSourceTest, JmaJsonFollowsNoRedirectOfADocument) {
  TLogCapture log;
  const TSimHistEvent e = Event(4);
  ServeJmaList(e);
  server.Serve("/elsewhere/doc.json", SimJmaDocument(e), "application/json");
  server.Serve("/data/" + SimJmaDocumentName(e).toLatin1(), TLoopbackResponse::Redirect(server.Url("/elsewhere/doc.json").toLatin1()));
  auto source = Source(std::make_unique<TJmaJsonReader>(), Config("/data/list.json", "/data/"));
  ASSERT_TRUE(Fetched(*source, 1));
  EXPECT_EQ(queue.Count(), 0);
  for (const auto& r : server.Requests()) EXPECT_NE(r.Path, QByteArray("/elsewhere/doc.json"));
}

// A document that never comes is given up after a bounded number of tries, and the list's own
// values are reported instead.
TEST_F(HistSourceTest, JmaJsonGivesUpADocumentAfterItsAttempts) {
  TLogCapture log;
  const TSimHistEvent e = Event(1);
  ServeJmaList(e);
  auto source = Source(std::make_unique<TJmaJsonReader>(), Config("/data/list.json", "/data/"));
  for (int i = 1; i <= TJmaJsonReader::MaxDetailAttempts + 1; ++i) {
    ASSERT_TRUE(Fetched(*source, i));
    EXPECT_EQ(queue.Count(), i >= TJmaJsonReader::MaxDetailAttempts ? 1 : 0) << i;
    source->AccessNow();
  }
  auto rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->OccurDateTime, TDateTime::Encode(2026, 12, 14, 10, 1));  // the list's minute
  EXPECT_TRUE(rec->DetailsText.isEmpty());
  int documentRequests = 0;
  for (const auto& r : server.Requests()) documentRequests += r.Path.endsWith("_VXSE53_1.json");
  EXPECT_EQ(documentRequests, TJmaJsonReader::MaxDetailAttempts);
}

// An exception in a fetch is logged and the loop goes on; the next fetch comes after the interval.
TEST_F(HistSourceTest, AnErrorDoesNotEndTheSource) {
  TLogCapture log;
  std::atomic<int> calls{0};
  auto source = Source(std::make_unique<TScriptReader>([&](THistFetch&) -> std::vector<TEqHistRec> {
                         if (calls++ == 0) throw std::runtime_error("broken page");
                         TEqHistRec rec;
                         rec.EqHistSite = asHinet;
                         return {rec};
                       }),
                       Config("/", "/"));
  ASSERT_TRUE(Fetched(*source, 1));
  EXPECT_TRUE(Eventually([&] { return source->FailedCycles() == 1; }));
  EXPECT_TRUE(Eventually([&] { return clock->Waiters() > 0 && clock->NextDeadlineMs() > clock->MonotonicMs(); }));
  clock->Advance(60s);
  ASSERT_TRUE(Fetched(*source, 2));
  EXPECT_TRUE(Eventually([&] { return queue.Count() == 1; }));
  bool logged = false;
  for (const TLogRec& r : log.Take()) logged |= r.Message1 == QStringLiteral("TScriptReader.Execute");
  EXPECT_TRUE(logged);
}

// The normal interval, the short one while EventState is not empty, and back.
TEST_F(HistSourceTest, IntervalsFollowTheEventState) {
  TLogCapture log;
  THistSourceConfig config = Config("/", "/");
  config.IntervalMs = 60'000;
  config.ShortIntervalMs = 15'000;
  auto source = Source(std::make_unique<TScriptReader>([](THistFetch&) { return std::vector<TEqHistRec>(); }), config);
  ASSERT_TRUE(Fetched(*source, 1));
  // Steps of 100 ms, each once the worker waits again for a time still to come.
  auto advance = [&](std::chrono::milliseconds span) {
    for (auto done = 0ms; done < span; done += 100ms) {
      ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0 && clock->NextDeadlineMs() > clock->MonotonicMs(); }));
      clock->Advance(100ms);
    }
  };
  advance(59'000ms);
  EXPECT_EQ(source->Fetches(), 1);
  advance(1'100ms);
  ASSERT_TRUE(Fetched(*source, 2));
  EventStateInclude(esEEW);
  advance(15'200ms);
  ASSERT_TRUE(Fetched(*source, 3));
  advance(15'200ms);
  ASSERT_TRUE(Fetched(*source, 4));
  EventStateExclude(esEEW);
  advance(30'000ms);
  EXPECT_EQ(source->Fetches(), 4);
  advance(31'000ms);
  EXPECT_TRUE(Fetched(*source, 5));
}

// A page or list that is not what its source serves (garbage, a maintenance page) is noted in the
// error log at every fetch; a good one and an empty JMA list are not.
TEST_F(HistSourceTest, AnUnreadablePageIsNoted) {
  const TSimHistEvent e = Event(3);
  const QByteArray garbage = "<html><body>\x83\x81\x83\x93\x83\x65 maintenance</body></html>";
  const struct {
    const char* what;
    std::function<std::unique_ptr<THistReader>()> reader;
    QByteArray path;
    QByteArray good;
    const char* label;  // "" = no line
  } cases[] = {
      {"Hi-net page", [] { return std::make_unique<THinetReader>(); }, "/hinet/", SimHinetPage(e), "THinetAccess.DoAccess"},
      {"AQUA page", [] { return std::make_unique<TAquaReader>(); }, "/hinet/AQUA/aqua_eq.php", SimAquaPage(e, false),
       "TAquaThread.DoAccess"},
      {"JMA index", [] { return std::make_unique<TJmaHtmlReader>(); }, "/jma/quake/index.html", SimJmaIndexPage(e),
       "TJMAAccess.DoAccess"},
      {"JMA list", [] { return std::make_unique<TJmaJsonReader>(); }, "/data/list.json", SimJmaList({e}),
       "TJMAJsonAccess.DoAccess"},
  };
  for (const auto& c : cases) {
    for (const bool good : {true, false}) {
      TLogCapture log;
      server.Serve(c.path, good ? c.good : garbage, "text/html");
      auto source = Source(c.reader(), Config(c.path, "/second/"));
      ASSERT_TRUE(Fetched(*source, 1)) << c.what;
      source.reset();
      QStringList lines;
      for (const TLogRec& r : log.Take())
        if (r.LogType == ltError) lines << r.Message1 + "|" + r.Message2;
      if (good) {
        EXPECT_TRUE(lines.isEmpty()) << c.what << ": " << lines.join(", ").toStdString();
      } else {
        EXPECT_EQ(lines, QStringList{QStringLiteral("%1|%2: not a readable %3").arg(c.label, server.Url(c.path), c.what)})
            << c.what;
      }
    }
    while (queue.Pop()) {
    }
  }
  // AQUA names the epicentre from the Hi-net page: garbage there is noted too.
  {
    TLogCapture log;
    server.Serve("/hinet/AQUA/aqua_eq.php", SimAquaPage(e, true), "text/html");
    server.Serve("/second/", garbage, "text/html");
    auto source = Source(std::make_unique<TAquaReader>(), Config("/hinet/AQUA/aqua_eq.php", "/second/"));
    ASSERT_TRUE(Fetched(*source, 1));
    source.reset();
    QStringList lines;
    for (const TLogRec& r : log.Take())
      if (r.LogType == ltError) lines << r.Message1 + "|" + r.Message2;
    EXPECT_EQ(lines, QStringList{"TAquaThread.DoAccess|" + server.Url("/second/") + ": not a readable Hi-net page"});
    ASSERT_TRUE(queue.Count() == 1);
    EXPECT_EQ(queue.Pop()->EpiCenterName, QStringLiteral("不明"));
  }
  TLogCapture log;
  server.Serve("/data/list.json", "[]", "application/json");
  auto source = Source(std::make_unique<TJmaJsonReader>(), Config("/data/list.json", "/data/"));
  ASSERT_TRUE(Fetched(*source, 1));
  source.reset();
  for (const TLogRec& r : log.Take()) EXPECT_NE(r.LogType, ltError) << r.Message2.toStdString();
}

// Map images: kept when readable and within the caps; dropped when too large, not an image, too
// many pixels, or a redirect.
TEST_F(HistSourceTest, MapImagesAreCheckedBeforeTheyAreKept) {
  TLogCapture log;
  server.Serve("/good.png", Png(300, 250), "image/png");
  server.Serve("/big.png", QByteArray(int(HistImageMaxBytes) + 10, 'x'), "image/png");
  server.Serve("/text.png", "<html>not an image</html>", "text/html");
  server.Serve("/huge.png", Png(9000, 1000), "image/png");  // 9000 x 1000 x 4 bytes: over the limit
  server.Serve("/moved.png", TLoopbackResponse::Redirect(server.Url("/good.png").toLatin1()));
  struct Case {
    const char* path;
    bool kept;
  } cases[] = {{"/good.png", true}, {"/big.png", false}, {"/text.png", false}, {"/huge.png", false}, {"/moved.png", false}};
  THttpClient client;
  const THistSourceConfig config = Config("/", "/");
  THistFetch fetch(client, config, nullptr, QStringLiteral("Test"));
  for (const Case& c : cases) EXPECT_EQ(!fetch.MapImage(server.Url(c.path)).isEmpty(), c.kept) << c.path;
}

// The retired JMA pages are off by default, the current list on; every address is a setting, and
// the two the sources complete (AQUA's map host, the former JMA map folder) come from them.
TEST(HistSourceSettings, DefaultsAndDerivedAddresses) {
  TLogCapture log;
  TOptionsData o;
  EXPECT_TRUE(o.EqHistory.HinetEnabled());
  EXPECT_TRUE(o.EqHistory.AquaEnabled());
  EXPECT_FALSE(o.EqHistory.JMAEnabled());
  EXPECT_TRUE(o.EqHistory.JMAJsonEnabled());
  const THistSourceConfig json = JmaJsonConfig(o);
  EXPECT_EQ(json.Url, o.EqHistory.JMAListURL());
  EXPECT_EQ(json.SecondUrl, o.EqHistory.JMADataURL());
  EXPECT_EQ(json.IntervalMs, 60'000);
  EXPECT_EQ(json.ShortIntervalMs, 15'000);
  EXPECT_EQ(AquaConfig(o).SecondUrl, o.EqHistory.HinetURL());
  EXPECT_EQ(HinetConfig(o).SecondUrl, o.EqHistory.HinetImageURL());
  EXPECT_EQ(JmaHtmlConfig(o).SecondUrl, o.EqHistory.JMADetailsURL());
}
