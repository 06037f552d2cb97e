#pragma once
// Area-averaging reduction of part of a picture, done on the calling thread (Qt's smooth scaling
// may hand the work to its own thread pool, which the worker threads here do not want).

#include <QImage>
#include <QRect>
#include <QSize>

// The part area of source (clipped to it) scaled to size; premultiplied ARGB. Each target pixel
// averages a grid of samples across the source pixels it covers.
QImage ScaleImageArea(const QImage& source, const QRect& area, QSize size);
