#include "geo/color_scale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
constexpr std::array<uint32_t, TColorScale::LevelCount> ScaleRgb = {
    0x0004D2, 0x000CD4, 0x0014D9, 0x001BDE, 0x0020E1, 0x0028E6, 0x002FEA, 0x0038F0, 0x003FF4, 0x0046FB,
    0x0052F2, 0x0060E5, 0x006DD9, 0x007DCD, 0x0087C5, 0x0095B9, 0x00A4AD, 0x00B3A1, 0x00C096, 0x00CD91,
    0x04D384, 0x0AD77B, 0x12DB71, 0x16DE6B, 0x1DE362, 0x23E759, 0x2AEC50, 0x30F047, 0x35F441, 0x3CF639,
    0x48FA33, 0x56FB2D, 0x64FB28, 0x6BFC26, 0x79FB21, 0x87FD1D, 0x93FC19, 0xA3FE13, 0xABFD11, 0xB4FE0E,
    0xC2FF0B, 0xC9FF09, 0xCDFF08, 0xD4FF07, 0xDBFF05, 0xE3FF04, 0xE9FF03, 0xEEFF02, 0xF5FF01, 0xFAFD00,
    0xFFFB00, 0xFFF800, 0xFFF600, 0xFFF200, 0xFFED00, 0xFFEA00, 0xFFE700, 0xFFE400, 0xFFE000, 0xFFDC00,
    0xFFD600, 0xFFD100, 0xFFC700, 0xFFC000, 0xFFB700, 0xFFAE00, 0xFFAA00, 0xFFA100, 0xFF9900, 0xFF8C00,
    0xFF8900, 0xFF8200, 0xFF7B00, 0xFF7300, 0xFF6A00, 0xFF6100, 0xFF5D00, 0xFF5500, 0xFF4C00, 0xFF4600,
    0xFE4000, 0xFC3800, 0xFC3100, 0xFB2A00, 0xFA2200, 0xF91D00, 0xF81600, 0xF70F00, 0xF50700, 0xF20000,
    0xF00000, 0xE90000, 0xE10000, 0xD80000, 0xD00000, 0xCA0000, 0xC20000, 0xBA0000, 0xB20000, 0x990000,
};

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Nearest-level search without walking all 100 levels. The RGB cube is cut into 64^3 cells of
// 4^3 colours; each cell keeps, in level order, the levels that can be nearest to some colour
// inside it: those whose smallest squared distance to the cell does not exceed the smallest
// largest squared distance of any level. The nearest level of a colour is always among them,
// and walking them in level order with a strict comparison keeps the lower level on a tie, so
// the answer equals the walk over all levels. (Squared integer distances order exactly as the
// Euclidean distances do.) The lists are built from those of 8^3 cells, which hold every level
// that can matter inside them.
class TNearestIndex {
 public:
  static constexpr int CellBits = 2;
  static constexpr int Cells = 256 >> CellBits;

  TNearestIndex() {
    std::vector<uint8_t> levels;
    std::vector<uint8_t> all(TColorScale::LevelCount);
    for (int n = 0; n < TColorScale::LevelCount; ++n) all[n] = uint8_t(n);
    // Coarse cells of twice the width.
    constexpr int CoarseCells = Cells / 2;
    std::vector<uint32_t> coarseFirst;
    std::vector<uint8_t> coarseLevels;
    coarseFirst.reserve(CoarseCells * CoarseCells * CoarseCells + 1);
    for (int r = 0; r < CoarseCells; ++r)
      for (int g = 0; g < CoarseCells; ++g)
        for (int b = 0; b < CoarseCells; ++b) {
          coarseFirst.push_back(uint32_t(coarseLevels.size()));
          AddCandidates(r * 2 * Width, g * 2 * Width, b * 2 * Width, 2 * Width, all.data(), all.size(), coarseLevels);
        }
    coarseFirst.push_back(uint32_t(coarseLevels.size()));

    FFirst.reserve(Cells * Cells * Cells + 1);
    for (int r = 0; r < Cells; ++r)
      for (int g = 0; g < Cells; ++g)
        for (int b = 0; b < Cells; ++b) {
          FFirst.push_back(uint32_t(levels.size()));
          const int parent = ((r / 2) * CoarseCells + g / 2) * CoarseCells + b / 2;
          AddCandidates(r * Width, g * Width, b * Width, Width, coarseLevels.data() + coarseFirst[parent],
                        coarseFirst[parent + 1] - coarseFirst[parent], levels);
        }
    FFirst.push_back(uint32_t(levels.size()));
    // Each candidate as its level in the top byte over its colour, so the search reads one word.
    FCandidates.reserve(levels.size());
    for (uint8_t n : levels) FCandidates.push_back(uint32_t(n) << 24 | ScaleRgb[n]);
  }

  int Nearest(int r, int g, int b) const {
    const int cell = ((r >> CellBits) * Cells + (g >> CellBits)) * Cells + (b >> CellBits);
    int best = 255;
    int bestDist = INT32_MAX;
    for (uint32_t i = FFirst[cell], end = FFirst[cell + 1]; i < end; ++i) {
      const uint32_t c = FCandidates[i];
      const int dr = Channel(c, 16) - r, dg = Channel(c, 8) - g, db = Channel(c, 0) - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDist) {
        bestDist = d;
        best = int(c >> 24);
      }
    }
    return best;
  }

 private:
  static constexpr int Width = 1 << CellBits;

  static int MinAxis(int v, int lo, int width) {
    const int hi = lo + width - 1;
    const int d = v < lo ? lo - v : (v > hi ? v - hi : 0);
    return d * d;
  }
  static int MaxAxis(int v, int lo, int width) {
    const int d = std::max(std::abs(v - lo), std::abs(v - (lo + width - 1)));
    return d * d;
  }

  // Appends, in level order, the levels among `levels` that can be nearest inside the cell.
  static void AddCandidates(int r0, int g0, int b0, int width, const uint8_t* levels, size_t count,
                            std::vector<uint8_t>& out) {
    int minDist[TColorScale::LevelCount];
    int bound = INT32_MAX;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = ScaleRgb[levels[i]];
      const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      minDist[i] = MinAxis(r, r0, width) + MinAxis(g, g0, width) + MinAxis(b, b0, width);
      bound = std::min(bound, MaxAxis(r, r0, width) + MaxAxis(g, g0, width) + MaxAxis(b, b0, width));
    }
    for (size_t i = 0; i < count; ++i)
      if (minDist[i] <= bound) out.push_back(levels[i]);
  }

  std::vector<uint32_t> FFirst;
  std::vector<uint32_t> FCandidates;
};

const TNearestIndex& NearestIndex() {
  static const TNearestIndex index;
  return index;
}
}  // namespace

TColorScale::TColorScale() {
  for (int n = 0; n < LevelCount; ++n) FList[n] = 0xFF000000u | ScaleRgb[n];
  NearestIndex();  // built once per process, before the first image is read
}

bool TColorScale::IsGray(TAlphaColor color) {
  const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  return r == g && g == b;
}

int TColorScale::ColorToNearestIndex(TAlphaColor color) const {
  if (IsGray(color)) return NoScale;
  return NearestIndex().Nearest(Channel(color, 16), Channel(color, 8), Channel(color, 0));
}

TAlphaColor TColorScale::IndexToColor(int value) const {
  if (value < 0 || value >= LevelCount) return 0;
  return FList[size_t(value)];
}
