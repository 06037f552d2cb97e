#pragma once
// Writing GIF files: one palette chosen for a whole series of frames (libimagequant), and the
// GIF89a stream built in memory (giflib).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <memory>

struct liq_attr;
struct liq_histogram;
struct liq_result;

// One palette of at most MaxColors for every frame of a series, so that a colour keeps its index
// from frame to frame. Add every frame (and the colours that must stay exact), then Build, then
// Remap each frame.
class TSeriesPalette {
 public:
  static constexpr int MaxColors = 216;

  TSeriesPalette();
  ~TSeriesPalette();
  TSeriesPalette(const TSeriesPalette&) = delete;
  TSeriesPalette& operator=(const TSeriesPalette&) = delete;

  void Add(const QImage& frame);
  // A colour kept exactly in the palette (the progress bar's).
  void AddFixed(QRgb color);
  // False when no frame was added or the quantiser failed.
  bool Build();
  QList<QRgb> Colors() const { return FColors; }
  // One palette index per pixel, row by row; empty when the frame cannot be mapped.
  QByteArray Remap(const QImage& frame) const;

 private:
  liq_attr* FAttr = nullptr;
  liq_histogram* FHistogram = nullptr;
  liq_result* FResult = nullptr;
  QList<QRgb> FColors;
};

// A GIF89a stream with one global colour table. The calls follow the order of the file.
class TGifEncoder {
 public:
  // False from Ok() when giflib could not start the stream.
  TGifEncoder(QSize size, const QList<QRgb>& palette);
  ~TGifEncoder();
  TGifEncoder(const TGifEncoder&) = delete;
  TGifEncoder& operator=(const TGifEncoder&) = delete;

  // The Netscape looping extension (loop count 0: forever).
  void AddLoop();
  // Comment text, split into sub-blocks.
  void AddComment(const QByteArray& text);
  // A graphic control extension with the delay (1/100 s), then the image of palette indices.
  void AddFrame(const QByteArray& indices, int delay);
  // Ends the stream; empty when any step failed.
  QByteArray Finish();
  bool Ok() const { return FOk; }

 private:
  void Fail(const char* step, int code);
  struct TGif;
  std::unique_ptr<TGif> FGif;
  QSize FSize;
  QByteArray FOut;
  bool FOk = true;
};

// A still image as a one-frame GIF with its own palette, written under a temporary name and
// renamed into place.
bool WriteGifImage(const QImage& image, const QString& fileName);
// Saves the composed frame by the file's extension: ".gif" through WriteGifImage, others with Qt.
bool SaveFrameImage(const QImage& image, const QString& fileName);
