/*
 * Turns downloaded bytes into an image within fixed limits, and stretches the contrast of a
 * decoded one. The two functions share no state and can be used apart. DoAutoLevels changes its
 * image in place, using one lookup table built from the histogram for all three colours.
 */
#include "volcano/volcano_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cmath>

QImage DecodeVolCamPicture(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > VolCamMaxPictureBytes) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(VolCamAllocationLimitMb);
  const QSize size = reader.size();
  // The reader gives this size before the pixels are decoded, so an oversized picture is refused
  // early; the check after read covers the size actually decoded.
  if (!size.isValid() || size.width() > VolCamMaxPictureSide || size.height() > VolCamMaxPictureSide) return {};
  QImage image = reader.read();
  if (image.width() > VolCamMaxPictureSide || image.height() > VolCamMaxPictureSide) return {};
  return image;
}

void DoAutoLevels(QImage& image, int minRange) {
  constexpr int Width = 640, Height = 480, Frame = 8;
  if (image.width() != Width || image.height() != Height) return;
  if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_ARGB32);

  // std::nearbyint rounds halves to even under the default rounding mode.
  std::array<int64_t, 256> histogram{};
  for (int y = Frame; y < Height - Frame; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = Frame; x < Width - Frame; ++x) {
      const QRgb p = line[x];
      const double l = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
      ++histogram[size_t(std::clamp(int(std::nearbyint(l)), 0, 255))];
    }
  }
  const int64_t largest = *std::max_element(histogram.begin(), histogram.end());
  // Rounding decides at the limit: with a largest bin of 1000, a bin of 45 gives 4.5, rounded to 4
  // and ignored, while 46 gives 5 and counts.
  auto scaled = [&](int level) { return largest ? std::nearbyint(double(histogram[size_t(level)]) / double(largest) * 100) : 0.0; };
  int low = 0, high = 0;
  for (int v = 0; v < 256; ++v)
    if (scaled(v) > 4) {
      low = v;
      break;
    }
  for (int v = 255; v >= 0; --v)
    if (scaled(v) > 4) {
      high = v;
      break;
    }
  // At least 1 is required, so a picture of a single level returns here and the division below is
  // never by zero.
  if (high - low < std::max(minRange, 1)) return;  // the whole range: the table would be the identity

  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    const int c = std::clamp(v, low, high);
    // With low 50 and high 200, level 125 becomes 128, while 200 gives 256 and is clamped to 255.
    table[size_t(v)] = uint8_t(std::clamp(int(double(c - low) / double(high - low) * 256), 0, 255));
  }
  for (int y = 0; y < Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < Width; ++x) {
      const QRgb p = line[x];
      line[x] = qRgba(table[size_t(qRed(p))], table[size_t(qGreen(p))], table[size_t(qBlue(p))], qAlpha(p));
    }
  }
}
