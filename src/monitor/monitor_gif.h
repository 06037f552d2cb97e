#pragma once
// Decoding of a monitor image: the first frame of a GIF as an 8-bit palette picture of the
// whole logical screen (transparent pixels read as transparent black). Faster than the general
// image reader, since the station reader needs only a few pixels of a palette picture.

#include <QByteArray>
#include <QImage>

// False (image left null) when the data is no readable GIF.
bool DecodeMonitorGif(const QByteArray& data, QImage& image);
