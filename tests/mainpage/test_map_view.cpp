/*
 * Checks the pure calculations behind the main page without a form or pipeline: the map rectangle
 * for a centre and zoom, the steps of a panned move, and the choice of pollers. They depend on
 * their arguments alone, so exact results can be given. The shipped presets serve as real
 * distances.
 */
#include <gtest/gtest.h>

#include "geo/geodesy.h"
#include "map/main_page_form.h"
#include "map/map_motion.h"
#include "mainpage/mainpage_presets.h"

TEST(CalcMapRect, ZoomOneShowsSixHundredBySevenHundredMapPixels) {
  const QRect r = CalcMapRect(QPointF(137.1456, 38.4362), 1, 960, 970);
  EXPECT_EQ(r.size(), QSize(600, 700));
  const QRect z2 = CalcMapRect(QPointF(137.1456, 38.4362), 2, 960, 970);
  EXPECT_EQ(z2.size(), QSize(300, 350));
}

TEST(CalcMapRect, ViewNearTheEdgeIsPushedInsideWithItsSize) {
  const QRect nw = CalcMapRect(QPointF(122.5, 45.5), 1, 960, 970);
  EXPECT_EQ(nw, QRect(0, 0, 600, 700));
  // 600 / 1.5 = 400 and 700 / 1.5 = 466.7, rounded to 467. The view is shifted, not cut, at the
  // map's edge.
  const QRect se = CalcMapRect(QPointF(149.0, 24.5), 1.5, 960, 970);
  EXPECT_EQ(se.size(), QSize(400, 467));
  // Uses left + width because QRect::right() is one less than that.
  EXPECT_EQ(se.left() + se.width(), 960);
  EXPECT_EQ(se.top() + se.height(), 970);
}

TEST(MoveMapSteps, ShortMoveTakesOneStepLongMoveStepsOfAtMostFiftyKilometres) {
  const auto presets = ShippedPresets();
  const TMapPosRec& m3 = *presets[3];
  const TMapPosRec& m4 = *presets[4];
  const TMapPosRec& m6 = *presets[6];
  ASSERT_NEAR(GetHubenyDistance(m4.Center, m6.Center), 13, 1);
  const auto shortMove = MoveMapSteps(m4.Center, m4.Zoom, m6.Center, m6.Zoom);
  ASSERT_EQ(shortMove.size(), 2u) << "present position and one step";
  EXPECT_EQ(shortMove.back().APoint, m6.Center);

  const double d = GetHubenyDistance(m3.Center, m4.Center);
  ASSERT_GT(d, 150);
  ASSERT_LT(d, 200);
  // The distance lies between 150 and 200 km, so steps of at most 50 km make four. The list also
  // starts with the present position, which gives five entries.
  const auto longMove = MoveMapSteps(m3.Center, m3.Zoom, m4.Center, m4.Zoom);
  ASSERT_EQ(longMove.size(), 5u) << "four steps";
  EXPECT_EQ(longMove.front().APoint, m3.Center);
  EXPECT_EQ(longMove.back().APoint, m4.Center);
  EXPECT_EQ(longMove.back().Zoom, m4.Zoom);
  for (size_t i = 1; i < longMove.size(); ++i)
    EXPECT_LE(GetHubenyDistance(longMove[i - 1].APoint, longMove[i].APoint), 50.0) << i;
}

TEST(MoveMapSteps, SamePlaceDoesNotMoveEvenForAnotherZoom) {
  // An empty list means no move at all, so a change of zoom alone is not panned.
  EXPECT_TRUE(MoveMapSteps(QPointF(135, 35), 1, QPointF(135, 35), 2).empty());
}

TEST(RoutePollers, Rows) {
  struct Case {
    TKyoshinIndex shown;
    bool timeShift, mon, shi, on, lp;
    bool a, b, c, l;
  };
  // The columns follow the fields of Case: the inputs, then the expected pollers. The two
  // abrsp3s_s rows differ only in lp, without which no poller serves that kind.
  const Case cases[] = {
      // time shift: only the analysis and the intensity list are fed
      {jma_s, true, true, false, true, true, true, false, false, false},
      {acmap_s, false, false, true, true, false, true, true, false, false},
      // the analysis keeps its poller while the display is off
      {acmap_s, false, true, false, false, false, true, false, false, false},
      {jma_s, false, false, false, true, true, false, true, false, false},
      {jma_s, false, true, true, false, false, true, true, false, false},
      {abrsp3s_s, false, false, false, true, true, false, false, false, true},
      {abrsp3s_s, false, false, false, true, false, false, false, false, false},
      {vcmap_b, false, true, false, true, true, true, false, true, false},
      {acmap_b, false, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TPollerSwitches s = RoutePollers(c.shown, c.timeShift, c.mon, c.shi, c.on, c.lp);
    SCOPED_TRACE(testing::Message() << "shown " << int(c.shown) << " on " << c.on);
    EXPECT_EQ(s.A, c.a);
    EXPECT_EQ(s.B, c.b);
    EXPECT_EQ(s.C, c.c);
    EXPECT_EQ(s.L, c.l);
  }
}
