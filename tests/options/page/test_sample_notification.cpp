/*
 * Builds sample notifications with a scripted draw function in place of a random source and
 * compares the resulting records field by field. The function gets a bound n and returns the value
 * to use, so a test picks the outcome of each draw, and a fixed Now makes the arrival time
 * predictable. Input supplies the settings that a record carries over, while the case tables state
 * what depends on the level and the draws.
 */
#include <gtest/gtest.h>

#include "options/page/sample_notification.h"

namespace {
const TDateTime Now = TDateTime::Encode(2024, 1, 1, 12, 0, 0);

// The three area codes differ so that a mix-up shows: level 0 must report the home code 350 as its
// alert area, level 1 must report 760, and the other levels 0.
TSampleNotificationInput Input(int level, float threshold = 0) {
  TSampleNotificationInput in;
  in.Level = level;
  in.Threshold = threshold;
  in.StrList = QStringLiteral("通知音\\n報番号\\n");
  in.Volume = 0.35f;
  in.EqID = QStringLiteral("20240101120000");
  in.ReportNo = 3;
  in.HomeAreaCode = 350;
  in.EpicenterCode = 289;
  in.AlertAreaCode = 760;
  return in;
}

// R(n) always drawing the smallest or the largest value.
int Lowest(int) { return 0; }
int Highest(int n) { return n - 1; }
}  // namespace

// Each level's made-up earthquake lies in the level's ranges, at both ends of every draw.
TEST(SampleNotification, ValuesFallInTheLevelsRanges) {
  // The high bounds are the last values that can be drawn, not limits just above them: level 2
  // with threshold 4.0 expects estimates of exactly 4.0 and 5.8.
  struct {
    int level;
    float threshold;
    TNotifyLevel notifyLevel;
    int alertArea;
    const char* maxLow;
    const char* maxHigh;
    float estLow, estHigh, magLow, magHigh;
  } cases[] = {
      {0, 0, nlAlertInCP, 350, "5強", "7", 4.0f, 6.9f, 6.0f, 7.9f},
      {1, 0, nlAlertInOtherArea, 760, "5強", "7", 0.0f, 3.8f, 6.0f, 7.9f},
      {2, 4.0f, nlEstShindo, 0, "4", "6弱", 4.0f, 5.8f, 5.0f, 6.9f},
      {3, 4.5f, nlMaxShindo, 0, "5弱", "6強", 0.0f, 2.9f, 2.0f, 5.9f},
      {4, 0, nlMagnitude, 0, "0", "4", 0.0f, 2.9f, 2.0f, 5.9f},
      {5, 0, nlOthersm, 0, "0", "3", 0.0f, 1.9f, 0.0f, 3.9f},
  };
  for (const auto& c : cases) {
    const PNotifyInfo low = MakeSampleNotification(Input(c.level, c.threshold), Lowest, Now);
    const PNotifyInfo high = MakeSampleNotification(Input(c.level, c.threshold), Highest, Now);
    for (const TNotifyInfo* info : {low.get(), high.get()}) {
      EXPECT_EQ(info->NotifyLevel, c.notifyLevel) << c.level;
      EXPECT_EQ(info->AlertAreaCode, c.alertArea) << c.level;
      EXPECT_EQ(info->EpicenterCode, 289) << c.level;
      EXPECT_EQ(info->EqID, QStringLiteral("20240101120000"));
      EXPECT_EQ(info->StrList, QStringLiteral("通知音\\n報番号\\n"));
      EXPECT_EQ(info->ReportNo, 3);
      EXPECT_FLOAT_EQ(info->Volume, 0.35f);
    }
    EXPECT_EQ(low->MaxShindo, QString::fromUtf8(c.maxLow)) << c.level;
    EXPECT_EQ(high->MaxShindo, QString::fromUtf8(c.maxHigh)) << c.level;
    EXPECT_FLOAT_EQ(low->EstShindo, c.estLow) << c.level;
    EXPECT_FLOAT_EQ(high->EstShindo, c.estHigh) << c.level;
    EXPECT_FLOAT_EQ(low->Magnitude, c.magLow) << c.level;
    EXPECT_FLOAT_EQ(high->Magnitude, c.magHigh) << c.level;
  }
}

TEST(SampleNotification, DepthAndArrivalDecideTheCalculation) {
  struct {
    int depthDraw;    // R(20)
    int arrivalDraw;  // R(150)
    int depth;
    TCalcResult result;
  } cases[] = {
      {15, 10, 150, crOK},          {15, 141, 150, crDistanceNG}, {15, 149, 150, crDistanceNG},
      {16, 0, 160, crDepthNG},      {19, 149, 190, crDepthNG},    {0, 140, 0, crOK},
  };
  for (const auto& c : cases) {
    // A draw is recognised by its bound alone, so the bounds 20 and 150 must stay distinct in the
    // generator. Depth is ten times its draw: 15 gives 150, still accepted, and 16 gives 160,
    // which is crDepthNG whatever the arrival. Below that, an arrival draw of 140 is crOK and 141
    // is crDistanceNG.
    const auto random = [&](int n) { return n == 20 ? c.depthDraw : n == 150 ? c.arrivalDraw : 0; };
    const PNotifyInfo info = MakeSampleNotification(Input(5), random, Now);
    EXPECT_EQ(info->Depth, c.depth);
    EXPECT_EQ(info->CalcResult, c.result) << c.depthDraw << " " << c.arrivalDraw;
    EXPECT_EQ(info->ReachTime, Now + std::chrono::seconds(c.arrivalDraw));
  }
}

TEST(SampleNotification, CancelCarriesNoEarthquake) {
  const PNotifyInfo info = MakeSampleCancel(0.8f);
  EXPECT_EQ(info->NotifyLevel, nlCancel);
  EXPECT_TRUE(info->EqID.isEmpty());
  EXPECT_FLOAT_EQ(info->Volume, 0.8f);
}
