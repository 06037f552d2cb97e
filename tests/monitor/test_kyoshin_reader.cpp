#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "geo/color_scale.h"
#include "common/globals.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"
#include "support/test_paths.h"

namespace {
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
  image.fill(QColor::fromRgba(color));
  return image;
}

const TColorScale& Scale() {
  static const TColorScale scale;
  return scale;
}
}  // namespace

TEST(KyoshinImageUrl, FillsTheDefaultTemplate) {
  const QString templ = ReplaceBaseUrl(
      QStringLiteral("(baseurl)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif"),
      QStringLiteral("http://127.0.0.1:1/"));
  const QString url = KyoshinImageUrl(templ, TDateTime::Encode(2020, 1, 14, 18, 14, 56), acmap_s);
  EXPECT_EQ(url, "http://127.0.0.1:1/data/map_img/RealTimeImg/acmap_s/20200114/20200114181456.acmap_s.gif");
}

TEST(KyoshinImageUrl, LongPeriodTemplateTakesTheSessionIdentifier) {
  const QString url = KyoshinImageUrl(QStringLiteral("B/data/[lmoniID]/map_img/RealTimeImg/[KyoshinType]/(DATE)/(dateTime).[KyoshinType].gif"),
                                      TDateTime::Encode(2021, 12, 31, 23, 59, 59), abrsp3s_s, QStringLiteral("s1d"));
  EXPECT_EQ(url, "B/data/s1d/map_img/RealTimeImg/abrsp3s_s/20211231/20211231235959.abrsp3s_s.gif");
}

TEST(NextImageTiming, ImageOfTheLastWholeSecondIsRequestedOffsetPlusDelayAfterItsStamp) {
  const TImageTiming t = NextImageTiming(TDateTime::Encode(2020, 1, 1, 10, 0, 5, 0), std::chrono::milliseconds(1200),
                                         true, 100);
  EXPECT_EQ(t.ImageTime, TDateTime::Encode(2020, 1, 1, 10, 0, 4));
  EXPECT_EQ(t.AccessTime, TDateTime::Encode(2020, 1, 1, 10, 0, 5, 300));
}

// Just after an image asked for before the measured delay, the next one is that of the next second.
TEST(NextImageTiming, AnEarlyAimMovesOnToTheNextSecond) {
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
  EXPECT_EQ(t.ImageTime, TDateTime::Encode(2020, 1, 1, 10, 1, 3));
  EXPECT_EQ(t.AccessTime, TDateTime::Encode(2020, 1, 1, 10, 1, 4, 700));
}

TEST(AskTiming, TheAimAndTheRetryWaitFollowTheAnswersWithinTheSafetyDelay) {
  constexpr int M = TAskTiming::MarginMs, A = TAskTiming::AimStepMs;
  constexpr int S = TAskTiming::ShrinkStepMs, G = TAskTiming::GrowStepMs;
  struct Case {
    const char* what;
    int safetyDelayMs;
    std::vector<int> notFound;  // one image each: 404s before it came; -1: it never came
    int aimMs;
    int retryMs;
  };
  const Case cases[] = {{"first aim", 100, {}, M, 25},
                        {"there at once", 100, {0, 0, 0}, M - 3 * A, 25},
                        {"at the first retry", 100, {1, 1}, M + 2 * A, 25 - 2 * S},
                        {"at the second retry", 100, {1, 1, 1, 1, 1, 2}, M + 6 * A, 25 - 5 * S + G},
                        {"never came", 100, {1, 1, 1, 1, 1, -1}, M + 6 * A, 25 - 5 * S + G},
                        {"a wait of a quarter of the delay at most", 100, {2, 2}, M + 2 * A, 25},
                        {"balanced", 100, {0, 1, 0, 1}, M, 25 - 2 * S},
                        {"never earlier than half the delay", 100, std::vector<int>(100, 0), -50, 25},
                        {"never later than half the delay", 100, std::vector<int>(100, 2), 50, 25},
                        {"a wait of 1 ms at least", 100, std::vector<int>(100, 1), 50, 1},
                        {"no safety delay", 0, {1, 2, -1}, 0, 0},
                        {"long-period site", 500, {}, M, 125}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAskTiming ask(c.safetyDelayMs);
    for (int n : c.notFound) n < 0 ? ask.LearnMissing() : ask.Learn(n);
    EXPECT_EQ(ask.AimMs(), c.aimMs);
    EXPECT_EQ(ask.RetryWait().count(), c.retryMs);
  }
}

TEST(AskTiming, ASmallerSafetyDelayPullsTheAimAndTheWaitIn) {
  TAskTiming ask(100);
  for (int i = 0; i < 30; ++i) ask.Learn(0);
  EXPECT_EQ(ask.AimMs(), -50);
  ask.SetSafetyDelay(40);
  EXPECT_EQ(ask.AimMs(), -20);
  EXPECT_EQ(ask.RetryWait().count(), 10);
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
      points.push_back(QPoint(i, i < c.grey ? 0 : 1));
      image.setPixel(i, 0, 0xFF808080);
    }
    TKMList list = Stations(points);
    TAverageCells averages;
    averages.Resize(1000);
    TReadParams params;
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
  ASSERT_FLOAT_EQ(averages.Average(0, 0), 3.4f);
  TReadParams params;
  params.ReactedByInc = true;
  params.Threshold = 8;
  params.NRMin = 4;
  params.FreezeAverages = true;
  for (const auto& [level, reacting] : {std::pair{10, false}, std::pair{11, true}}) {
    TKMList list = Stations({QPoint(0, 0)});
    const QImage image = Filled(QSize(1, 1), Scale().IndexToColor(level));
    ASSERT_EQ(ReadStations(image, list, TDateTime::Encode(2020, 1, 1), acmap_s, Scale(), averages, params),
              TReadResult::Ok);
    EXPECT_EQ(list.Items[0].Scale, level);
    EXPECT_EQ(list.Items[0].Reacted, reacting) << level;
    EXPECT_EQ(list.Items[0].NRScale, reacting ? level : 0);
  }
}

TEST(ReadStations, AbsoluteThresholdIgnoresTheAverage) {
  TAverageCells averages;
  averages.Resize(1);
  for (int i = 0; i < 10; ++i) averages.Add(0, 30);  // a high baseline does not matter
  TReadParams params;
  params.ReactedByInc = false;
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
  list.Items[0].Reacted = true;  // as another poller left it
  list.Items[0].NRScale = 40;
  list.Items[0].PrefReacted = true;
  ASSERT_EQ(ReadStations(Filled(QSize(1, 1), 0x00000000), list, {}, acmap_s, Scale(), averages, {}), TReadResult::Ok);
  EXPECT_EQ(list.Items[0].Scale, NoScale);
  EXPECT_FALSE(list.Items[0].Reacted);
  EXPECT_FALSE(list.Items[0].PrefReacted);
  EXPECT_EQ(list.Items[0].NRScale, 0);
}

TEST(ReadStations, StationOutsideThePictureFailsTheImage) {
  TAverageCells averages;
  averages.Resize(2);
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
  EXPECT_EQ(list.Items[3].Scale, NoScale);
  EXPECT_EQ(list.Items[0].Color & 0xFFFFFF, 0x71FB25u);
}

TEST(AverageCells, SwitchEmptiesTheBufferReadAndReadsTheOther) {
  TAverageCells averages;
  averages.Resize(1);
  averages.Add(0, 10);
  averages.Switch();  // buffer 0 emptied, buffer 1 read (it holds the same sample)
  EXPECT_EQ(averages.Selected(), 1);
  EXPECT_FLOAT_EQ(averages.Average(0, -1), 10);
  averages.Add(0, 20);
  averages.Switch();  // buffer 1 emptied, buffer 0 read: only the sample after the first switch
  EXPECT_EQ(averages.Selected(), 0);
  EXPECT_FLOAT_EQ(averages.Average(0, -1), 20);
  averages.Switch();
  EXPECT_FLOAT_EQ(averages.Average(0, -1), -1) << "an empty buffer gives the fallback";
}

TEST(RouteFor, Table) {
  struct Case {
    TKyoshinType type;
    bool switchOn, shownIsMine, timeShift;
    TRoute expected;
  };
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
