#include "sim/sim_gif.h"

#include <gif_lib.h>

#include "geo/color_scale.h"

namespace {

int WriteToArray(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

QByteArray EncodeIndexedGif(int width, int height, const std::vector<uint8_t>& pixels,
                            const std::array<uint32_t, 256>& palette, int transparentIndex) {
  if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height)) return {};
  QByteArray out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToArray, &error);
  if (!gif) return {};

  GifColorType colors[256];
  for (int i = 0; i < 256; ++i) {
    colors[i].Red = GifByteType(palette[size_t(i)] >> 16);
    colors[i].Green = GifByteType(palette[size_t(i)] >> 8);
    colors[i].Blue = GifByteType(palette[size_t(i)]);
  }
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map != nullptr;
  EGifSetGifVersion(gif, true);
  ok = ok && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
  if (ok && transparentIndex >= 0) {
    // Graphic control: transparency flag, no delay, the transparent index.
    const GifByteType control[4] = {0x01, 0, 0, GifByteType(transparentIndex)};
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(width));
  for (int y = 0; ok && y < height; ++y) {
    std::copy_n(pixels.begin() + ptrdiff_t(y) * width, width, row.begin());
    ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? out : QByteArray();
}

QByteArray EmptyGif() {
  std::array<uint32_t, 256> palette{};
  return EncodeIndexedGif(1, 1, {0}, palette, 0);
}

TSimGifRenderer::TSimGifRenderer() {
  const TColorScale scale;
  for (int level = 0; level < TColorScale::LevelCount; ++level)
    palette_[size_t(PaletteIndex(level))] = scale.IndexToColor(level) & 0xFFFFFF;
}

QByteArray TSimGifRenderer::Render(const std::vector<TSimStation>& stations, const std::vector<uint8_t>& levels) const {
  std::vector<uint8_t> pixels(size_t(SimImageWidth) * SimImageHeight, 0);
  auto put = [&](int x, int y, uint8_t index) {
    if (x >= 0 && y >= 0 && x < SimImageWidth && y < SimImageHeight) pixels[size_t(y) * SimImageWidth + size_t(x)] = index;
  };
  const size_t n = std::min(stations.size(), levels.size());
  for (size_t i = 0; i < n; ++i) {
    if (levels[i] > 99) continue;
    const QPoint p = stations[i].ScanPoint;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) put(p.x() + dx, p.y() + dy, uint8_t(PaletteIndex(levels[i])));
  }
  for (size_t i = 0; i < n; ++i)
    if (levels[i] <= 99) put(stations[i].ScanPoint.x(), stations[i].ScanPoint.y(), uint8_t(PaletteIndex(levels[i])));
  return EncodeIndexedGif(SimImageWidth, SimImageHeight, pixels, palette_, 0);
}
