/*
 * Builds a GIF in memory in two stages: a palette is gathered from the frames and each frame
 * becomes indices into it, then giflib encodes those indices as a stream. The encoder's colours
 * and the indices given to AddFrame must come from the same built palette. Failures travel along:
 * a frame that cannot be mapped is empty, AddFrame rejects it by its size, and Finish then returns
 * no bytes.
 */
#include "capture/gif_writer.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <omp.h>

#include <QImageWriter>
#include <QSaveFile>

#include "common/log.h"

namespace {

// libimagequant reads RGBA bytes; the frames are opaque.
QImage AsRgba(const QImage& frame) {
  // The step through RGB32 discards the alpha channel, so the second conversion gives 255 for it
  // everywhere.
  return frame.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_RGBA8888);
}

// An image over the bytes of rgba, which must outlive it.
liq_image* LiqImage(liq_attr* attr, const QImage& rgba) {
  // RGBA8888 takes four bytes per pixel, so rows have no padding and can be read as one run. The
  // last argument, gamma 0, selects the library's default.
  return liq_image_create_rgba(attr, rgba.constBits(), rgba.width(), rgba.height(), 0);
}

}  // namespace

TSeriesPalette::TSeriesPalette() : FAttr(liq_attr_create()) {
  // libimagequant would spread its work over every core with OpenMP: the GIF is built beside the
  // monitor, which needs its core, and on a busy machine the extra threads cost more than they save.
  omp_set_num_threads(1);
  if (!FAttr) return;
  liq_set_max_colors(FAttr, MaxColors);
  FHistogram = liq_histogram_create(FAttr);
}

TSeriesPalette::~TSeriesPalette() {
  if (FResult) liq_result_destroy(FResult);
  if (FHistogram) liq_histogram_destroy(FHistogram);
  if (FAttr) liq_attr_destroy(FAttr);
}

void TSeriesPalette::Add(const QImage& frame) {
  if (!FHistogram || frame.isNull()) return;
  const QImage rgba = AsRgba(frame);
  // The converted frame is a named local because the image points into its bytes until it is
  // destroyed; the histogram keeps its own counts.
  if (liq_image* image = LiqImage(FAttr, rgba)) {
    liq_histogram_add_image(FHistogram, FAttr, image);
    liq_image_destroy(image);
  }
}

void TSeriesPalette::AddFixed(QRgb color) {
  if (FHistogram)
    liq_histogram_add_fixed_color(FHistogram, liq_color{uchar(qRed(color)), uchar(qGreen(color)), uchar(qBlue(color)), 255}, 0);
}

bool TSeriesPalette::Build() {
  // Quantises once: a further call reports the result already there, and frames added after it
  // have no influence on the palette.
  if (!FHistogram || FResult) return FResult != nullptr;
  if (liq_histogram_quantize(FHistogram, FAttr, &FResult) != LIQ_OK) {
    FResult = nullptr;
    return false;
  }
  // Without dithering every frame is mapped to the very same palette (and flat map areas stay flat).
  liq_set_dithering_level(FResult, 0);
  const liq_palette* palette = liq_get_palette(FResult);
  FColors.clear();
  // Copied in entry order, because the bytes Remap writes are positions in this list.
  for (unsigned i = 0; i < palette->count; ++i)
    FColors << qRgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b);
  return true;
}

QByteArray TSeriesPalette::Remap(const QImage& frame) const {
  if (!FResult || frame.isNull()) return {};
  const QImage rgba = AsRgba(frame);
  liq_image* image = LiqImage(FAttr, rgba);
  if (!image) return {};
  QByteArray indices(qsizetype(rgba.width()) * rgba.height(), Qt::Uninitialized);
  const bool ok = liq_write_remapped_image(FResult, image, indices.data(), size_t(indices.size())) == LIQ_OK;
  liq_image_destroy(image);
  return ok ? indices : QByteArray();
}

struct TGifEncoder::TGif {
  GifFileType* File = nullptr;
};

namespace {

// Output callback of giflib; UserData is the encoder's FOut. Returning the full length reports
// success, and a smaller number would be taken as a write error.
int AppendOutput(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

TGifEncoder::TGifEncoder(QSize size, const QList<QRgb>& palette) : FGif(std::make_unique<TGif>()), FSize(size) {
  int error = 0;
  FGif->File = EGifOpen(&FOut, AppendOutput, &error);
  if (!FGif->File) {
    Fail("EGifOpen", error);
    return;
  }
  // Has to precede EGifPutScreenDesc, which writes the version into the stream.
  EGifSetGifVersion(FGif->File, true);
  // The table of a GIF has a power-of-two size: the palette padded with black.
  GifColorType colors[256] = {};
  for (int i = 0; i < palette.size() && i < 256; ++i)
    colors[i] = GifColorType{GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])), GifByteType(qBlue(palette[i]))};
  ColorMapObject* map = GifMakeMapObject(256, colors);
  if (!map) {
    Fail("GifMakeMapObject", 0);
    return;
  }
  if (EGifPutScreenDesc(FGif->File, size.width(), size.height(), 8, 0, map) == GIF_ERROR)
    Fail("EGifPutScreenDesc", FGif->File->Error);
  // EGifPutScreenDesc makes its own copy of the map, so this one is freed whether or not the call
  // succeeded.
  GifFreeMapObject(map);
}

TGifEncoder::~TGifEncoder() {
  // Closing still writes through AppendOutput, which works because FOut is destroyed only after
  // this body.
  if (FGif->File) EGifCloseFile(FGif->File, nullptr);
}

void TGifEncoder::Fail(const char* step, int code) {
  // Only the first failure is logged, and FOk never returns to true.
  if (FOk) WriteLog(ltError, QStringLiteral("TGifEncoder"), QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(GifErrorString(code))));
  FOk = false;
}

void TGifEncoder::AddLoop() {
  if (!FOk) return;
  static const GifByteType id[] = "NETSCAPE2.0";
  static const GifByteType loop[] = {1, 0, 0};  // sub-block 1, loop count 0
  // The lengths leave out the string's terminating zero: 11 bytes of identifier, then 3 bytes of
  // which the last two are the 16-bit loop count.
  if (EGifPutExtensionLeader(FGif->File, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(FGif->File, 11, id) == GIF_ERROR || EGifPutExtensionBlock(FGif->File, 3, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(FGif->File) == GIF_ERROR)
    Fail("loop extension", FGif->File->Error);
}

void TGifEncoder::AddComment(const QByteArray& text) {
  if (!FOk || text.isEmpty()) return;
  if (EGifPutExtensionLeader(FGif->File, COMMENT_EXT_FUNC_CODE) == GIF_ERROR) return Fail("comment", FGif->File->Error);
  // A sub-block's length is a single byte, hence the step of 255: 600 bytes go out as 255, 255 and
  // 90.
  for (qsizetype at = 0; at < text.size(); at += 255) {
    const QByteArray part = text.mid(at, 255);
    if (EGifPutExtensionBlock(FGif->File, int(part.size()), part.constData()) == GIF_ERROR)
      return Fail("comment", FGif->File->Error);
  }
  if (EGifPutExtensionTrailer(FGif->File) == GIF_ERROR) Fail("comment", FGif->File->Error);
}

void TGifEncoder::AddFrame(const QByteArray& indices, int delay) {
  if (!FOk) return;
  if (indices.size() != qsizetype(FSize.width()) * FSize.height()) return Fail("frame size", 0);
  // The control block applies to the image after it, so it is written first. Frames are opaque and
  // cover the whole screen, so nothing needs clearing between them; the null map selects the
  // global table.
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(FGif->File, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
      EGifPutImageDesc(FGif->File, 0, 0, FSize.width(), FSize.height(), false, nullptr) == GIF_ERROR ||
      EGifPutLine(FGif->File, reinterpret_cast<GifPixelType*>(const_cast<char*>(indices.constData())),
                  int(indices.size())) == GIF_ERROR)
    Fail("frame", FGif->File->Error);
}

QByteArray TGifEncoder::Finish() {
  if (FGif->File) {
    int error = 0;
    // The error comes back through a variable because File must not be used after closing. Setting
    // it to null keeps the destructor from closing it again.
    if (EGifCloseFile(FGif->File, &error) == GIF_ERROR) Fail("EGifCloseFile", error);
    FGif->File = nullptr;
  }
  return FOk ? FOut : QByteArray();
}

bool WriteGifImage(const QImage& image, const QString& fileName) {
  TSeriesPalette palette;
  palette.Add(image);
  if (!palette.Build()) return false;
  TGifEncoder gif(image.size(), palette.Colors());
  gif.AddFrame(palette.Remap(image), 0);
  const QByteArray bytes = gif.Finish();
  QSaveFile file(fileName);
  return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool SaveFrameImage(const QImage& image, const QString& fileName) {
  const bool ok = fileName.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive) ? WriteGifImage(image, fileName)
                                                                                  : QImageWriter(fileName).write(image);
  if (!ok) WriteLog(ltError, QStringLiteral("SaveFrameImage"), fileName);
  return ok;
}
