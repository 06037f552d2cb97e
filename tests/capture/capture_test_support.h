#pragma once
// Small helpers of the capture tests: frames of one colour, the frames and blocks of a GIF file.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QString>

#include "capture/gif_analyze.h"

// A composed frame of 300 x 350 of one colour, with a colour scale strip so the palette has work.
inline QImage TestFrame(QRgb color) {
  QImage frame(300, 350, QImage::Format_ARGB32_Premultiplied);
  frame.fill(color);
  for (int x = 0; x < 300; ++x)
    for (int y = 10; y < 30; ++y) frame.setPixel(x, y, qRgb(x * 255 / 299, 255 - x * 255 / 299, 128));
  return frame;
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every frame of a GIF as Qt decodes it.
inline QList<QImage> GifFrames(const QString& path) {
  QImageReader reader(path, "gif");
  QList<QImage> frames;
  for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) frames << frame;
  return frames;
}

// The blocks of one type of an analysed file.
template <class T>
QList<T> BlocksOf(const TGifAnalyze& gif) {
  QList<T> out;
  for (const TItemRec& item : gif.Items())
    if (const T* b = std::get_if<T>(&item.Block)) out << *b;
  return out;
}

inline QString JoinBlocks(const TSubBlocks& blocks) {
  QByteArray all;
  for (const QByteArray& b : blocks) all += b;
  return QString::fromUtf8(all);
}
