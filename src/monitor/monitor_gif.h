#pragma once
// Decoding of a monitor image: the first frame of a GIF as an 8-bit palette picture of the
// whole logical screen (transparent pixels, indexes beyond the colour table and the screen
// outside the frame read as transparent black). Faster than the general image reader, since
// the station reader needs only a few pixels of a palette picture.

#include <QByteArray>
#include <QImage>

// The largest screen side taken. Monitor images are 352 x 400 (the legend 55 x 301); 1024
// leaves room for a larger image kind while a hostile header costs at most about 2 MB
// (picture and frame indexes) and a few milliseconds, whatever sizes it declares.
constexpr int MonitorGifMaxSide = 1024;

// False (image left null) when the data is no readable GIF or not a picture this decoder takes:
// - a signature other than "GIF8", a screen side of 0 or beyond MonitorGifMaxSide;
// - a first frame that is empty or reaches outside the screen, has no colour table, or an LZW
//   code size outside 2..8;
// - LZW data that is broken, ends (or sends its end code) before the frame is full, or is cut off;
// - a frame smaller than the screen that uses all 256 indexes, none of them transparent (no
//   index would be left for the empty screen around it).
// A graphic control block whose first data block is not 4 bytes long is ignored; the last one
// before the frame gives its transparent index.
bool DecodeMonitorGif(const QByteArray& data, QImage& image);
