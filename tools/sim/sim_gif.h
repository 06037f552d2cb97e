#pragma once
// Monitor images in the site's form, as the real ones look: GIF89a, 352 x 400, a palette of only
// the colours used (entry 0 transparent, the others in no particular order), every station that
// shows a 3 x 3 dot centred on its place in a colour of the site's own ramp, and the title in
// black in the top-left corner.

#include <QByteArray>
#include <QPoint>
#include <array>
#include <cstdint>
#include <vector>

#include "common/date_time.h"
#include "sim/sim_levels.h"

constexpr int SimImageWidth = 352;
constexpr int SimImageHeight = 400;

// Encodes 8-bit palette indexes (row by row) as a one-frame GIF89a; palette entries are 0xRRGGBB.
// transparentIndex < 0: no transparent colour. Empty on failure.
QByteArray EncodeIndexedGif(int width, int height, const std::vector<uint8_t>& pixels,
                            const std::array<uint32_t, 256>& palette, int transparentIndex);

// The site's answer for an image kind with nothing to show: one transparent pixel.
QByteArray EmptyGif();

// The colour (0xRRGGBB) of a level 0..99 on the site's own ramp: a straight run between the
// colours of every tenth level. It is not the program's colour table; the program reads it back
// by nearest colour, one level low for most levels, as it reads the real site.
uint32_t SimSiteColor(int level);

class TSimGifRenderer {
 public:
  // The dots are drawn in an order that leaves each station's read pixel to the station itself
  // wherever the table's offsets allow it (as they were chosen for the real site).
  explicit TSimGifRenderer(const std::vector<TSimStation>& stations);

  // levels[i] belongs to station i (255: no dot); the title carries the image's time.
  QByteArray Render(const std::vector<uint8_t>& levels, TDateTime imageTime = {}) const;

  // Stations whose read pixel another station's dot covers, whatever the order (pairs whose dots
  // overlap each other's read pixel): the program reads the other station's colour there.
  const std::vector<int>& Shadowed() const { return FShadowed; }

 private:
  std::vector<QPoint> FCentres;
  std::vector<int> FOrder;
  std::vector<int> FShadowed;
};
