#pragma once
// The fixed 100-colour scale of the strong-motion monitor images: level 0..99 <-> colour.

#include <array>

#include "common/records.h"

class TColorScale {
 public:
  static constexpr int LevelCount = 100;

  TColorScale();

  // True when red, green and blue are equal (alpha ignored).
  static bool IsGray(TAlphaColor color);
  // The level whose colour is nearest in RGB (ties to the lower level); NoScale (255) for a grey.
  int ColorToNearestIndex(TAlphaColor color) const;
  // The colour of a level; 0 outside 0..99.
  TAlphaColor IndexToColor(int value) const;

 private:
  std::array<TAlphaColor, LevelCount> FList;
};
