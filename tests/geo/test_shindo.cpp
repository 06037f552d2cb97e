/*
 * Checks the intensity estimate and the conversions between intensity, class text and acceleration
 * text. The estimate's intermediate values are visible only as debug lines, so the tests open a
 * TLogCapture in debug mode before the call and look each value up by its label. The estimate
 * takes the home point and amplification as arguments or, in the shorter overload, from the shared
 * user location.
 */
#include <gtest/gtest.h>

#include "geo/geodesy.h"
#include "geo/shindo.h"
#include "support/log_capture.h"

TEST(ShindoTest, EstimateOfTheCheckPair) {
  TLogCapture log(true);
  const float shindo = GetShindo({139.7, 35.7}, 1.5f, {139.0, 35.0}, 7.0f, 10);
  EXPECT_NEAR(log.DebugValue("震源距離: "), 100.81, 0.01);
  EXPECT_NEAR(log.DebugValue("断層最短距離: "), 82.46, 0.01);
  EXPECT_NEAR(log.DebugValue("基準基盤最大速度: "), 3.90, 0.005);
  EXPECT_NEAR(log.DebugValue("地盤増幅度: "), 1.5, 1e-9);
  // Surface velocity is the bedrock velocity times the amplification: 3.90 * 1.5 = 5.85.
  EXPECT_NEAR(log.DebugValue("地表面最大速度: "), 5.85, 0.005);
  EXPECT_NEAR(shindo, 4.00, 0.005);
  EXPECT_EQ(ShindoToText(shindo), "4");
  // The lookups above drained the queue, but the capture keeps what it popped, so all eight lines
  // are still counted.
  EXPECT_EQ(log.DebugLines().size(), 8);
  EXPECT_TRUE(log.Errors().isEmpty());
}

TEST(ShindoTest, NoDebugLinesOutsideDebugMode) {
  TLogCapture log(false);
  GetShindo({139.7, 35.7}, 1.5f, {139.0, 35.0}, 7.0f, 10);
  EXPECT_TRUE(log.DebugLines().isEmpty());
}

TEST(ShindoTest, HomeAndAmplificationComeFromTheUserLocation) {
  const TUserLocation old = UserLocation();
  SetUserLocation({{139.7, 35.7}, 1.5f});
  EXPECT_NEAR(GetShindo({139.0, 35.0}, 7.0f, 10), 4.00, 0.005);
  SetUserLocation({{139.7, 35.7}, 3.0f});
  // Twice the velocity adds 1.72 * log10(2).
  EXPECT_NEAR(GetShindo({139.0, 35.0}, 7.0f, 10), 4.00 + 0.5178, 0.006);
  SetUserLocation(old);
}

TEST(ShindoTest, AVeryCloseHypocentreStillGetsThreeKilometres) {
  TLogCapture log(true);
  const float near = GetShindo({139.7, 35.7}, 1.5f, {139.7, 35.7}, 5.0f, 0);
  EXPECT_NEAR(log.DebugValue("震源距離: "), 0, 1e-9);
  EXPECT_DOUBLE_EQ(log.DebugValue("断層最短距離: "), 3.0);
  // A large fault swallows a 20 km distance too.
  TLogCapture log2(true);
  // The first capture has already taken its own lines out of the shared queue, so log2 sees only
  // this call. Reading through the first one would return the older line, as DebugValue stops at
  // the first match.
  const float big = GetShindo({139.7, 35.7}, 1.5f, {139.7, 35.7}, 8.5f, 20);
  EXPECT_DOUBLE_EQ(log2.DebugValue("断層最短距離: "), 3.0);
  EXPECT_GT(big, near);
}

TEST(ShindoTest, NoAmplificationGivesZeroAndALogLine) {
  TLogCapture log;
  EXPECT_EQ(GetShindo({139.7, 35.7}, 0.0f, {139.0, 35.0}, 7.0f, 10), 0.0f);
  ASSERT_EQ(log.Errors().size(), 1);
  EXPECT_TRUE(log.Errors()[0].startsWith("GetShindo:"));
}

TEST(ShindoTest, ClassTexts) {
  struct Case {
    float shindo;
    const char* text;
  };
  // A lower bound belongs to the higher class: 3.49 gives 3 and 3.5 gives 4. Classes 5 and 6 are
  // split at 5.0 and 6.0, and negative values fall into class 0.
  const Case cases[] = {
      {-1.0f, "0"},  {0.49f, "0"}, {0.5f, "1"},   {1.5f, "2"},   {2.5f, "3"},   {3.49f, "3"},
      {3.5f, "4"},   {4.49f, "4"}, {4.5f, "5弱"}, {5.0f, "5強"}, {5.5f, "6弱"}, {5.99f, "6弱"},
      {6.0f, "6強"}, {6.5f, "7"},  {9.0f, "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShindoToText(c.shindo), QString::fromUtf8(c.text)) << c.shindo;
}

TEST(ShindoTest, TextsToIntensity) {
  struct Case {
    const char* text;
    float shindo;
  };
  // The split classes give their lower bound, while 7 gives 7.0 and not 6.5. Text that is not
  // entirely a number gives 0, and so does "nan", which would otherwise upset later comparisons.
  const Case cases[] = {
      {"5弱", 4.5f}, {"5強", 5.0f}, {"6弱", 5.5f}, {"6強", 6.0f}, {"7", 7.0f}, {"4.2", 4.2f},
      {"-1.5", -1.5f}, {"不明", 0.0f}, {"", 0.0f}, {"5+", 0.0f}, {"nan", 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TextToShindo(QString::fromUtf8(c.text)), c.shindo) << c.text;
}

TEST(ShindoTest, ClassTextsRoundTrip) {
  for (const char* text : {"0", "1", "2", "3", "4", "5弱", "5強", "6弱", "6強", "7"})
    EXPECT_EQ(ShindoToText(TextToShindo(QString::fromUtf8(text))), QString::fromUtf8(text));
}

TEST(ShindoTest, AccelerationTexts) {
  struct Case {
    int level;
    const char* text;
  };
  // Twenty levels are a factor of ten, starting from 0.1 gal at level 20: level 79 is 0.1 *
  // 10^(59/20) = 89.1. The decimal is dropped from level 80 up, and levels 0 and 19 show a dash.
  const Case cases[] = {
      {0, "-"},     {19, "-"},        {20, "0.1gal"},   {40, "1.0gal"},  {60, "10.0gal"},
      {79, "89.1gal"}, {80, "100gal"}, {81, "112gal"}, {100, "1000gal"},
  };
  for (const Case& c : cases) EXPECT_EQ(GalText(c.level), QString::fromUtf8(c.text)) << c.level;
}
