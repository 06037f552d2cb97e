#include "monitor/monitor_gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {
struct TReader {
  const QByteArray* data;
  qsizetype pos = 0;
};

int Read(GifFileType* gif, GifByteType* buffer, int size) {
  auto* r = static_cast<TReader*>(gif->UserData);
  const int n = int(std::min<qsizetype>(size, r->data->size() - r->pos));
  if (n <= 0) return 0;
  std::memcpy(buffer, r->data->constData() + r->pos, size_t(n));
  r->pos += n;
  return n;
}
}  // namespace

bool DecodeMonitorGif(const QByteArray& data, QImage& image) {
  image = QImage();
  TReader reader{&data};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, Read, &error);
  if (!gif) return false;
  bool ok = false;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0 && gif->SWidth > 0 && gif->SHeight > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& d = frame.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &gcb);
    if (map && frame.RasterBits && d.Width > 0 && d.Height > 0) {
      QList<QRgb> colors(256, 0u);
      for (int i = 0; i < map->ColorCount && i < 256; ++i)
        colors[i] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
      // Index 255 stands for the canvas outside the frame, unless the palette uses it.
      int empty = gcb.TransparentColor >= 0 && gcb.TransparentColor < 256 ? gcb.TransparentColor : 255;
      if (empty == 255 && map->ColorCount >= 256) empty = -1;
      if (empty >= 0) colors[empty] = 0u;
      image = QImage(gif->SWidth, gif->SHeight, QImage::Format_Indexed8);
      image.setColorTable(colors);
      image.fill(uint(std::max(empty, 0)));
      // Rows of an interlaced frame come in four passes.
      std::vector<int> rows;
      rows.reserve(size_t(d.Height));
      if (d.Interlace) {
        for (int start : {0, 4, 2, 1})
          for (int y = start; y < d.Height; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) rows.push_back(y);
      } else {
        for (int y = 0; y < d.Height; ++y) rows.push_back(y);
      }
      const int x0 = std::max(0, d.Left), x1 = std::min(gif->SWidth, d.Left + d.Width);
      for (int i = 0; i < d.Height; ++i) {
        const int y = d.Top + rows[size_t(i)];
        if (y < 0 || y >= gif->SHeight || x1 <= x0) continue;
        const GifByteType* src = frame.RasterBits + size_t(i) * size_t(d.Width) + (x0 - d.Left);
        std::memcpy(image.scanLine(y) + x0, src, size_t(x1 - x0));
      }
      ok = true;
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}
