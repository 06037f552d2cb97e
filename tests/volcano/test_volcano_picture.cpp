// Decoding within limits and the automatic level correction, on small pictures made here.

#include <gtest/gtest.h>

#include <QBuffer>

#include "volcano/volcano_picture.h"

namespace {

// A 640 x 480 grey picture: the left half at level a, the right half at level b, and the 8-pixel
// frame (outside the histogram) at level frame.
QImage Halves(int a, int b, int frame, int w = 640, int h = 480) {
  QImage image(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inFrame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
      const int v = inFrame ? frame : (x < w / 2 ? a : b);
      image.setPixel(x, y, qRgba(v, v, v, 255));
    }
  return image;
}

TEST(VolCamPicture, LevelCorrectionStretchesTheRange) {
  QImage image = Halves(100, 150, 10);
  image.setPixel(320, 240, qRgba(125, 125, 125, 77));  // one pixel between, with its own alpha
  DoAutoLevels(image, 32);
  // [100, 150] onto [0, 255]: Trunc((v - 100) / 50 * 256), clamped.
  EXPECT_EQ(qRed(image.pixel(100, 100)), 0);
  EXPECT_EQ(qRed(image.pixel(500, 100)), 255);
  EXPECT_EQ(qGreen(image.pixel(320, 240)), 128);
  EXPECT_EQ(qAlpha(image.pixel(320, 240)), 77);
  // The frame is corrected too, though it was not counted: 10 is below the dark end.
  EXPECT_EQ(qBlue(image.pixel(2, 2)), 0);
}

TEST(VolCamPicture, LevelCorrectionLeavesPicturesAlone) {
  const struct {
    const char* Label;
    QImage Image;
  } cases[] = {
      {"narrow range (120 - 100 < 32)", Halves(100, 120, 10)},
      {"not 640 x 480", Halves(100, 150, 10, 320, 240)},
      {"one level only", Halves(90, 90, 90)},
  };
  for (const auto& c : cases) {
    QImage corrected = c.Image;
    DoAutoLevels(corrected, 32);
    EXPECT_EQ(corrected.convertToFormat(QImage::Format_ARGB32), c.Image.convertToFormat(QImage::Format_ARGB32)) << c.Label;
  }
  // A minimum range of 0 with one level must not divide by zero.
  QImage flat = Halves(90, 90, 90);
  DoAutoLevels(flat, 0);
  EXPECT_EQ(qRed(flat.pixel(100, 100)), 90);
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(VolCamPicture, DecodesWithinLimits) {
  EXPECT_EQ(DecodeVolCamPicture(Encoded(Halves(1, 2, 3), "JPG")).size(), QSize(640, 480));
  EXPECT_TRUE(DecodeVolCamPicture({}).isNull());
  EXPECT_TRUE(DecodeVolCamPicture("<html>not found</html>").isNull());
  // A PNG whose header claims 20000 x 20000 pixels is refused before any pixel is decoded.
  QByteArray png = Encoded(QImage(4, 4, QImage::Format_RGB32), "PNG");
  ASSERT_GT(png.size(), 24);
  const uint32_t side = 20000;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) png[16 + 4 * k + i] = char((side >> (24 - 8 * i)) & 0xFF);
  EXPECT_TRUE(DecodeVolCamPicture(png).isNull());
  // Larger than the file cap.
  EXPECT_TRUE(DecodeVolCamPicture(QByteArray(VolCamMaxPictureBytes + 1, 'x')).isNull());
}

}  // namespace
