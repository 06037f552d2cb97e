/*
 * Shrinks part of a picture by averaging sample points laid evenly over the source pixels under
 * each target pixel. Column positions are worked out once, row pointers once per target row, and
 * the inner loops then just add up channels. Nothing is kept between calls.
 */
#include "monitor/image_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

QImage ScaleImageArea(const QImage& source, const QRect& area, QSize size) {
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  // Also keeps the divisions below from meeting a zero width or height.
  if (source.isNull() || area.isEmpty() || size.isEmpty()) return target;
  const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                         ? source
                         : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double sx = double(area.width()) / size.width(), sy = double(area.height()) / size.height();
  // Samples per axis: enough to touch every source pixel under a target pixel.
  const int kx = std::max(1, int(std::ceil(sx))), ky = std::max(1, int(std::ceil(sy)));
  // Source columns for each target column. At sx 2.5, kx is 3: target column 0 reads columns 0, 1,
  // 2 and column 1 reads 2, 3, 4, sharing the border pixel.
  std::vector<int> xs(size_t(size.width()) * size_t(kx));
  for (int x = 0; x < size.width(); ++x)
    for (int i = 0; i < kx; ++i)
      xs[size_t(x) * size_t(kx) + size_t(i)] = area.left() + int((x + (i + 0.5) / kx) * sx);
  for (int y = 0; y < size.height(); ++y) {
    auto* out = reinterpret_cast<uint32_t*>(target.scanLine(y));
    const uint32_t* rows[8];
    const int rowCount = std::min(ky, 8);
    for (int j = 0; j < rowCount; ++j) {
      int sy0 = area.top() + int((y + (j + 0.5) / ky) * sy);
      sy0 = std::clamp(sy0, 0, src.height() - 1);
      rows[j] = reinterpret_cast<const uint32_t*>(src.constScanLine(sy0));
    }
    const int samples = kx * rowCount;
    for (int x = 0; x < size.width(); ++x) {
      uint32_t a = 0, r = 0, g = 0, b = 0;
      for (int j = 0; j < rowCount; ++j)
        for (int i = 0; i < kx; ++i) {
          // Samples beyond the source take its nearest edge pixel.
          const int px = std::clamp(xs[size_t(x) * size_t(kx) + size_t(i)], 0, src.width() - 1);
          const uint32_t p = rows[j][px];
          a += p >> 24;
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
      // Half the divisor rounds to nearest: 9 samples adding up to 1004 give 1008 / 9 = 112, not
      // 111.
      const uint32_t h = uint32_t(samples) / 2;
      out[x] = ((a + h) / samples) << 24 | ((r + h) / samples) << 16 | ((g + h) / samples) << 8 | ((b + h) / samples);
    }
  }
  return target;
}
