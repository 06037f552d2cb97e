// The simulated world's clock: the site publishes and the NTP server answers by it, so that a
// machine whose clock is off sees what a PC with a wrong clock sees, and the program's SNTP
// exchange measures the difference.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/http_client.h"
#include "sim/sim_http_server.h"
#include "sim/sim_ntp.h"
#include "sim/sim_site.h"
#include "time/sntp.h"

using namespace std::chrono_literals;

namespace {

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

QByteArray ImagePath(TDateTime t) {
  return "/data/map_img/RealTimeImg/jma_s/" + t.ToString("yyyyMMdd").toLatin1() + "/" +
         t.ToString("yyyyMMddhhmmss").toLatin1() + ".jma_s.gif";
}

}  // namespace

TEST(SimClock, OffsetAndDrift) {
  const struct {
    int64_t offsetMs;
    double driftMsPerMin;
    int64_t minutesLater;
    int64_t expectedMs;
  } cases[] = {
      {0, 0, 60, 0},
      {-120000, 0, 0, -120000},
      {-120000, 0, 60, -120000},
      {30000, 50, 10, 30500},
      {-120000, -20, 30, -120600},
  };
  for (const auto& c : cases) {
    const TSimClock clock(c.offsetMs, c.driftMsPerMin, Start);
    const TDateTime machine = Start + std::chrono::minutes(c.minutesLater);
    EXPECT_EQ(clock.OffsetMsAt(machine), c.expectedMs) << c.offsetMs << " " << c.driftMsPerMin;
    EXPECT_EQ(clock.FromMachine(machine), machine + std::chrono::milliseconds(c.expectedMs));
  }
}

// A scenario whose world is two minutes behind this machine (a PC two minutes fast): the site
// publishes by the world's clock, and the program's own SNTP exchange with the simulator finds
// the two minutes, plus what the drift added since.
TEST(SimClock, AMachineTwoMinutesFastSeesTheSiteAndNtpBehind) {
  TScopedFakeClock clock(Start);
  TSimScenario scenario;
  scenario.Roughness.JitterMs = 0;
  scenario.Roughness.ClockOffsetMs = -120000;
  scenario.Roughness.ClockDriftMsPerMin = 60;
  const auto levels = LoadSimLevels(scenario, Start);
  ASSERT_TRUE(levels);
  EXPECT_EQ(levels->Start(), Start - 120s) << "the scenario starts now by the world's clock";
  TSimSite site(levels, 1500);
  TSimHttpServer http(site);
  ASSERT_TRUE(http.Listen(0));
  TSimNtpServer ntp(site.Faults(), site.Log(), site.WorldClock());
  ASSERT_TRUE(ntp.Listen(0));

  clock->SetNow(Start + 10s);
  EXPECT_EQ(site.Now(), Start + 10s - 120s + 10ms);  // 60 ms a minute for ten seconds
  THttpClient client;
  auto fetch = [&](TDateTime second) {
    THttpRequest r;
    r.Url = QStringLiteral("http://127.0.0.1:%1").arg(http.Port()) + QString::fromLatin1(ImagePath(second));
    r.TotalTimeoutMs = 5000;
    return client.Perform(r).Outcome;
  };
  // By the machine's clock the last second is long published; by the world's it lies ahead.
  EXPECT_EQ(fetch(Start + 8s), THttpOutcome::NotFound);
  EXPECT_EQ(fetch(Start + 8s - 120s), THttpOutcome::Ok);
  EXPECT_EQ(site.Log().Entries().back().Arrival, site.Now());

  TSntpConfig config;
  config.Host = QStringLiteral("127.0.0.1");
  config.Port = ntp.Port();
  TSntpResult result = SntpExchange(config);
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  EXPECT_EQ(result.OffsetMs, 120000 - 10);

  clock->SetNow(Start + 10min);
  result = SntpExchange(config);
  ASSERT_TRUE(result.Ok) << result.Error.toStdString();
  EXPECT_EQ(result.OffsetMs, 120000 - 600);
  ntp.Stop();
  http.Stop();
}
