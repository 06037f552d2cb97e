#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "geo/color_scale.h"
#include "common/globals.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"
#include "support/test_paths.h"

namespace {
// Station i gets index i and the i-th scan point. The tests size their averages to the same number
// of stations, so index i also names the averages cell.
TKMList Stations(const std::vector<QPoint>& scanPoints) {
  TKMList list;
  for (size_t i = 0; i < scanPoints.size(); ++i) {
    TKyoshinRec rec;
    rec.Index = int(i);
    rec.Name = QStringLiteral("S%1").arg(i);
    rec.ScanPoint = scanPoints[i];
    list.Items.push_back(rec);
  }
  return list;
}

QImage Filled(QSize size, TAlphaColor color) {
  QImage image(size, QImage::Format_ARGB32);
  // fromRgba keeps the alpha byte, so 0x00000000 gives a transparent picture; fromRgb would turn
  // it into opaque black.
  image.fill(QColor::fromRgba(color));
  return image;
}

const TColorScale& Scale() {
  // Built on first use and shared by the tests. It is const, so no test can change it for another.
  static const TColorScale scale;
  return scale;
}
}  // namespace

TEST(KyoshinImageUrl, FillsTheDefaultTemplate) {
  // The base is put in first and brings its own trailing slash, which is why the template has none
  // after (baseurl). The picture kind occurs twice in the template and both places must be filled.
  const QString templ = ReplaceBaseUrl(
      QStringLiteral("(baseurl)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif"),
      QStringLiteral("http://127.0.0.1:1/"));
  const QString url = KyoshinImageUrl(templ, TDateTime::Encode(2020, 1, 14, 18, 14, 56), acmap_s);
  EXPECT_EQ(url, "http://127.0.0.1:1/data/map_img/RealTimeImg/acmap_s/20200114/20200114181456.acmap_s.gif");
}

TEST(KyoshinImageUrl, LongPeriodTemplateTakesTheSessionIdentifier) {
  // The placeholders are written (DATE) and (dateTime) here, unlike in the default template: their
  // letter case must not matter.
  const QString url = KyoshinImageUrl(QStringLiteral("B/data/[lmoniID]/map_img/RealTimeImg/[KyoshinType]/(DATE)/(dateTime).[KyoshinType].gif"),
                                      TDateTime::Encode(2021, 12, 31, 23, 59, 59), abrsp3s_s, QStringLiteral("s1d"));
  EXPECT_EQ(url, "B/data/s1d/map_img/RealTimeImg/abrsp3s_s/20211231/20211231235959.abrsp3s_s.gif");
}

TEST(NextImageTiming, ImageOfTheLastWholeSecondIsRequestedOffsetPlusDelayAfterItsStamp) {
  // The image stamped 10:00:04 is due at 4 s + 1.2 s delay + 0.1 s aim = 10:00:05.300, still ahead
  // of the clock. The one before it was due at 10:00:04.300, already past.
  const TImageTiming t = NextImageTiming(TDateTime::Encode(2020, 1, 1, 10, 0, 5, 0), std::chrono::milliseconds(1200),
                                         true, 100);
  EXPECT_EQ(t.ImageTime, TDateTime::Encode(2020, 1, 1, 10, 0, 4));
  EXPECT_EQ(t.AccessTime, TDateTime::Encode(2020, 1, 1, 10, 0, 5, 300));
}

// Just after an image asked for before the measured delay, the next one is that of the next second.
TEST(NextImageTiming, AnEarlyAimMovesOnToTheNextSecond) {
  // With the aim at -20 ms the image of second 4 is due at 4 + 1.2 - 0.02 = 10:00:05.180. At 179
  // ms it is still ahead and is chosen, 820 ms before 10:00:06. At exactly 180 ms it counts as
  // already asked for, so second 5 follows, due at 10:00:06.180. Choosing second 4 again there
  // would request the same image twice.
  const struct {
    int nowMs;  // after 10:00:05
    int aimMs;
    int imageSecond;
    int accessMs;  // after 10:00:06
  } cases[] = {{180, -20, 5, 180}, {183, -20, 5, 180}, {179, -20, 4, -820}, {215, 10, 5, 210}, {205, 10, 4, -790}};
  for (const auto& c : cases) {
    const TImageTiming t = NextImageTiming(TDateTime::Encode(2020, 1, 1, 10, 0, 5, c.nowMs), std::chrono::milliseconds(1200),
                                           true, c.aimMs);
    EXPECT_EQ(t.ImageTime, TDateTime::Encode(2020, 1, 1, 10, 0, c.imageSecond)) << c.nowMs << " " << c.aimMs;
    EXPECT_EQ(t.AccessTime, TDateTime::Encode(2020, 1, 1, 10, 0, 6) + std::chrono::milliseconds(c.accessMs));
  }
}

TEST(NextImageTiming, DisabledPollerAsksForTheImageOfAMinuteLater) {
  const TImageTiming t = NextImageTiming(TDateTime::Encode(2020, 1, 1, 10, 0, 5, 0), std::chrono::milliseconds(1200),
                                         false, 500);
  // Now less the delay is 10:00:03.800, cut to 10:00:03 and moved on by 60 s. The access time
  // still follows the stamp by delay plus aim: 10:01:03 + 1.2 s + 0.5 s = 10:01:04.700.
  EXPECT_EQ(t.ImageTime, TDateTime::Encode(2020, 1, 1, 10, 1, 3));
  EXPECT_EQ(t.AccessTime, TDateTime::Encode(2020, 1, 1, 10, 1, 4, 700));
}

TEST(AskTiming, BeforeAnyAnswerTheRequestsSpreadOverHalfTheSafetyDelayBeforeTheMeasuredDelay) {
  struct Case {
    int safetyDelayMs;
    int requests;
    std::vector<int> asks;
  };
  // The last: the latest tracker + (1.25 + half the step, 2.25 before any answer) x the spacing
  // + 3 ms (rounded), within the safety delay.
  const Case cases[] = {{100, 3, {-50, 0, 100}}, {100, 4, {-50, -25, 0, 59}}, {500, 3, {-250, 0, 500}},
                        {0, 3, {0, 0, 0}},        {100, 1, {-50, 0, 100}},      {100, 9, {-50, -25, 0, 59}}};
  // Four requests at 100 ms: the trackers start at -50, -25 and 0, 25 ms apart, and the last
  // request comes at 0 + 2.25 x 25 + 3 = 59 ms. With three the spacing is 50 ms, which would give
  // 115 ms, so the bound of 100 applies. A count of 1 is raised to 3 and a count of 9 lowered to
  // 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.safetyDelayMs << " ms, " << c.requests << " requests (three to four)");
    const TAskTiming ask(c.safetyDelayMs, c.requests);
    ASSERT_EQ(ask.Requests(), int(c.asks.size()));
    for (int k = 0; k < ask.Requests(); ++k) EXPECT_EQ(ask.AskMs(k), c.asks[size_t(k)]) << k;
  }
}

// Publications spread evenly over a window (the simulator's jitter), each image asked for at the
// times the rule gives: after a few minutes request k of n sits near the (k + 1) / n share of the
// window, the last past its end, and no image is missed.
TEST(AskTiming, TheRequestsSettleOverThePublicationWindow) {
  struct Case {
    const char* what;
    int fromMs, toMs;  // the window, after the measured delay
    int requests;
    std::vector<int> asks;  // where they settle, within 6 ms
  };
  const Case cases[] = {{"no spread, on the measured delay", 0, 0, 3, {0, 0, 3}},
                        {"no spread, 60 ms late", 60, 60, 3, {60, 60, 63}},
                        {"no spread, 90 ms early", -90, -90, 3, {-90, -90, -87}},
                        {"100 ms, the measured delay at its end", -100, 0, 3, {-67, -33, 8}},
                        {"100 ms, the measured delay 40 ms in", -40, 60, 3, {-7, 27, 70}},
                        {"50 ms, measured 50 ms after its end", -100, -50, 3, {-83, -67, -44}},
                        {"100 ms, four requests", -100, 0, 4, {-75, -50, -25, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAskTiming ask(100, c.requests);
    // A fixed seed makes the publication times the same in every run, so a failure can be
    // repeated.
    uint64_t seed = 12345;
    int missed = 0;
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The low bits of a generator with a modulus of 2^64 repeat after short periods, so the high
      // ones are used. The + 1 makes the window include toMs and keeps the divisor at 1 when both
      // ends are equal.
      const int published = c.fromMs + int((seed >> 33) % uint64_t(c.toMs - c.fromMs + 1));
      // Counts the requests that come before the image is out; the first one at or after
      // publication finds it. A count equal to Requests() means that all of them came too early.
      int notFound = 0;
      while (notFound < ask.Requests() && ask.AskMs(notFound) < published) ++notFound;
      if (notFound == ask.Requests()) {
        // One image per second makes 300 images five minutes. Misses before that are part of the
        // settling and are not counted.
        missed += i >= 300;  // after the first five minutes
        ask.LearnMissing();
      } else {
        ask.Learn(notFound);
      }
    }
    EXPECT_EQ(missed, 0);
    // The trackers never stand still, since each answer moves them a step, so the settled times
    // are compared with a tolerance.
    for (int k = 0; k < ask.Requests(); ++k) EXPECT_NEAR(ask.AskMs(k), c.asks[size_t(k)], 6) << k;
  }
}

// Pollers that share a site: each image second is published once for all of them, and the first
// image that comes wakes the others (their requests after it are not sent). Their requests
// interleave: with two pollers the four requests before the last cut a 100 ms window into fifths,
// the wait at the 95th percentile falls from 39 ms (alone) to the low twenties, and no image is
// missed, the images of every poller counted.
TEST(AskTiming, PollersOfOneSiteInterleaveTheirRequests) {
  struct Case {
    const char* what;
    int pollers;
    int fromMs, toMs;  // the window, after the measured delay
    std::vector<std::vector<int>> asks;  // where each poller's requests before the last settle, within 6 ms
    int p95Ms;  // the wait from publication to the first image of the second, at most
  };
  const Case cases[] = {{"alone", 1, -100, 0, {{-67, -33}}, 41},
                        {"two", 2, -100, 0, {{-80, -40}, {-60, -20}}, 24},
                        {"three", 3, -100, 0, {{-86, -43}, {-71, -29}, {-57, -14}}, 17},
                        {"two, no spread", 2, 30, 30, {{30, 30}, {30, 30}}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TAskTiming> asks(size_t(c.pollers), TAskTiming(100, 3));
    for (int i = 0; i < c.pollers; ++i) asks[size_t(i)].SetPlace({i, c.pollers});
    uint64_t seed = 12345;
    int missed = 0;
    std::vector<int> waits;
    for (int image = 0; image < 6000; ++image) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      const int published = c.fromMs + int((seed >> 33) % uint64_t(c.toMs - c.fromMs + 1));
      int first = INT32_MAX;  // the first request that finds the second
      for (const TAskTiming& ask : asks)
        for (int k = 0; k < ask.Requests(); ++k)
          if (ask.AskMs(k) >= published) first = std::min(first, ask.AskMs(k));
      for (TAskTiming& ask : asks) {
        int notFound = 0;
        while (notFound < ask.Requests() && ask.AskMs(notFound) < std::min(first, published)) ++notFound;
        first == INT32_MAX ? ask.LearnMissing() : ask.Learn(notFound);
      }
      if (image < 600) continue;  // the first ten minutes settle
      if (first == INT32_MAX) ++missed;
      else waits.push_back(first - published);
    }
    EXPECT_EQ(missed, 0);
    int end = INT32_MAX;
    for (int i = 0; i < c.pollers; ++i) {
      for (int k = 0; k < 2; ++k) EXPECT_NEAR(asks[size_t(i)].AskMs(k), c.asks[size_t(i)][size_t(k)], 6) << i << ", " << k;
      end = std::min(end, asks[size_t(i)].AskMs(2));
    }
    EXPECT_GE(end, c.toMs) << "the earliest last request is past the window";
    EXPECT_LE(end, c.toMs + 12);
    std::sort(waits.begin(), waits.end());
    EXPECT_LE(waits[waits.size() * 95 / 100], c.p95Ms);
  }
}

// A poller that joins or leaves others moves its trackers to its new quantiles along the window
// they had learnt.
TEST(AskTiming, ANewPlaceKeepsTheLearntWindow) {
  TAskTiming ask(100, 3);
  for (int i = 0; i < 3000; ++i) ask.Learn(i % 3);  // a third each way: settles on the spread seen
  const int first = ask.AskMs(0), second = ask.AskMs(1);
  const double perThird = second - first;
  ASSERT_GT(perThird, 5);
  ask.SetPlace({1, 2});  // the quantiles 2/5 and 4/5
  EXPECT_NEAR(ask.AskMs(0), first + perThird * (2.0 / 5 - 1.0 / 3) * 3, 1);
  EXPECT_NEAR(ask.AskMs(1), first + perThird * (4.0 / 5 - 1.0 / 3) * 3, 1);
  ask.SetPlace({0, 1});
  EXPECT_NEAR(ask.AskMs(0), first, 1);
  EXPECT_NEAR(ask.AskMs(1), second, 1);
}

TEST(AskTiming, EachImageMovesTheTrackersAStepAMissedOneSeveral) {
  struct Case {
    const char* what;
    std::vector<int> notFound;  // one image each: 404s before it came; 3: it never came
    std::vector<int> asks;
  };
  // The first steps are 2 ms: a tracker of the share q moves 2 (1 - q) earlier, or 2 q later; a
  // missed image moves every tracker 8 steps later.
  const Case cases[] = {{"there at once", {0}, {-51, -1}},
                        {"at the first retry", {1}, {-49, -1}},
                        {"at the second retry", {2}, {-49, 1}},
                        {"missed", {3}, {-45, 11}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With three requests the trackers follow the shares 1/3 and 2/3 and start at -50 and 0. An
    // image there at once moves them 1.33 and 0.67 ms earlier, to -51.33 and -0.67, rounded to -51
    // and -1. A missed one moves them 8 x 0.67 and 8 x 1.33 ms later, to -44.67 and 10.67, rounded
    // to -45 and 11.
    TAskTiming ask(100, 3);
    for (int n : c.notFound) n == 3 ? ask.LearnMissing() : ask.Learn(n);
    // Only the two trackers are compared; the last request is derived from them.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(ask.AskMs(k), c.asks[size_t(k)]) << k;
  }
  // Forty images there at once: forty plain steps would take the first request 53 ms earlier at
  // most; twelve in a row in the same direction make each step grow.
  TAskTiming ask(100, 3);
  for (int i = 0; i < 40; ++i) ask.Learn(0);
  EXPECT_LT(ask.AskMs(0), -50 - 200);
}

TEST(AskTiming, TheSafetyDelayBoundsTheLastRequest) {
  TAskTiming ask(100, 3);
  // Enough misses to push every request against the upper bound, where they all fall together.
  for (int i = 0; i < 500; ++i) ask.LearnMissing();
  EXPECT_EQ(ask.AskMs(0), 100);
  EXPECT_EQ(ask.AskMs(2), 100) << "never later than the delay plus the safety delay";
  // The new bound holds at once for trackers already beyond it, without waiting for another
  // answer.
  ask.SetSafetyDelay(40);
  EXPECT_EQ(ask.AskMs(0), 40);
  EXPECT_EQ(ask.AskMs(2), 40);
  // The opposite extreme: images there at once pull the trackers earlier until the lower bound
  // stops them.
  for (int i = 0; i < 2000; ++i) ask.Learn(0);
  EXPECT_EQ(ask.AskMs(0), -TAskTiming::MaxEarlyMs) << "the measured delay is not that far off";
  EXPECT_GE(ask.AskMs(1), -TAskTiming::MaxEarlyMs);
}

TEST(ReadStations, GreyLimitIsInclusive) {
  struct Case {
    int grey;
    TReadResult expected;
  };
  for (const Case c : {Case{700, TReadResult::Ok}, Case{701, TReadResult::TooManyGrey}}) {
    // One grey pixel per grey station, one scale colour for the rest.
    QImage image = Filled(QSize(1000, 2), 0xFF0004D2);
    std::vector<QPoint> points;
    for (int i = 0; i < 1000; ++i) {
      // Row 0 is grey all along and row 1 keeps the scale colour, so the row a station is put on
      // decides whether it can be read.
      points.push_back(QPoint(i, i < c.grey ? 0 : 1));
      image.setPixel(i, 0, 0xFF808080);
    }
    TKMList list = Stations(points);
    TAverageCells averages;
    averages.Resize(1000);
    TReadParams params;
    // The limit counts stations: 700 unreadable ones still pass, the 701st fails the image.
    params.MaxColorError = 700;
    EXPECT_EQ(ReadStations(image, list, TDateTime::Encode(2020, 1, 1), jma_s, Scale(), averages, params), c.expected)
        << c.grey << " grey stations";
  }
}

TEST(ReadStations, ThresholdByIncrementAddsTheRoundedAverage) {
  // Average 3.4 (levels 3, 3, 3, 3, 5): by increment 8 a station needs 11.
  TAverageCells averages;
  averages.Resize(1);
  for (int level : {3, 3, 3, 3, 5}) averages.Add(0, level);
  // The sum is 17 over 5 samples. Rounded to 3 it gives the limit 3 + 8 = 11; unrounded, 11.4
  // would keep level 11 quiet.
  ASSERT_FLOAT_EQ(averages.Average(0, 0), 3.4f);
  TReadParams params;
  params.ReactedByInc = true;
  params.Threshold = 8;
  // Below both levels tried, so the noise floor does not decide the outcome.
  params.NRMin = 4;
  // Without this the first reading of 10 would enter the average, making it 27 / 6 = 4.5, and
  // level 11 would no longer reach the limit in the second round.
  params.FreezeAverages = true;
  for (const auto& [level, reacting] : {std::pair{10, false}, std::pair{11, true}}) {
    TKMList list = Stations({QPoint(0, 0)});
    const QImage image = Filled(QSize(1, 1), Scale().IndexToColor(level));
    ASSERT_EQ(ReadStations(image, list, TDateTime::Encode(2020, 1, 1), acmap_s, Scale(), averages, params),
              TReadResult::Ok);
    EXPECT_EQ(list.Items[0].Scale, level);
    EXPECT_EQ(list.Items[0].Reacted, reacting) << level;
    // NRScale carries the level only for a reacting station and is 0 for a quiet one.
    EXPECT_EQ(list.Items[0].NRScale, reacting ? level : 0);
  }
}

TEST(ReadStations, AbsoluteThresholdIgnoresTheAverage) {
  TAverageCells averages;
  averages.Resize(1);
  for (int i = 0; i < 10; ++i) averages.Add(0, 30);  // a high baseline does not matter
  TReadParams params;
  params.ReactedByInc = false;
  // By increment the limit would be 30 + 18 = 48, so a reaction at 18 shows that the average is
  // left out.
  params.Threshold = 18;
  params.FreezeAverages = true;
  for (const auto& [level, reacting] : {std::pair{17, false}, std::pair{18, true}}) {
    TKMList list = Stations({QPoint(0, 0)});
    ReadStations(Filled(QSize(1, 1), Scale().IndexToColor(level)), list, {}, acmap_s, Scale(), averages, params);
    EXPECT_EQ(list.Items[0].Reacted, reacting) << level;
  }
}

TEST(ReadStations, NoiseFloorKeepsLowLevelsQuiet) {
  TAverageCells averages;
  averages.Resize(1);
  TReadParams params;
  params.ReactedByInc = false;
  params.Threshold = 4;
  // Level 6 is above the threshold of 4 but below this floor of 8. Both have to be reached for a
  // reaction.
  params.NRMin = 8;
  TKMList list = Stations({QPoint(0, 0)});
  ReadStations(Filled(QSize(1, 1), Scale().IndexToColor(6)), list, {}, acmap_s, Scale(), averages, params);
  EXPECT_FALSE(list.Items[0].Reacted);
}

TEST(ReadStations, AveragesAreFrozenWhileAnEventIsOn) {
  TAverageCells averages;
  averages.Resize(1);
  TReadParams params;
  TKMList list = Stations({QPoint(0, 0)});
  ReadStations(Filled(QSize(1, 1), Scale().IndexToColor(5)), list, {}, acmap_s, Scale(), averages, params);
  EXPECT_EQ(averages.Cell(0).Count[0], 1);
  // If the second reading were added, the cell would hold two samples with the sum 65 and the
  // average would jump to 32.5.
  params.FreezeAverages = true;
  ReadStations(Filled(QSize(1, 1), Scale().IndexToColor(60)), list, {}, acmap_s, Scale(), averages, params);
  EXPECT_EQ(averages.Cell(0).Count[0], 1);
  EXPECT_EQ(averages.Cell(0).Sum[0], 5);
  EXPECT_FLOAT_EQ(list.Items[0].Average, 5.0f) << "the big reading does not raise its own baseline";
  EXPECT_TRUE(list.Items[0].Reacted);
}

TEST(ReadStations, GreyStationLosesAReactionLeftInTheList) {
  TAverageCells averages;
  averages.Resize(1);
  TKMList list = Stations({QPoint(0, 0)});
  // The reader has to overwrite these fields even when the pixel gives no level, or an old
  // reaction would be shown with the new image.
  list.Items[0].Reacted = true;  // as another poller left it
  list.Items[0].NRScale = 40;
  list.Items[0].PrefReacted = true;
  // The pixel is fully transparent. A single unreadable station stays within the default limit, so
  // the image as a whole is still accepted.
  ASSERT_EQ(ReadStations(Filled(QSize(1, 1), 0x00000000), list, {}, acmap_s, Scale(), averages, {}), TReadResult::Ok);
  EXPECT_EQ(list.Items[0].Scale, NoScale);
  EXPECT_FALSE(list.Items[0].Reacted);
  EXPECT_FALSE(list.Items[0].PrefReacted);
  EXPECT_EQ(list.Items[0].NRScale, 0);
}

TEST(ReadStations, StationOutsideThePictureFailsTheImage) {
  TAverageCells averages;
  averages.Resize(2);
  // The first station lies inside the 1 x 1 picture and the second does not; one station outside
  // is enough to fail the image.
  TKMList list = Stations({QPoint(0, 0), QPoint(351, 399)});
  EXPECT_EQ(ReadStations(Filled(QSize(1, 1), 0xFF0004D2), list, {}, acmap_s, Scale(), averages, {}),
            TReadResult::OutsideImage);
}

TEST(ReadStations, RealImageGivesTheLevelsOfItsStationColours) {
  QImage image(FixturePath("monitor_20220322155007.jma_s.gif"));
  ASSERT_FALSE(image.isNull());
  // KGS011 (35,360) 71FB25, HKD023 (260,61) 4BFA31, HKD001 (266,20) 0000CD, and the empty corner.
  TKMList list = Stations({QPoint(35, 360), QPoint(260, 61), QPoint(266, 20), QPoint(340, 390)});
  TAverageCells averages;
  averages.Resize(4);
  ASSERT_EQ(ReadStations(image, list, {}, jma_s, Scale(), averages, {}), TReadResult::Ok);
  EXPECT_EQ(list.Items[0].Scale, 33);
  EXPECT_EQ(list.Items[1].Scale, 30);
  EXPECT_EQ(list.Items[2].Scale, 0);
  // Level 0 above is a real reading, the low end of the scale. NoScale is a different value and
  // means that the pixel gave none.
  EXPECT_EQ(list.Items[3].Scale, NoScale);
  EXPECT_EQ(list.Items[0].Color & 0xFFFFFF, 0x71FB25u);
}

TEST(AverageCells, SwitchEmptiesTheBufferReadAndReadsTheOther) {
  TAverageCells averages;
  averages.Resize(1);
  // Each sample goes into both buffers. That way the buffer not being read fills up and can take
  // over at the next switch.
  averages.Add(0, 10);
  averages.Switch();  // buffer 0 emptied, buffer 1 read (it holds the same sample)
  EXPECT_EQ(averages.Selected(), 1);
  EXPECT_FLOAT_EQ(averages.Average(0, -1), 10);
  averages.Add(0, 20);
  averages.Switch();  // buffer 1 emptied, buffer 0 read: only the sample after the first switch
  EXPECT_EQ(averages.Selected(), 0);
  EXPECT_FLOAT_EQ(averages.Average(0, -1), 20);
  // Buffer 0 is emptied and buffer 1 read, which has been empty since the switch before, as no
  // sample was added in between.
  averages.Switch();
  EXPECT_FLOAT_EQ(averages.Average(0, -1), -1) << "an empty buffer gives the fallback";
}

TEST(RouteFor, Table) {
  struct Case {
    TKyoshinType type;
    bool switchOn, shownIsMine, timeShift;
    TRoute expected;
  };
  // The first four rows change one flag at a time from the first: without the switch the copy is
  // dropped, and a list that is not the one shown, or a time shift, goes to the queue instead of
  // the display.
  const Case cases[] = {
      {ktKyoshinA, true, true, false, TRoute::DisplayAndCopy}, {ktKyoshinA, false, true, false, TRoute::Display},
      {ktKyoshinA, true, false, false, TRoute::Queue},         {ktKyoshinA, true, true, true, TRoute::Queue},
      {ktKyoshinB, false, false, false, TRoute::Pool},         {ktKyoshinB, false, true, true, TRoute::Pool},
      {ktKyoshinC, false, false, false, TRoute::Display},      {ktKyoshinC, true, true, true, TRoute::Pool},
      {ktKyoshinL, false, false, false, TRoute::Display},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RouteFor(c.type, c.switchOn, c.shownIsMine, c.timeShift), c.expected)
        << int(c.type) << c.switchOn << c.shownIsMine << c.timeShift;
}

TEST(ReadStations, ReadsAPalettePictureThroughItsColourTable) {
  QFile file(FixturePath("monitor_20220322155007.jma_s.gif"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QImage image;
  ASSERT_TRUE(DecodeMonitorGif(file.readAll(), image));
  // An indexed picture stores palette numbers in its pixels. The format is asserted so that the
  // read below really goes through the colour table; the levels must equal those read from the
  // same file by QImage.
  ASSERT_EQ(image.format(), QImage::Format_Indexed8);
  TKMList list = Stations({QPoint(35, 360), QPoint(260, 61), QPoint(266, 20), QPoint(340, 390)});
  TAverageCells averages;
  averages.Resize(4);
  ASSERT_EQ(ReadStations(image, list, {}, jma_s, Scale(), averages, {}), TReadResult::Ok);
  EXPECT_EQ(list.Items[0].Scale, 33);
  EXPECT_EQ(list.Items[1].Scale, 30);
  EXPECT_EQ(list.Items[2].Scale, 0);
  EXPECT_EQ(list.Items[3].Scale, NoScale);
}
