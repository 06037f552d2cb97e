#pragma once
// Camera pictures: decoding what the site sent, within limits, and the automatic level correction.

#include <QByteArray>
#include <QImage>

// Pictures larger than this on either side are refused (the cameras send 640 x 480).
constexpr int VolCamMaxPictureSide = 4096;
// Memory the decoder may take for one picture.
constexpr int VolCamAllocationLimitMb = 64;
// Largest picture file accepted from the site.
constexpr int64_t VolCamMaxPictureBytes = 4 * 1024 * 1024;

// The decoded picture, or a null image when the data is no picture or exceeds the limits.
QImage DecodeVolCamPicture(const QByteArray& bytes);

// The level correction of a 640 x 480 picture (others stay as they are): the luminance histogram
// inside an 8-pixel frame, its bins scaled to the largest as 0-100, the first level from either end
// above 4 as the dark and bright ends; when they are closer than minRange the picture stays as
// it is, otherwise R, G and B are stretched from [dark, bright] to [0, 255]. Alpha is kept.
void DoAutoLevels(QImage& image, int minRange);
