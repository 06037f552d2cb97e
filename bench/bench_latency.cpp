// The live path in real time against the simulator on loopback: the publishing delay measured as
// the program does it, then the main page showing the monitor for a while. Reports, from the
// simulator's request log and the compositor's frames:
//   - publication to frame: from the moment an image is published (its second, the delay and that
//     second's share of the jitter) to the composed frame holding it;
//   - publication to request: when the request for that image arrived;
//   - requests per image (the first, and up to two retries after a 404; --requests 4 tries a
//     budget of three retries) and images missed;
//   - the CPU of this process (program and simulator together).
//
//   bench_latency [--seconds N (60)] [--safety-delay MS (the setting's default)] [--delay MS (1500)]
//                 [--jitter MS (the scenario's: 300)] [--scenario miyagi|quiet|FILE] [--requests 3|4]
//                 [--warm-up S (0): the figures leave out the images of the first S seconds]
//                 [--display-only: the monitor alone; by default the reaction analysis and the
//                  intensity list run too, as in the program, and their poller asks beside it]
#include <sys/resource.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>

#include "common/clock.h"
#include "common/globals.h"
#include "geo/map_coords.h"
#include "map/main_page_form.h"
#include "map/monitor_options.h"
#include "geo/tables.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/shindo_alalyze.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "sim/sim_http_server.h"
#include "sim/sim_site.h"
#include "time/time_control.h"

using namespace std::chrono_literals;

namespace {

struct TSpread {
  std::vector<int64_t> Values;
  int64_t At(double p) const {
    if (Values.empty()) return 0;
    std::vector<int64_t> v = Values;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
  }
  void Print(const char* what, const char* unit = "ms") const {
    std::printf("%-26s n %4zu  p50 %5lld  p95 %5lld  min %5lld  max %5lld %s\n", what, Values.size(), (long long)At(0.5),
                (long long)At(0.95), (long long)At(0), (long long)At(1), unit);
  }
};

double CpuMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

// Runs the event loop until done() holds or the time is up; false on time-out.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(limit, &loop, [&] { loop.exit(1); });
  return done() || loop.exec() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"seconds", "run length", "N", "60"},
                     {"safety-delay", "KyoshinBasic.SafetyDelay in ms", "MS"},
                     {"delay", "publishing delay of the simulated site in ms", "MS", "1500"},
                     {"jitter", "each second published up to this much after the delay, in ms", "MS"},
                     {"scenario", "scenario name or file", "NAME", "miyagi"},
                     {"requests", "requests per image at most (the program's: 3)", "N"},
                     {"warm-up", "leave the images of the first S seconds out of the figures", "S", "0"},
                     {"log", "write the simulator's request log to this file", "FILE"},
                     {"display-only", "the monitor alone, without the reaction analysis and the intensity list"}});
  parser.process(app);
  const int seconds = std::max(10, parser.value("seconds").toInt());
  const int publishDelayMs = parser.value("delay").toInt();

  // The earthquake's origin comes a few seconds after the start.
  const TDateTime start = Clock().NowJst().TruncSecond() - 40s;
  QString error;
  const auto levels = LoadSimLevels(parser.value("scenario"), start, &error);
  if (!levels) {
    std::fprintf(stderr, "bench_latency: %s\n", qPrintable(error));
    return 1;
  }
  TSimSite site(levels, publishDelayMs);
  if (parser.isSet("jitter")) site.SetJitterMs(std::max(0, parser.value("jitter").toInt()));
  TSimHttpServer server(site);
  if (!server.Listen(0)) {
    std::fprintf(stderr, "bench_latency: cannot listen on loopback\n");
    return 1;
  }

  auto settings = std::const_pointer_cast<TMonitorSettings>(MonitorSettingsFrom(*Options().Snapshot()));
  settings->BaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
  settings->LPEnabled = false;
  if (parser.isSet("safety-delay")) settings->SafetyDelay = parser.value("safety-delay").toInt();
  if (parser.isSet("requests")) settings->RequestsPerImage = parser.value("requests").toInt();
  SetMonitorSettingsSource([settings] { return settings; });
  SetHomeMapPos(LonLatToMapPos(QPointF(139.6928, 35.6896)));

  // NTP would find the scenario's clock offset (none for the bundled earthquake): set it directly,
  // only the delay is measured.
  TimeOffsetMs = -site.WorldClock().OffsetMsAt(Clock().NowJst());
  TTimeControl timeControl(TimeControlBaseUrl(settings->ImageFile, settings->BaseURL),
                           [settings] { return TTimeControlConfig{settings->UserAgent, 1000}; });
  timeControl.Start();
  timeControl.ForceNow();
  if (!RunUntil([&] { return timeControl.MeasurementCount() > 0; }, 60s) || KyoshinOffsetMs == DefaultKyoshinOffsetMs) {
    std::fprintf(stderr, "bench_latency: the publishing delay was not measured\n");
    return 1;
  }
  const int64_t offsetMs = KyoshinOffsetMs.load();
  std::printf("publishing delay %d ms + up to %d ms, measured %lld ms; safety delay %d ms; %d requests per image"
              " at most; %d s of %s\n",
              publishDelayMs, site.JitterMs(), (long long)offsetMs, settings->SafetyDelay,
              TAskTiming::RequestsWithin(settings->RequestsPerImage), seconds, qPrintable(levels->Scenario().Name));

  std::map<int64_t, TDateTime> framed;  // image second -> its first composed frame
  double cpuMs = 0;
  {
    TMonitorPipeline pipeline;
    TMainPageForm page(pipeline);
    // The functions the program starts with by default: the monitor, its reaction analysis (fed
    // by poller A) and the intensity list (poller B); B's requests interleave with A's.
    QObject::connect(&page, &TMainPageForm::KMMainSwitchOn, &page, [&] { page.SetKyoshinEnabled(true); });
    const auto prefData = PreparePrefData();
    if (!parser.isSet("display-only")) {
      QObject::connect(&page, &TMainPageForm::KMAnalyzeSwitchOn, &page, [&] {
        pipeline.SetAnalysis(std::make_unique<TConsumerOf<TKyoshinAnalyze>>(
            std::make_unique<TKyoshinAnalyze>(pipeline.Queues(), nullptr, nullptr, prefData)));
      });
      QObject::connect(&page, &TMainPageForm::ShindoSwitchOn, &page, [&] {
        pipeline.SetIntensityList(
            std::make_unique<TConsumerOf<TShindoAlalyze>>(std::make_unique<TShindoAlalyze>(pipeline.Queues(), prefData)));
      });
    }
    QObject::connect(page.LayerCtrl(), &TLayerCtrl::MonitorFrameComposed, [&](qint64 imageTimeMs) {
      framed.try_emplace(imageTimeMs, Clock().NowJst());
    });
    page.show();
    const double cpuBefore = CpuMs();
    const auto wallStart = std::chrono::steady_clock::now();
    RunUntil([] { return false; }, std::chrono::seconds(seconds));
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    cpuMs = 100 * (CpuMs() - cpuBefore) / wallMs;
    AppClosing = true;
  }

  TSpread toFrame, toRequest, requests;
  int early = 0;
  // The kind on display; the pollers of other kinds ask for one image a minute.
  const QByteArray shownKind = KyoshinIndexName(TKyoshinIndex(DisplayedKyoshinIndex.load())).toLatin1();
  std::map<int64_t, int> asked;  // image second -> requests for it
  QFile logFile(parser.value("log"));
  if (parser.isSet("log") && logFile.open(QIODevice::WriteOnly))
    for (const TSimLogEntry& e : site.Log().Entries()) logFile.write(e.Line().toUtf8() + '\n');
  const TDateTime counted = Clock().NowJst() - std::chrono::seconds(seconds) +
                            std::chrono::seconds(std::max(0, parser.value("warm-up").toInt()));
  for (const TSimLogEntry& e : site.Log().Entries()) {
    if (e.Target != TSimTarget::Image || e.Kind != shownKind || e.Stamp < counted) continue;
    ++asked[e.Stamp.Ms()];
    const auto frame = framed.find(e.Stamp.Ms());
    const auto published = site.PublishedAt(e.Stamp);
    if (frame == framed.end() || !published) continue;
    if (e.Answer != QLatin1String("200")) {
      ++early;
      continue;
    }
    toRequest.Values.push_back((e.Arrival - *published).count());
    toFrame.Values.push_back((frame->second - *published).count());
  }
  // Seconds asked for and published that never reached a frame (the last one may be under way).
  int missed = 0;
  for (const auto& [second, count] : asked) {
    requests.Values.push_back(count);
    if (second != asked.rbegin()->first && !framed.count(second) && site.PublishedAt(TDateTime::FromMs(second))) ++missed;
  }
  toFrame.Print("publication to frame");
  toRequest.Print("publication to request");
  requests.Print("requests per image", "");
  std::printf("requests answered 404 (too early): %d; images published but missed: %d\n", early, missed);
  // Every kind asked for each second (the shown kind and the one its neighbour poller reads): the
  // requests per image and the published seconds that no request found.
  std::map<QByteArray, std::map<int64_t, std::pair<int, bool>>> perKind;  // kind -> second -> requests, found
  for (const TSimLogEntry& e : site.Log().Entries()) {
    if (e.Target != TSimTarget::Image || e.Stamp < counted) continue;
    auto& [count, found] = perKind[e.Kind][e.Stamp.Ms()];
    ++count;
    found = found || e.Answer == QLatin1String("200");
  }
  for (const auto& [kind, seconds] : perKind) {
    if (seconds.size() < 10) continue;  // a disabled poller's image a minute
    int total = 0, most = 0, notFound = 0;
    for (const auto& [second, entry] : seconds) {
      total += entry.first;
      most = std::max(most, entry.first);
      notFound += !entry.second && second != seconds.rbegin()->first && site.PublishedAt(TDateTime::FromMs(second));
    }
    std::printf("%-10s %4zu images, requests per image mean %.2f, most %d; published but not found %d\n",
                kind.constData(), seconds.size(), double(total) / double(seconds.size()), most, notFound);
  }
  std::printf("CPU of this process (program and simulator): %.2f %% of one core\n", cpuMs);
  return toFrame.Values.empty() ? 1 : 0;
}
