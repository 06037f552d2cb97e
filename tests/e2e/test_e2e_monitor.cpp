// The main page's live monitor path against the simulator over loopback, in real time: the
// pollers' requests as the simulator logged them (paths, Japan-time stamps, timing), the frame
// the compositor made from the simulator's images, and the delay from an answer to its frame.
// E2E_SECONDS sets the run length (default 25 s); E2E_SCENARIO=quiet plays the quiet hour instead
// of the earthquake; E2E_FRAME=file.png saves the frame compared.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>

#include "common/clock.h"
#include "geo/color_scale.h"
#include "geo/tables.h"
#include "common/globals.h"
#include "geo/map_coords.h"
#include "map/main_page_form.h"
#include "map/monitor_options.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_state.h"
#include "options/options.h"
#include "percentile.h"
#include "sim/sim_http_server.h"
#include "sim/sim_site.h"

using namespace std::chrono_literals;

TEST(EndToEnd, LiveMonitorPathAgainstTheSimulator) {
  const int seconds = qEnvironmentVariableIsSet("E2E_SECONDS") ? std::max(10, qEnvironmentVariableIntValue("E2E_SECONDS")) : 25;
  const QString name = qEnvironmentVariableIsSet("E2E_SCENARIO") ? qEnvironmentVariable("E2E_SCENARIO") : QStringLiteral("miyagi");
  // The earthquake's origin comes 5 s after the program starts.
  const TDateTime start = Clock().NowJst().TruncSecond() - 40s;
  const auto levels = LoadSimLevels(name, start);
  ASSERT_TRUE(levels);
  // The site's default jitter (each second up to 300 ms later) stays well inside the 4 s the
  // pollers wait before the delay is measured, so every request below still finds its image.
  TSimSite site(levels, 1500);
  ASSERT_EQ(site.JitterMs(), 300);
  TSimHttpServer server(site);
  ASSERT_TRUE(server.Listen(0));

  auto settings = std::const_pointer_cast<TMonitorSettings>(MonitorSettingsFrom(*Options().Snapshot()));
  settings->BaseURL = QStringLiteral("http://127.0.0.1:%1/").arg(server.Port());
  settings->LastIndex = jma_s;
  settings->LPEnabled = false;
  SetMonitorSettingsSource([settings] { return settings; });
  SetHomeMapPos(LonLatToMapPos(QPointF(139.6928, 35.6896)));
  AppClosing = false;
  KyoshinOffsetMs = DefaultKyoshinOffsetMs;

  // When the first frame holding each image second was composed.
  std::map<int64_t, TDateTime> shown;
  TDateTime freeze;
  {
    TMonitorPipeline pipeline;
    TMainPageForm page(pipeline);
    QObject::connect(&page, &TMainPageForm::KMMainSwitchOn, &page, [&] { page.SetKyoshinEnabled(true); });
    page.show();
    QObject::connect(page.LayerCtrl(), &TLayerCtrl::MonitorFrameComposed,
                     [&](qint64 imageTimeMs) { shown.try_emplace(imageTimeMs, Clock().NowJst()); });
    QEventLoop loop;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto wallStart = std::chrono::steady_clock::now();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    getrusage(RUSAGE_SELF, &after);
    auto cpuMs = [](const rusage& r) {
      return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("CPU of page and simulator together: %.1f %% of one core over %.0f s\n",
                100 * (cpuMs(after) - cpuMs(before)) / wallMs, wallMs / 1000);

    // Publish nothing more, so that the display keeps its last image; let the compositor finish,
    // then compare the frame with what was served.
    site.SetPublishDelayMs(1'000'000'000);
    freeze = Clock().NowJst();
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    const TDateTime imageTime = DisplayedTime();
    ASSERT_FALSE(imageTime.IsZero());
    const QImage frame = page.FrameBitmap().convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariableIsSet("E2E_FRAME")) frame.save(qEnvironmentVariable("E2E_FRAME"));
    const TMapViewState view = MapView.Get();
    TLayerParams p;
    p.MapTrimRect = view.MapRect;
    p.Zoom = view.MapZoom;
    p.IsInitMapPos = view.CurrentMapIndex == 0;
    const auto served = levels->Levels(jma_s, imageTime);
    THandOverList<TKMList> pool;
    ASSERT_EQ(SetKMList2(pool, 0), int(served.size()));
    const auto list = pool.Pop();
    const TColorScale scale;
    // Each drawn station is a 4 x 4 square in the colour read from the image (the site's ramp,
    // not the program's table); where squares overlap, one of the served colours shows. Stations
    // without a dot in the image (level 255) are not drawn.
    std::map<std::pair<int, int>, std::vector<TAlphaColor>> cover;
    std::vector<std::pair<QPoint, TAlphaColor>> centres;
    int absent = 0;
    for (size_t i = 0; i < served.size(); ++i) {
      absent += served[i] == 255;
      QPoint c;
      if (served[i] == 255 || scale.ColorToNearestIndex(0xFF000000u | SimSiteColor(served[i])) <= settings->NoBlueSpot ||
          !StationCenter(list->Items[i], p, c) || !frame.rect().contains(c))
        continue;
      const TAlphaColor colour = 0xFF000000u | SimSiteColor(served[i]);
      centres.emplace_back(c, colour);
      for (int y = c.y() - 2; y < c.y() + 2; ++y)
        for (int x = c.x() - 2; x < c.x() + 2; ++x) cover[{x, y}].push_back(colour);
    }
    EXPECT_GT(absent, 150);
    int own = 0, FServed = 0;
    for (const auto& [c, color] : centres) {
      const TAlphaColor pixel = frame.pixel(c);
      own += pixel == color;
      const auto& colours = cover[{c.x(), c.y()}];
      FServed += std::find(colours.begin(), colours.end(), pixel) != colours.end();
    }
    int maxLevel = 0;
    for (uint8_t level : served)
      if (level != 255) maxLevel = std::max<int>(maxLevel, level);
    std::printf("frame of %s (highest level %d): %zu stations drawn, %d in their own colour, %d in a served colour\n",
                qPrintable(imageTime.ToString("hh:mm:ss")), maxLevel, centres.size(), own, FServed);
    EXPECT_GT(centres.size(), 100u);
    // Only the panels (index, legend) and the home marker may cover a station.
    EXPECT_GT(FServed, int(centres.size()) * 9 / 10);
    AppClosing = true;
  }
  AppClosing = false;
  SetMonitorSettingsSource(nullptr);

  // The requests as the simulator saw them.
  // The request timing learns where the site publishes: no request earlier than its bound before
  // the measured delay, none later than the safety delay after it.
  const int64_t planned = DefaultKyoshinOffsetMs - TAskTiming::MaxEarlyMs;
  const int64_t latest = DefaultKyoshinOffsetMs + settings->SafetyDelay;
  std::map<QByteArray, std::vector<TDateTime>> stamps;
  std::map<QByteArray, std::map<int64_t, QString>> answers;
  std::vector<int64_t> errors, latencies;
  for (const TSimLogEntry& e : site.Log().Entries()) {
    if (e.Target != TSimTarget::Image || e.Arrival >= freeze) continue;
    ASSERT_FALSE(e.Stamp.IsZero()) << e.Path.toStdString();
    const QByteArray expected = "/data/map_img/RealTimeImg/" + e.Kind + "/" + e.Stamp.ToString("yyyyMMdd").toLatin1() +
                                "/" + e.Stamp.ToString("yyyyMMddhhmmss").toLatin1() + "." + e.Kind + ".gif";
    EXPECT_EQ(e.Path, expected);
    const int64_t error = (e.Arrival - e.Stamp).count() - planned;
    errors.push_back(error);
    EXPECT_GE(error, -5) << e.Line().toStdString();
    EXPECT_LE((e.Arrival - e.Stamp).count(), latest + 5) << e.Line().toStdString();
    // A request before the publication is answered 404 and asked again; the last answer counts.
    answers[e.Kind][e.Stamp.Ms()] = e.Answer;
    if (stamps[e.Kind].empty() || stamps[e.Kind].back() != e.Stamp) stamps[e.Kind].push_back(e.Stamp);
    if (e.Kind == "jma_s" && shown.count(e.Stamp.Ms())) latencies.push_back((shown[e.Stamp.Ms()] - e.Arrival).count());
  }
  for (const auto& [kind, byStamp] : answers)
    for (const auto& [ms, answer] : byStamp) EXPECT_EQ(answer, QStringLiteral("200")) << kind.toStdString() << " " << ms;
  // The displayed kind is fetched by poller B (jma_s); A (acmap_s) runs only for the display of
  // its kind or the reaction analysis, which this page has not been given.
  ASSERT_TRUE(stamps.count("jma_s"));
  // The enabled poller asks for every second; the disabled ones for one image a minute.
  for (auto& [kind, list] : stamps) {
    const auto step = kind == "jma_s" ? 1s : 60s;
    int gaps = 0;
    for (size_t i = 1; i < list.size(); ++i) gaps += (list[i] - list[i - 1]) != step;
    EXPECT_LE(gaps, 1) << kind.toStdString();
    if (kind == "jma_s") {
      EXPECT_GE(int(list.size()), seconds - 4);
    }
  }
  std::printf("requests %zu, time after the earliest bound (ms): p50 %lld p95 %lld max %lld\n", errors.size(),
              (long long)Percentile(errors, 0.5), (long long)Percentile(errors, 0.95),
              (long long)*std::max_element(errors.begin(), errors.end()));
  std::printf("answer to frame (ms, %zu images): p50 %lld p95 %lld max %lld\n", latencies.size(),
              (long long)Percentile(latencies, 0.5), (long long)Percentile(latencies, 0.95),
              latencies.empty() ? 0LL : (long long)*std::max_element(latencies.begin(), latencies.end()));
  EXPECT_GE(latencies.size(), size_t(seconds - 6));
  EXPECT_LE(Percentile(latencies, 0.95), 1000);
}
