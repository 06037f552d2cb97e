#pragma once
// Tells a picture drawn at a device pixel ratio of 2 from one drawn at 1 and enlarged, and
// compares its layout with the one drawn at 1.

#include <QImage>
#include <QRect>
#include <cstdlib>

#include "common/published_image.h"

// FrameScale set for one test, 1 again after it.
struct TScopedFrameScale {
  explicit TScopedFrameScale(double scale) { FrameScale = scale; }
  ~TScopedFrameScale() { FrameScale = 1.0; }
};

// The 2 x 2 blocks of device pixels in `frame` (a rectangle in frame pixels) whose four pixels
// are not all the same: none in a picture drawn at ratio 1 and enlarged, many along the edges of
// text and lines drawn at ratio 2.
inline int SplitBlocks(const QImage& image, QRect frame) {
  int split = 0;
  for (int y = frame.top(); y <= frame.bottom(); ++y)
    for (int x = frame.left(); x <= frame.right(); ++x) {
      const QRgb p = image.pixel(2 * x, 2 * y);
      split += image.pixel(2 * x + 1, 2 * y) != p || image.pixel(2 * x, 2 * y + 1) != p ||
               image.pixel(2 * x + 1, 2 * y + 1) != p;
    }
  return split;
}

// The mean difference per channel (0-255) between a picture drawn at ratio 1 and one drawn at 2,
// each 2 x 2 block of the latter averaged into one pixel.
inline double MeanDifferenceToHalved(const QImage& one, const QImage& two) {
  const QImage a = one.convertToFormat(QImage::Format_ARGB32);
  const QImage b = two.convertToFormat(QImage::Format_ARGB32);
  long long sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q[4] = {b.pixel(2 * x, 2 * y), b.pixel(2 * x + 1, 2 * y), b.pixel(2 * x, 2 * y + 1),
                         b.pixel(2 * x + 1, 2 * y + 1)};
      auto mean = [&](int (*channel)(QRgb)) {
        return (channel(q[0]) + channel(q[1]) + channel(q[2]) + channel(q[3]) + 2) / 4;
      };
      sum += std::abs(qRed(p) - mean(qRed)) + std::abs(qGreen(p) - mean(qGreen)) + std::abs(qBlue(p) - mean(qBlue)) +
             std::abs(qAlpha(p) - mean(qAlpha));
    }
  return double(sum) / (4.0 * a.width() * a.height());
}
