#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "geo/geodesy.h"
#include "geo/sojihyo.h"
#include "sim/sim_levels.h"

using namespace std::chrono_literals;

namespace {

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);

TSimScenario QuakeAt(QPointF epicentre, int depth, float magnitude, double originSec) {
  TSimScenario s;
  TSimQuake q;
  q.Epicentre = epicentre;
  q.Depth = depth;
  q.Magnitude = magnitude;
  q.OriginSec = originSec;
  s.Quakes = {q};
  return s;
}

TSimStation StationAt(QPointF p, int index = 0) {
  TSimStation s;
  s.Index = index;
  s.GeoPoint = p;
  s.ScanPoint = QPoint(10, 10);
  s.AmpFactor = 1.5f;
  return s;
}

TDateTime At(double seconds) { return Start + std::chrono::milliseconds(int64_t(seconds * 1000)); }

class SimLevelsTest : public testing::Test {
 protected:
  void SetUp() override {
    table = LoadSojihyo();
    ASSERT_TRUE(table && table->size() == 236u);
  }
  std::unique_ptr<TSojihyo> table;
};

// The highest level a station shows at rest.
int NoiseMax(const TSimLevels& levels, int station, TKyoshinIndex kind) {
  return std::max(0, levels.RestLevel(station, kind) + TSimLevels::NoiseSpan);
}

}  // namespace

// Epicentre (139.0, 35.0) at 10 km and a station at (139.7, 35.7): the travel-time table gives the
// P wave after 17.10 s and the S wave after 29.16 s.
TEST_F(SimLevelsTest, WavesArriveByTheTravelTimeTable) {
  const TSimLevels levels(QuakeAt({139.0, 35.0}, 10, 7.0f, 10), {StationAt({139.7, 35.7})}, *table, Start);
  EXPECT_NEAR(levels.Arrival(0).PSec, 17.10, 0.01);
  EXPECT_NEAR(levels.Arrival(0).SSec, 29.16, 0.01);
  EXPECT_NEAR(levels.Arrival(0).Intensity, 4.00, 0.01);  // the intensity estimate with amplification 1.5

  for (TKyoshinIndex kind : {acmap_s, jma_s, vcmap_s}) {
    const int before = levels.Level(0, kind, At(10 + 17));
    const int pFirst = levels.Level(0, kind, At(10 + 18));
    const int pLater = levels.Level(0, kind, At(10 + 29));
    const int s = levels.Level(0, kind, At(10 + 30));
    EXPECT_LE(before, NoiseMax(levels, 0, kind)) << KyoshinIndexName(kind).toStdString();
    EXPECT_GT(pFirst, NoiseMax(levels, 0, kind) + 10);
    EXPECT_GT(pLater, pFirst);
    EXPECT_GE(s, pLater + 12);  // the S wave is several times stronger than the P wave
  }
  // Full shaking in the acceleration image of an intensity-4 station: some tens of gal.
  const int s = levels.Level(0, acmap_s, At(10 + 30));
  EXPECT_GE(s, 68);
  EXPECT_LE(s, 75);
}

TEST_F(SimLevelsTest, ShakingFallsWithDistanceAndGrowsWithMagnitude) {
  const QPointF epicentre(142.4, 38.3);
  std::vector<TSimStation> stations;
  for (double km : {20.0, 60.0, 120.0, 250.0, 500.0})
    stations.push_back(StationAt(Vincenty(epicentre, 250, km), int(stations.size())));
  const TSimLevels m7(QuakeAt(epicentre, 20, 7.4f, 0), stations, *table, Start);
  const TSimLevels m6(QuakeAt(epicentre, 20, 6.0f, 0), stations, *table, Start);

  int previous = 100;
  for (int i = 0; i < int(stations.size()); ++i) {
    // One second after the S wave reached each station.
    const double t = m7.Arrival(i).SSec + 1;
    const int level = m7.Level(i, jma_s, At(t));
    EXPECT_LT(level, previous) << "station " << i;
    previous = level;
    EXPECT_GT(level, m6.Level(i, jma_s, At(t)) + 8) << "station " << i;
  }
  // Near the epicentre an M7.4 reads as intensity 6 or more, 500 km away as 2 at most.
  EXPECT_GE(m7.Level(0, jma_s, At(m7.Arrival(0).SSec + 1)), 90);
  EXPECT_LE(m7.Level(4, jma_s, At(m7.Arrival(4).SSec + 1)), 54);
}

TEST_F(SimLevelsTest, ShakingDiesAwayAfterwards) {
  const TSimLevels levels(QuakeAt({142.4, 38.3}, 20, 7.4f, 0), {StationAt({141.0, 38.3})}, *table, Start);
  const double span = TSimLevels::ShakingSeconds(7.4);
  const double s = levels.Arrival(0).SSec;
  EXPECT_GT(levels.Level(0, acmap_s, At(s + span)), levels.Level(0, acmap_s, At(s + 2 * span)) + 15);
  EXPECT_LE(levels.Level(0, acmap_s, At(s + 6 * span)), NoiseMax(levels, 0, acmap_s));
}

// At rest every station wanders by a few levels only, well below the 8 levels over its average
// that count as a reaction by default. In the intensity images most stations sit at the bottom
// of the scale and a tail of noisy ones reaches about level 25, as in the real quiet images
// (level 0 at 68 % and 84 % of their stations, the highest 24 and 33).
TEST_F(SimLevelsTest, QuietStationsStayWithinTheirNoise) {
  auto stations = LoadSimStations();
  ASSERT_GT(stations.size(), 1000u);
  const TSimLevels levels(TSimScenario{}, stations, *table, Start);
  for (TKyoshinIndex kind : {acmap_s, jma_s}) {
    std::vector<int> lo(stations.size(), 255), hi(stations.size(), 0);
    for (int sec = 0; sec < 60; ++sec) {
      for (size_t i = 0; i < stations.size(); ++i) {
        const int l = levels.Level(int(i), kind, At(sec));
        lo[i] = std::min(lo[i], l);
        hi[i] = std::max(hi[i], l);
      }
    }
    for (size_t i = 0; i < stations.size(); ++i) {
      EXPECT_GE(lo[i], std::max(TSimLevels::NoiseFloor(kind), levels.RestLevel(int(i), kind)));
      EXPECT_LE(hi[i], NoiseMax(levels, int(i), kind));
      EXPECT_LT(hi[i] - lo[i], 8);
    }
  }
}

TEST_F(SimLevelsTest, QuietIntensityImagesLookLikeTheRealOnes) {
  const auto stations = LoadSimStations();
  const TSimLevels levels(TSimScenario{}, stations, *table, Start);
  const auto l = levels.Levels(jma_s, At(0));
  int shown = 0, bottom = 0, highest = 0;
  for (uint8_t v : l) {
    if (v == 255) continue;
    ++shown;
    bottom += v == 0;
    highest = std::max<int>(highest, v);
  }
  EXPECT_GT(bottom, shown * 68 / 100);
  EXPECT_LT(bottom, shown * 84 / 100);
  EXPECT_GE(highest, 20);
  EXPECT_LE(highest, 33);
}

TEST_F(SimLevelsTest, RepeatingScenarioRestartsTheEarthquake) {
  TSimScenario s = QuakeAt({142.4, 38.3}, 20, 7.4f, 45);
  s.RepeatSec = 600;
  const TSimLevels levels(s, {StationAt({141.0, 38.3})}, *table, Start);
  EXPECT_FALSE(levels.OriginFor(At(-1)));
  EXPECT_EQ(*levels.OriginFor(At(10)), At(45));
  EXPECT_EQ(*levels.OriginFor(At(650)), At(645));
  EXPECT_LE(levels.Level(0, jma_s, At(640)), NoiseMax(levels, 0, jma_s));
  EXPECT_GT(levels.Level(0, jma_s, At(645 + levels.Arrival(0).SSec + 1)), 60);
}

// As on the real site, hundreds of stations show no dot: most of them never, some for ten minutes
// at a time; a scenario can ask for a site without gaps.
TEST_F(SimLevelsTest, HundredsOfStationsShowNothing) {
  const auto stations = LoadSimStations();
  const TSimLevels rough(TSimScenario{}, stations, *table, Start);
  TSimScenario whole;
  whole.Roughness.AbsentPercent = whole.Roughness.OutagePercent = 0;
  const TSimLevels complete(whole, stations, *table, Start);
  auto absent = [](const std::vector<uint8_t>& levels) {
    std::set<size_t> out;
    for (size_t i = 0; i < levels.size(); ++i)
      if (levels[i] == 255) out.insert(i);
    return out;
  };
  const auto now = absent(rough.Levels(jma_s, At(0)));
  EXPECT_GT(now.size(), stations.size() * 12 / 100);
  EXPECT_LT(now.size(), stations.size() * 20 / 100);
  EXPECT_EQ(absent(rough.Levels(acmap_s, At(30))), now) << "every kind of the same time";
  EXPECT_TRUE(absent(complete.Levels(jma_s, At(0))).empty());
  // An hour later most of the same stations are still missing, but not all of them.
  const auto later = absent(rough.Levels(jma_s, At(3600)));
  std::vector<size_t> both;
  std::set_intersection(now.begin(), now.end(), later.begin(), later.end(), std::back_inserter(both));
  EXPECT_GT(both.size(), now.size() * 2 / 3);
  EXPECT_LT(both.size(), now.size());
  // A station that shows nothing still has its motion: only the dot is missing.
  const size_t gone = *now.begin();
  EXPECT_LE(rough.Level(int(gone), jma_s, At(0)), NoiseMax(rough, int(gone), jma_s));
  EXPECT_FALSE(rough.Shows(int(gone), At(0)));
}

// Two earthquakes: a station shows the stronger of the two shakings, each from its own arrival; a
// silent earthquake leaves the stations at rest.
TEST_F(SimLevelsTest, SeveralEarthquakesAndSilentOnes) {
  TSimScenario two = QuakeAt({142.4, 38.3}, 20, 6.0f, 0);
  TSimQuake second = two.Quakes[0];
  second.Epicentre = QPointF(139.0, 35.0);
  second.Magnitude = 7.0f;
  second.OriginSec = 100;
  two.Quakes.push_back(second);
  const std::vector<TSimStation> stations = {StationAt({141.0, 38.3}, 0), StationAt({139.7, 35.7}, 1)};
  const TSimLevels levels(two, stations, *table, Start);
  const TSimLevels firstOnly(QuakeAt({142.4, 38.3}, 20, 6.0f, 0), stations, *table, Start);
  const TSimLevels secondOnly(QuakeAt({139.0, 35.0}, 20, 7.0f, 100), stations, *table, Start);
  ASSERT_TRUE(levels.Arrival(0, 1).Valid && levels.Arrival(1, 1).Valid);
  EXPECT_EQ(*levels.OriginFor(At(50), 1), At(100));
  for (int sec = 0; sec < 200; sec += 3) {
    for (int station : {0, 1}) {
      const int expected = std::max(firstOnly.Level(station, jma_s, At(sec)), secondOnly.Level(station, jma_s, At(sec)));
      EXPECT_EQ(levels.Level(station, jma_s, At(sec)), expected) << station << " at " << sec;
    }
  }
  EXPECT_GT(levels.Level(1, jma_s, At(100 + levels.Arrival(1, 1).SSec + 1)), 60) << "the second shakes its own station";

  TSimScenario silent = QuakeAt({142.4, 38.3}, 20, 7.4f, 0);
  silent.Quakes[0].Silent = true;
  const TSimLevels rest(silent, stations, *table, Start);
  EXPECT_FALSE(rest.Arrival(0).Valid);
  for (int sec = 0; sec < 120; ++sec) EXPECT_LE(rest.Level(0, jma_s, At(sec)), NoiseMax(rest, 0, jma_s)) << sec;
}

// The 2011 scenario shakes as that earthquake did: strongly along the north-east coast, hardly
// at all in Kyushu, and the shaking lasts long.
TEST_F(SimLevelsTest, Tohoku2011ShakesTheNorthEast) {
  const auto scenario = LoadSimScenario(QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/tohoku2011.scn"));
  ASSERT_TRUE(scenario);
  const std::vector<TSimStation> stations = {StationAt({140.9, 38.3}, 0), StationAt({139.7, 35.7}, 1),
                                             StationAt({130.4, 33.6}, 2)};  // Sendai, Tokyo, Fukuoka
  const TSimLevels levels(*scenario, stations, *table, Start);
  auto peak = [&](int station) {
    int best = 0;
    for (int sec = 0; sec < 400; ++sec) best = std::max<int>(best, levels.Level(station, jma_s, At(sec)));
    return best;
  };
  // Intensity level = 10 × (intensity + 3): 6弱 and over is 85 and over, 4 is 70.
  EXPECT_GE(peak(0), 85) << "Sendai";
  EXPECT_GE(peak(1), 65) << "Tokyo";
  EXPECT_LT(peak(1), peak(0));
  EXPECT_LT(peak(2), 45) << "Fukuoka";
  const double s = levels.Arrival(0).SSec;
  EXPECT_GE(levels.Level(0, jma_s, At(5 + s + 40)), 80) << "still shaking 40 s after the S wave";
}
