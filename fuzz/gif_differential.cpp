// Differential fuzzing of the monitor GIF decoder against giflib: on the same bytes both give the
// same picture, or both reject them.
//
// giflib's first frame is turned into the picture the monitor decoder makes:
// - the picture is the logical screen in ARGB, 0 (transparent black) where the frame is not;
// - the frame's rows are placed at its offset; interlaced rows come in pass order (every 8th
//   row from row 0, every 8th from 4, every 4th from 2, every 2nd from 1);
// - an index takes its colour from the frame's colour table, else the global one, opaque; an index
//   beyond that table, or the transparent index of the last graphic control block before the
//   frame (as giflib's DGifExtensionToGCB reads it), gives 0.
//
// The monitor decoder rejects by design some GIFs that giflib reads (monitor_gif.h). A reject
// counts as agreement only for one of these reasons, found from giflib's reading of the file:
// a signature other than "GIF8"; a screen side of 0 or beyond MonitorGifMaxSide; an empty frame or
// one reaching outside the screen; no colour table; an LZW code size below 2; a frame smaller
// than the screen that uses all 256 indexes, none transparent; a code not yet in the LZW table
// before the frame is full (giflib 5.2.1 goes on with the previous string and the byte 2, its
// "no such code" marker cut to a byte; the monitor decoder rejects the broken data). Any other
// difference aborts with its reason, and libFuzzer keeps the input.
#include <gif_lib.h>

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "monitor/monitor_gif.h"

namespace {
struct TInput {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

int ReadInput(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<TInput*>(gif->UserData);
  const size_t k = std::min(size_t(std::max(n, 0)), in->Size - in->Pos);
  std::memcpy(out, in->Data + in->Pos, k);
  in->Pos += k;
  return int(k);
}

// giflib's reading of the bytes: a picture, a reason the monitor decoder declines it, or neither
// (giflib rejects them).
struct TReference {
  bool Read = false;
  const char* Declined = nullptr;
  int Width = 0, Height = 0;
  std::vector<QRgb> Argb;
};

struct TGifCloser {
  GifFileType* Gif;
  ~TGifCloser() {
    int error = 0;
    DGifCloseFile(Gif, &error);
  }
};

TReference Declined(const char* reason) {
  TReference ref;
  ref.Declined = reason;
  return ref;
}

// Opens the bytes with giflib and reads up to the first frame's descriptor; null when giflib
// rejects them before.
GifFileType* OpenAtFirstFrame(TInput& input, int& transparent) {
  int error = 0;
  GifFileType* gif = DGifOpen(&input, ReadInput, &error);
  if (!gif) return nullptr;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      bool read = DGifGetExtension(gif, &code, &block) == GIF_OK;
      GraphicsControlBlock gcb;
      if (read && code == GRAPHICS_EXT_FUNC_CODE && block &&
          DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        transparent = gcb.TransparentColor;
      while (read && block) read = DGifGetExtensionNext(gif, &block) == GIF_OK;
      if (!read) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
    return gif;
  }
  DGifCloseFile(gif, &error);
  return nullptr;
}

// Whether giflib's code stream of the first frame holds a code not yet in the table before
// the frame's pixels are all written. Only string lengths are followed here.
bool UndefinedCodeBeforeFull(const uint8_t* data, size_t size) {
  TInput input{data, size};
  int transparent = NO_TRANSPARENT_COLOR;
  GifFileType* gif = OpenAtFirstFrame(input, transparent);
  if (!gif) return false;
  const TGifCloser closer{gif};
  const int clear = 1 << data[input.Pos - 1];
  const size_t pixels = size_t(gif->Image.Width) * size_t(gif->Image.Height);
  std::vector<size_t> length(4096, 1);
  int next = clear + 2, prev = -1;
  for (size_t written = 0; written < pixels;) {
    int code = 0;
    if (DGifGetLZCodes(gif, &code) == GIF_ERROR || code < 0) return false;
    if (code == clear) {
      next = clear + 2;
      prev = -1;
      continue;
    }
    const bool defined = code < next;
    const bool previousAndItsHead = prev >= 0 && code == next;
    if (!defined && !previousAndItsHead) return true;
    const size_t len = defined ? length[size_t(code)] : length[size_t(prev)] + 1;
    if (prev >= 0 && next < 4096) length[size_t(next++)] = length[size_t(prev)] + 1;
    written += len;
    prev = code;
  }
  return false;
}

// The frame rows in the order the data sends them.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

TReference ReadWithGiflib(const uint8_t* data, size_t size) {
  TInput input{data, size};
  int transparent = NO_TRANSPARENT_COLOR;
  GifFileType* gif = OpenAtFirstFrame(input, transparent);
  if (!gif) return {};
  const TGifCloser closer{gif};
  if (std::memcmp(data, "GIF8", 4) != 0) return Declined("a signature other than GIF8");
  const int screenW = gif->SWidth, screenH = gif->SHeight;
  if (screenW <= 0 || screenH <= 0 || screenW > MonitorGifMaxSide || screenH > MonitorGifMaxSide)
    return Declined("a screen side of 0 or beyond the limit");
  // giflib's last read before the frame data is the LZW code size.
  const int codeSize = data[input.Pos - 1];
  const GifImageDesc& frame = gif->Image;
  const int w = frame.Width, h = frame.Height;
  if (w <= 0 || h <= 0) return Declined("an empty frame");
  if (frame.Left + w > screenW || frame.Top + h > screenH) return Declined("a frame reaching outside the screen");
  const ColorMapObject* table = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!table) return Declined("no colour table");
  if (codeSize < 2) return Declined("an LZW code size below 2");
  std::vector<GifPixelType> pixels(size_t(w) * size_t(h));
  for (int row = 0; row < h; ++row)
    if (DGifGetLine(gif, pixels.data() + size_t(row) * size_t(w), w) == GIF_ERROR) return {};

  if ((w < screenW || h < screenH) && transparent == NO_TRANSPARENT_COLOR && table->ColorCount >= 256) {
    std::bitset<256> used;
    for (const GifPixelType p : pixels) used.set(p);
    if (used.all()) return Declined("a frame smaller than the screen using all 256 indexes, none transparent");
  }
  TReference ref;
  ref.Read = true;
  ref.Width = screenW;
  ref.Height = screenH;
  ref.Argb.assign(size_t(screenW) * size_t(screenH), 0u);
  const std::vector<int> rows = RowOrder(h, frame.Interlace);
  for (int i = 0; i < h; ++i)
    for (int x = 0; x < w; ++x) {
      const int index = pixels[size_t(i) * size_t(w) + size_t(x)];
      if (index == transparent || index >= table->ColorCount) continue;
      const GifColorType& c = table->Colors[index];
      ref.Argb[size_t(frame.Top + rows[size_t(i)]) * size_t(screenW) + size_t(frame.Left + x)] =
          qRgb(c.Red, c.Green, c.Blue);
    }
  return ref;
}

[[noreturn]] void Differ(const char* what, const char* detail = "") {
  std::fprintf(stderr, "gif_differential: %s %s\n", what, detail);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QImage own;
  const bool ownRead =
      DecodeMonitorGif(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), own);
  const TReference ref = ReadWithGiflib(data, size);
  if (!ref.Read) {
    if (ownRead && ref.Declined) Differ("the monitor decoder reads what it declines by design:", ref.Declined);
    if (ownRead) Differ("giflib rejects, the monitor decoder reads");
    if (!own.isNull()) Differ("a rejected image is not left null");
    return 0;
  }
  if (!ownRead) {
    if (UndefinedCodeBeforeFull(data, size)) return 0;
    Differ("giflib reads, the monitor decoder rejects");
  }
  if (own.width() != ref.Width || own.height() != ref.Height) Differ("the picture sizes differ");
  if (own.format() != QImage::Format_Indexed8) Differ("the picture is no palette picture");
  const QList<QRgb> colors = own.colorTable();
  for (int y = 0; y < ref.Height; ++y) {
    const uchar* line = own.constScanLine(y);
    for (int x = 0; x < ref.Width; ++x) {
      const QRgb mine = line[x] < colors.size() ? colors[line[x]] : 1u;  // 1: no colour at all
      if (mine != ref.Argb[size_t(y) * size_t(ref.Width) + size_t(x)]) {
        char where[64];
        std::snprintf(where, sizeof where, "at %d,%d: %08x against %08x", x, y, mine,
                      ref.Argb[size_t(y) * size_t(ref.Width) + size_t(x)]);
        Differ("the pixels differ", where);
      }
    }
  }
  return 0;
}
