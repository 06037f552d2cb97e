#pragma once
// Monitor images in the site's form: GIF89a, 352 x 400, a 256-colour palette whose entry 0 is
// transparent, every station a 3 x 3 dot in the colour of its level.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

#include "sim/sim_levels.h"

constexpr int SimImageWidth = 352;
constexpr int SimImageHeight = 400;

// Encodes 8-bit palette indexes (row by row) as a one-frame GIF89a; palette entries are 0xRRGGBB.
// transparentIndex < 0: no transparent colour. Empty on failure.
QByteArray EncodeIndexedGif(int width, int height, const std::vector<uint8_t>& pixels,
                            const std::array<uint32_t, 256>& palette, int transparentIndex);

// The site's answer for an image kind with nothing to show: one transparent pixel.
QByteArray EmptyGif();

class TSimGifRenderer {
 public:
  TSimGifRenderer();
  // Palette index of a level (0..99); index 0 is the transparent background.
  static int PaletteIndex(int level) { return 1 + level; }

  // Dots of 3 x 3 centred on each station's pixel; where dots overlap, each station's own pixel
  // keeps its own colour. levels[i] belongs to stations[i]; 255 draws nothing.
  QByteArray Render(const std::vector<TSimStation>& stations, const std::vector<uint8_t>& levels) const;

 private:
  std::array<uint32_t, 256> palette_{};
};
