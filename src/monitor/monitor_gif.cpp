#include "monitor/monitor_gif.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
class TBytes {
 public:
  explicit TBytes(const QByteArray& data)
      : FP(reinterpret_cast<const uint8_t*>(data.constData())), FEnd(FP + data.size()) {}
  bool Has(qsizetype n) const { return FEnd - FP >= n; }
  uint8_t U8() { return Has(1) ? *FP++ : (FOk = false, 0); }
  int U16() {
    const int lo = U8();
    return lo | (U8() << 8);
  }
  const uint8_t* Take(qsizetype n) {
    if (!Has(n)) {
      FOk = false;
      FP = FEnd;
      return nullptr;
    }
    const uint8_t* at = FP;
    FP += n;
    return at;
  }
  // Data sub-blocks up to their terminator, appended to out (when given).
  void SubBlocks(std::vector<uint8_t>* out) {
    for (;;) {
      const int n = U8();
      if (!FOk || n == 0) return;
      const uint8_t* block = Take(n);
      if (!block) return;
      if (out) out->insert(out->end(), block, block + n);
    }
  }
  bool Ok() const { return FOk; }

 private:
  const uint8_t* FP;
  const uint8_t* FEnd;
  bool FOk = true;
};

// LZW decoding of one frame's pixel indexes; false on a broken or short code stream. The work is
// bounded by the pixels and the data: every code writes at least one pixel or consumes input.
bool DecodeLzw(const std::vector<uint8_t>& data, int minCodeSize, uint8_t* out, size_t pixels) {
  if (minCodeSize < 2 || minCodeSize > 8) return false;
  std::array<uint16_t, 4096> prefix{};
  std::array<uint8_t, 4096> suffix{};
  std::array<uint8_t, 4096> first{};
  std::array<uint16_t, 4096> length{};
  const int clear = 1 << minCodeSize, eoi = clear + 1;
  for (int i = 0; i < clear; ++i) {
    suffix[size_t(i)] = first[size_t(i)] = uint8_t(i);
    length[size_t(i)] = 1;
  }
  int codeSize = minCodeSize + 1, next = clear + 2, prev = -1;
  uint64_t bits = 0;
  int bitCount = 0;
  size_t in = 0, pos = 0;
  while (pos < pixels) {
    while (bitCount < codeSize) {
      if (in >= data.size()) return false;
      bits |= uint64_t(data[in++]) << bitCount;
      bitCount += 8;
    }
    const int code = int(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == eoi) return false;  // the frame is not full yet
    int string;  // the code whose string is written
    uint8_t head;
    if (prev < 0) {
      if (code >= clear) return false;
      out[pos++] = uint8_t(code);
      prev = code;
      continue;
    }
    if (code < next) {
      string = code;
      head = first[size_t(code)];
    } else if (code == next && next < 4096) {
      string = prev;  // the previous string followed by its own first byte
      head = first[size_t(prev)];
    } else {
      return false;
    }
    const size_t len = length[size_t(string)];
    const size_t room = std::min(len, pixels - pos);
    // Walk the chain from the end of the string to its start.
    int k = string;
    for (size_t i = len; i-- > 0;) {
      if (i < room) out[pos + i] = suffix[size_t(k)];
      k = prefix[size_t(k)];
    }
    pos += room;
    if (code == next && pos < pixels) out[pos++] = head;
    if (next < 4096) {
      prefix[size_t(next)] = uint16_t(prev);
      suffix[size_t(next)] = head;
      first[size_t(next)] = first[size_t(prev)];
      length[size_t(next)] = uint16_t(length[size_t(prev)] + 1);
      ++next;
      if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    prev = code;
  }
  return true;
}

bool SideFits(int side) { return side > 0 && side <= MonitorGifMaxSide; }

// An index that reads as transparent for the screen around a frame smaller than it: one beyond
// the colour table, else one the frame does not use; -1 when the frame uses all 256.
int FreeIndex(qsizetype tableSize, const std::vector<uint8_t>& pixels) {
  if (tableSize < 256) return 255;
  std::bitset<256> used;
  for (const uint8_t p : pixels) used.set(p);
  for (int i = 0; i < 256; ++i)
    if (!used.test(size_t(i))) return i;
  return -1;
}
}  // namespace

bool DecodeMonitorGif(const QByteArray& data, QImage& image) {
  image = QImage();
  TBytes b(data);
  const uint8_t* sig = b.Take(6);
  if (!sig || std::memcmp(sig, "GIF8", 4) != 0) return false;
  const int screenW = b.U16(), screenH = b.U16();
  const int screenFlags = b.U8();
  b.U8();  // background colour
  b.U8();  // aspect
  // Sizes are checked before anything is allocated for them.
  if (!b.Ok() || !SideFits(screenW) || !SideFits(screenH)) return false;
  QList<QRgb> global;
  auto readTable = [&](int flags, QList<QRgb>& table) {
    const int n = 2 << (flags & 7);
    const uint8_t* rgb = b.Take(3 * n);
    if (!rgb) return false;
    table.resize(n);
    for (int i = 0; i < n; ++i) table[i] = qRgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return true;
  };
  if ((screenFlags & 0x80) && !readTable(screenFlags, global)) return false;
  int transparent = -1;
  for (;;) {
    const int block = b.U8();
    if (!b.Ok() || block == 0x3B) return false;  // no frame
    if (block == 0x21) {
      const int label = b.U8();
      // A graphic control block: flags, delay (2 bytes), transparent index. A first data block
      // of length 0 ends the extension at once.
      const int size = label == 0xF9 ? b.U8() : 0;
      if (size > 0) {
        const uint8_t* gce = b.Take(size);
        if (gce && size == 4) transparent = (gce[0] & 1) ? gce[3] : -1;
      }
      if (label != 0xF9 || size > 0) b.SubBlocks(nullptr);
      if (!b.Ok()) return false;
      continue;
    }
    if (block != 0x2C) return false;
    const int left = b.U16(), top = b.U16(), w = b.U16(), h = b.U16();
    const int flags = b.U8();
    if (!b.Ok() || w <= 0 || h <= 0 || left + w > screenW || top + h > screenH) return false;
    QList<QRgb> local;
    if ((flags & 0x80) && !readTable(flags, local)) return false;
    const QList<QRgb>& table = (flags & 0x80) ? local : global;
    const int minCodeSize = b.U8();
    std::vector<uint8_t> lzw;
    lzw.reserve(size_t(data.size()));
    b.SubBlocks(&lzw);
    if (!b.Ok() || table.isEmpty()) return false;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h), 0);
    if (!DecodeLzw(lzw, minCodeSize, pixels.data(), pixels.size())) return false;

    const bool coversScreen = w == screenW && h == screenH;
    const int empty = transparent >= 0 || coversScreen ? transparent : FreeIndex(table.size(), pixels);
    if (!coversScreen && empty < 0) return false;
    QList<QRgb> colors(256, 0u);
    for (int i = 0; i < table.size() && i < 256; ++i) colors[i] = table[i];
    if (empty >= 0) colors[empty] = 0u;
    image = QImage(screenW, screenH, QImage::Format_Indexed8);
    image.setColorTable(colors);
    if (!coversScreen) image.fill(uint(empty));
    const bool interlaced = flags & 0x40;
    int row = 0, pass = 0;
    static constexpr int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
    for (int i = 0; i < h; ++i) {
      int y = i;
      if (interlaced) {
        while (pass < 4 && row >= h) row = passStart[++pass < 4 ? pass : 3];
        y = row;
        row += passStep[pass < 4 ? pass : 3];
      }
      std::memcpy(image.scanLine(top + y) + left, pixels.data() + size_t(i) * size_t(w), size_t(w));
    }
    return true;
  }
}
