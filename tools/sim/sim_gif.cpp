#include "sim/sim_gif.h"

#include <gif_lib.h>

#include <QString>
#include <algorithm>
#include <queue>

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

namespace {

// Every tenth level of the site's ramp. The first four come from the colours of real images
// (quiet stations are 0000CD); the rest from the site's intensity legend.
constexpr uint32_t RampKnots[11] = {0x0000CD, 0x0048FA, 0x00D08B, 0x3FFA36, 0xBDFE0B, 0xFFFF00,
                                    0xFFDB00, 0xFF9100, 0xFF4600, 0xF50000, 0xAC0000};

// Digits, "/" and ":" of the title's time, 3 x 5 pixels, one row of three bits per nibble.
uint32_t GlyphRows(QChar c) {
  static constexpr uint32_t Digits[10] = {0x75557, 0x26227, 0x71747, 0x71717, 0x55711,
                                          0x74717, 0x74757, 0x71111, 0x75757, 0x75717};
  if (c.isDigit()) return Digits[c.digitValue()];
  if (c == QLatin1Char('/')) return 0x11244;
  if (c == QLatin1Char(':')) return 0x02020;
  return 0;
}

// The title in black: a line of letters (drawn as fixed pseudo-letters) and the image time below,
// both at twice the glyphs' size, within columns 6..218 and rows 8..34 as on the site.
void DrawTitle(std::vector<uint8_t>& pixels, uint8_t black, TDateTime imageTime) {
  auto put = [&](int x, int y) { pixels[size_t(y) * SimImageWidth + size_t(x)] = black; };
  auto glyph = [&](uint32_t rows, int left, int top) {
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (rows >> ((4 - r) * 4 + (2 - c)) & 1)
          for (int d = 0; d < 4; ++d) put(left + 2 * c + d % 2, top + 2 * r + d / 2);
  };
  const QString title = QStringLiteral("Realtime Sindo (Surface)");
  for (int i = 0; i < title.size(); ++i)
    if (title[i] != QLatin1Char(' ')) glyph(uint32_t(SimHash(title[i].unicode()) & 0x77777), 6 + 8 * i, 8);
  const QString time = imageTime.IsZero() ? QString() : imageTime.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
  for (int i = 0; i < time.size(); ++i) glyph(GlyphRows(time[i]), 6 + 8 * i, 24);
}

}  // namespace

uint32_t SimSiteColor(int level) {
  level = std::clamp(level, 0, 99);
  const uint32_t a = RampKnots[level / 10], b = RampKnots[level / 10 + 1];
  const int step = level % 10;
  uint32_t color = 0;
  for (int shift : {16, 8, 0}) {
    const int from = int(a >> shift & 0xFF), to = int(b >> shift & 0xFF);
    color |= uint32_t(from + (to - from) * step / 10) << shift;  // truncated toward the lower knot
  }
  return color;
}

TSimGifRenderer::TSimGifRenderer(const std::vector<TSimStation>& stations) {
  const int n = int(stations.size());
  FCentres.reserve(size_t(n));
  for (const TSimStation& s : stations) FCentres.push_back(s.Centre);
  // Which dots cover each pixel.
  std::vector<std::vector<int>> cover(size_t(SimImageWidth) * SimImageHeight);
  auto at = [](QPoint p) { return size_t(p.y()) * SimImageWidth + size_t(p.x()); };
  auto inside = [](QPoint p) { return p.x() >= 0 && p.y() >= 0 && p.x() < SimImageWidth && p.y() < SimImageHeight; };
  for (int i = 0; i < n; ++i)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (const QPoint p = FCentres[size_t(i)] + QPoint(dx, dy); inside(p)) cover[at(p)].push_back(i);
  // A dot that covers another station's read pixel goes first (table order among the free ones).
  std::vector<std::vector<int>> after(static_cast<size_t>(n));
  std::vector<int> waiting(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    if (!inside(stations[size_t(i)].ScanPoint)) continue;
    for (int j : cover[at(stations[size_t(i)].ScanPoint)])
      if (j != i) {
        after[size_t(j)].push_back(i);
        ++waiting[size_t(i)];
      }
  }
  std::priority_queue<int, std::vector<int>, std::greater<>> ready;
  for (int i = 0; i < n; ++i)
    if (waiting[size_t(i)] == 0) ready.push(i);
  std::vector<bool> placed(size_t(n), false);
  while (!ready.empty()) {
    const int i = ready.top();
    ready.pop();
    FOrder.push_back(i);
    placed[size_t(i)] = true;
    for (int k : after[size_t(i)])
      if (--waiting[size_t(k)] == 0) ready.push(k);
  }
  // Stations that wait on each other: table order; one of each pair loses its read pixel.
  for (int i = 0; i < n; ++i)
    if (!placed[size_t(i)]) FOrder.push_back(i);
  std::vector<int> owner(cover.size(), -1);
  for (int i : FOrder)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (const QPoint p = FCentres[size_t(i)] + QPoint(dx, dy); inside(p)) owner[at(p)] = i;
  for (int i = 0; i < n; ++i)
    if (inside(stations[size_t(i)].ScanPoint) && owner[at(stations[size_t(i)].ScanPoint)] != i) FShadowed.push_back(i);
}

QByteArray TSimGifRenderer::Render(const std::vector<uint8_t>& levels, TDateTime imageTime) const {
  // The palette: transparent, the levels drawn (in an order of their own for each image), black.
  std::vector<int> used;
  std::array<bool, 100> seen{};
  for (int i : FOrder)
    if (size_t(i) < levels.size() && levels[size_t(i)] <= 99 && !seen[levels[size_t(i)]]) {
      seen[levels[size_t(i)]] = true;
      used.push_back(levels[size_t(i)]);
    }
  const uint64_t salt = uint64_t(imageTime.Ms());
  std::sort(used.begin(), used.end(), [salt](int a, int b) { return SimHash(salt ^ uint64_t(a)) < SimHash(salt ^ uint64_t(b)); });
  std::array<uint32_t, 256> palette{};
  std::array<uint8_t, 100> indexOf{};
  for (size_t k = 0; k < used.size(); ++k) {
    indexOf[size_t(used[k])] = uint8_t(k + 1);
    palette[k + 1] = SimSiteColor(used[k]);
  }
  const uint8_t black = uint8_t(used.size() + 1);  // 000000 like the unused entries, but opaque

  std::vector<uint8_t> pixels(size_t(SimImageWidth) * SimImageHeight, 0);
  DrawTitle(pixels, black, imageTime);
  for (int i : FOrder) {
    if (size_t(i) >= levels.size() || levels[size_t(i)] > 99) continue;
    const QPoint c = FCentres[size_t(i)];
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = c.x() + dx, y = c.y() + dy;
        if (x >= 0 && y >= 0 && x < SimImageWidth && y < SimImageHeight)
          pixels[size_t(y) * SimImageWidth + size_t(x)] = indexOf[levels[size_t(i)]];
      }
  }
  return EncodeIndexedGif(SimImageWidth, SimImageHeight, pixels, palette, 0);
}
