#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "geo/color_scale.h"

namespace {
// The walk over all levels with the Euclidean distance, lower level on a tie.
struct TLinearNearest {
  explicit TLinearNearest(const TColorScale& scale) {
    for (int n = 0; n < 100; ++n) {
      const TAlphaColor c = scale.IndexToColor(n);
      r[n] = int((c >> 16) & 0xFF);
      g[n] = int((c >> 8) & 0xFF);
      b[n] = int(c & 0xFF);
    }
  }
  int operator()(TAlphaColor color) const;
  int r[100], g[100], b[100];
};

int TLinearNearest::operator()(TAlphaColor color) const {
  if (TColorScale::IsGray(color)) return 255;
  const int cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  float best = FLT_MAX;
  int result = 255;
  for (int n = 0; n < 100; ++n) {
    const int dr = r[n] - cr, dg = g[n] - cg, db = b[n] - cb;
    const float d = float(std::sqrt(double(dr * dr + dg * dg + db * db)));
    if (d < best) {
      best = d;
      result = n;
    }
  }
  return result;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr uint32_t Stride = 7;  // unoptimised and sanitized builds check every 7th colour
#else
constexpr uint32_t Stride = 1;
#endif
}  // namespace

TEST(ColorScaleTest, LevelsAndColours) {
  const TColorScale scale;
  EXPECT_EQ(scale.IndexToColor(0), 0xFF0004D2u);
  EXPECT_EQ(scale.IndexToColor(50), 0xFFFFFB00u);
  EXPECT_EQ(scale.IndexToColor(99), 0xFF990000u);
  EXPECT_EQ(scale.IndexToColor(100), 0u);
  EXPECT_EQ(scale.IndexToColor(-1), 0u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(scale.ColorToNearestIndex(scale.IndexToColor(n)), n);
}

TEST(ColorScaleTest, GreysHaveNoLevel) {
  const TColorScale scale;
  EXPECT_TRUE(TColorScale::IsGray(0xFF808080));
  EXPECT_TRUE(TColorScale::IsGray(0x00FFFFFF)) << "alpha ignored";
  EXPECT_FALSE(TColorScale::IsGray(0xFF808081));
  for (TAlphaColor grey : {0xFF808080u, 0xFF000000u, 0xFFFFFFFFu, 0x00000000u})
    EXPECT_EQ(scale.ColorToNearestIndex(grey), 255) << std::hex << grey;
}

TEST(ColorScaleTest, EndsOfTheScale) {
  const TColorScale scale;
  EXPECT_EQ(scale.ColorToNearestIndex(0xFF0004D2), 0);
  EXPECT_EQ(scale.ColorToNearestIndex(0xFF990000), 99);
  EXPECT_EQ(scale.ColorToNearestIndex(0x000004D2), 0) << "alpha ignored";
  EXPECT_EQ(scale.ColorToNearestIndex(0xFF800000), 99) << "dark red";
}

TEST(ColorScaleTest, ATieGoesToTheLowerLevel) {
  const TColorScale scale;
  // (0, 8, 211) lies at squared distance 17 from levels 0 (0004D2) and 1 (000CD4).
  EXPECT_EQ(scale.ColorToNearestIndex(0xFF0008D3), 0);
  // (182, 0, 0) lies at distance 4 from levels 97 (BA0000) and 98 (B20000).
  EXPECT_EQ(scale.ColorToNearestIndex(0xFFB60000), 97);
  // (255, 249, 0): 1 from level 51 (FFF800), 2 from level 50 (FFFB00).
  EXPECT_EQ(scale.ColorToNearestIndex(0xFFFFF900), 51);
}

// The fast search against the walk over all levels, for every 24-bit colour (every 7th in
// unoptimised and sanitized builds).
TEST(ColorScaleTest, NearestIndexEqualsTheLinearWalkForEveryColour) {
  const TColorScale scale;
  const TLinearNearest linear(scale);
  uint32_t mismatches = 0, checked = 0;
  for (uint32_t rgb = 0; rgb < (1u << 24); rgb += Stride) {
    const TAlphaColor color = 0xFF000000u | rgb;
    if (scale.ColorToNearestIndex(color) != linear(color) && ++mismatches < 10)
      ADD_FAILURE() << "colour " << std::hex << color;
    ++checked;
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(checked, ((1u << 24) + Stride - 1) / Stride);
}
