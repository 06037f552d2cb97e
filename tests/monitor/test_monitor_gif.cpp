/*
 * Checks the monitor GIF decoder against real files and against GIFs put together byte by byte. On
 * the fixtures it must agree with Qt's own reader. For the rest, TGif holds a small valid picture
 * by field, With changes some fields, and Bytes writes it out, packing the pixels with Literals,
 * Pack and Blocks. One table lists damaged or oversized input that must be refused with a null
 * image, the other lists input just inside the limits with the pixels expected from it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <algorithm>
#include <functional>
#include <vector>

#include "monitor/monitor_gif.h"
#include "support/test_paths.h"

namespace {
// Each index has its own red and green, so a mixed-up index shows as a wrong colour. qRgb makes it
// opaque, so no entry equals the transparent 0.
QRgb Palette(int i) { return qRgb(i, 255 - i, 7); }

// Data sub-blocks of at most 255 bytes and their terminator.
QByteArray Blocks(const QByteArray& data) {
  // 300 bytes become a length byte 255 with 255 bytes, a length byte 45 with 45 bytes, and a 0.
  // Empty data gives the 0 alone.
  QByteArray out;
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const qsizetype n = std::min<qsizetype>(255, data.size() - i);
    out.append(char(n));
    out.append(data.mid(i, n));
  }
  out.append('\0');
  return out;
}

// Codes packed low bit first; each code has its own width.
QByteArray Pack(const std::vector<std::pair<int, int>>& codes) {
  QByteArray out;
  // Holds the bits not yet written, the oldest lowest. Fewer than 8 are left after each code, so
  // the next one fits easily. The codes 4, 0, 7 of 3 bits each make 4 + (7 << 6) = 0x1C4, written
  // as C4 and then 01.
  uint32_t bits = 0;
  int count = 0;
  for (const auto& [code, width] : codes) {
    bits |= uint32_t(code) << count;
    for (count += width; count >= 8; count -= 8, bits >>= 8) out.append(char(bits & 0xFF));
  }
  // The last byte is filled up with zero bits.
  if (count > 0) out.append(char(bits & 0xFF));
  return out;
}

// LZW data of literal codes only: a clear code before the code width would grow keeps every
// code at minCodeSize + 1 bits. The end code follows when asked.
QByteArray Literals(int minCodeSize, const std::vector<uint8_t>& pixels, bool endCode = true) {
  const int clear = 1 << minCodeSize, width = minCodeSize + 1;
  std::vector<std::pair<int, int>> codes;
  // Starts at the limit so that a clear code comes before the first pixel. For code size 2 the
  // first free table entry is 6. The first literal adds none, the second adds 6, and a third would
  // add 7 and widen the following code to 4 bits, so at most clear - 2 = 2 literals may stand
  // between clear codes.
  int inBlock = clear - 2;
  for (const uint8_t p : pixels) {
    if (inBlock == clear - 2) {
      codes.push_back({clear, width});
      inBlock = 0;
    }
    codes.push_back({p, width});
    ++inBlock;
  }
  if (endCode) codes.push_back({clear + 1, width});
  return Pack(codes);
}

// GIF numbers are 16 bits, low byte first; 65535 is the largest that fits.
QByteArray U16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }

QByteArray ControlBlock(bool transparent, int index) {
  // The flag byte has only the transparency bit, the two zero bytes are the frame delay, and the
  // last 0 ends the block. The explicit length is needed in the raw literals of this file that
  // contain a zero byte.
  return QByteArray("\x21\xF9\x04", 3) + char(transparent ? 1 : 0) + QByteArray(2, '\0') + char(index) + '\0';
}

// A one-frame GIF, made up by field.
struct TGif {
  int ScreenW = 4, ScreenH = 2;
  int Colors = 4;  // global colour table entries (a power of two), 0 for none
  QByteArray Extensions;
  // By default the frame covers the screen exactly, so moving it by one pixel already takes it
  // over the edge.
  int Left = 0, Top = 0, W = 4, H = 2;
  bool Interlaced = false;
  int CodeSize = 2;
  std::vector<uint8_t> Pixels{0, 1, 2, 3, 3, 2, 1, 0};  // as sent
  QByteArray Lzw;  // the frame data when set, else Pixels as literals

  QByteArray Bytes() const {
    QByteArray g("GIF89a");
    // The header stores the table size as a power of two: 2 << bits entries. 4 colours give 1 and
    // the flag byte 0x81, 256 give 7 and 0x87.
    int bits = 0;
    while (Colors > (2 << bits)) ++bits;
    g += U16(ScreenW) + U16(ScreenH) + char(Colors ? 0x80 | bits : 0) + '\0' + '\0';
    for (int i = 0; i < Colors; ++i)
      g += char(qRed(Palette(i))) + QByteArray(1, char(qGreen(Palette(i)))) + char(qBlue(Palette(i)));
    g += Extensions;
    g += ',' + U16(Left) + U16(Top) + U16(W) + U16(H) + char(Interlaced ? 0x40 : 0);
    // Written as it stands, even when it is not allowed. The pixels are packed with a size held
    // within 2 to 8, so a case with size 1, 9 or 255 is wrong in this byte and the shift in
    // Literals stays in range.
    g += char(CodeSize);
    g += Blocks(Lzw.isEmpty() ? Literals(std::clamp(CodeSize, 2, 8), Pixels) : Lzw);
    return g + ';';
  }
};

TGif With(const std::function<void(TGif&)>& change) {
  TGif gif;
  change(gif);
  return gif;
}

std::vector<uint8_t> EveryIndex() {
  std::vector<uint8_t> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[size_t(i)] = uint8_t(i);
  return pixels;
}
}  // namespace

TEST(DecodeMonitorGif, GivesThePixelsOfTheGeneralReader) {
  // A real monitor image, an interlaced picture and a frame placed inside a larger screen.
  for (const char* name : {"monitor_20220322155007.jma_s.gif", "gif_interlaced.gif", "gif_offset_frame.gif"}) {
    SCOPED_TRACE(name);
    QFile file(FixturePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    QImage fast;
    ASSERT_TRUE(DecodeMonitorGif(data, fast));
    const QImage general = QImage::fromData(data, "GIF").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(fast.size(), general.size());
    // Outside its frame the screen holds no picture: read as transparent (no reading).
    const QRect frame = QByteArray(name) == "gif_offset_frame.gif" ? QRect(5, 7, 20, 10) : general.rect();
    int differences = 0;
    for (int y = 0; y < general.height(); ++y)
      for (int x = 0; x < general.width(); ++x) {
        // pixel() looks up the colour table, so an indexed picture can be compared with an ARGB
        // one by colour.
        const QRgb a = fast.pixel(x, y), b = general.pixel(x, y);
        if (!frame.contains(x, y)) {
          differences += qAlpha(a) != 0;
          continue;
        }
        // Transparent pixels may differ in their colour bytes; both count as no reading.
        if (qAlpha(b) == 0 ? qAlpha(a) != 0 : a != b) ++differences;
      }
    EXPECT_EQ(differences, 0);
  }
}

TEST(DecodeMonitorGif, RejectsWhatIsNoGif) {
  QImage image;
  EXPECT_FALSE(DecodeMonitorGif(QByteArray(3000, 'x'), image));
  EXPECT_TRUE(image.isNull());
  QFile file(FixturePath("monitor_20220322155007.jma_s.gif"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(DecodeMonitorGif(file.readAll().left(700), image)) << "a cut-off image";
}

TEST(DecodeMonitorGif, RejectsHostileImages) {
  // The header takes 13 bytes and the four colours 12, so the frame starts at byte 25. A cut at 15
  // falls into the colour table and one at 28 into the frame header. The last two bytes are the
  // data terminator and the trailer.
  const QByteArray whole = TGif().Bytes();
  // In the cases with hand-made codes, size 2 makes 4 the clear code, 5 the end code and 6 the
  // first table entry. After 4, 0 the next entry to be made is 6, so 7 is refused. After 4, 0, 1,
  // 2 it is 8, read with 4 bits, so 9 is one too far.
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a 65535 x 65535 screen", With([](TGif& g) { g.ScreenW = g.ScreenH = 65535; }).Bytes()},
      {"a screen one pixel wider than the limit", With([](TGif& g) { g.ScreenW = MonitorGifMaxSide + 1; }).Bytes()},
      {"a screen one pixel taller than the limit", With([](TGif& g) { g.ScreenH = MonitorGifMaxSide + 1; }).Bytes()},
      {"a screen of width 0", With([](TGif& g) { g.ScreenW = 0; }).Bytes()},
      {"a 65535 x 65535 frame on a small screen", With([](TGif& g) { g.W = g.H = 65535; }).Bytes()},
      {"a frame reaching past the right edge", With([](TGif& g) { g.Left = 1; }).Bytes()},
      {"a frame reaching past the bottom edge", With([](TGif& g) { g.Top = 1; }).Bytes()},
      {"a frame at 65535, 65535", With([](TGif& g) { g.Left = g.Top = 65535; }).Bytes()},
      {"an empty frame", With([](TGif& g) { g.W = 0; }).Bytes()},
      {"no colour table", With([](TGif& g) { g.Colors = 0; }).Bytes()},
      {"LZW code size 1", With([](TGif& g) { g.CodeSize = 1; }).Bytes()},
      {"LZW code size 9", With([](TGif& g) { g.CodeSize = 9; }).Bytes()},
      {"LZW code size 255", With([](TGif& g) { g.CodeSize = 255; }).Bytes()},
      {"the end code before the frame is full",
       With([](TGif& g) { g.Lzw = Literals(2, {0, 1, 2}); }).Bytes()},
      {"LZW data that ends before the frame is full",
       With([](TGif& g) { g.Lzw = Literals(2, {0, 1, 2}, false); }).Bytes()},
      {"a code not yet in the table", With([](TGif& g) { g.Lzw = Pack({{4, 3}, {0, 3}, {7, 3}}); }).Bytes()},
      // Found by the differential fuzzer: giflib 5.2.1 goes on after such a code with made-up pixels.
      {"a code beyond the table in the middle of the frame",
       With([](TGif& g) { g.Lzw = Pack({{4, 3}, {0, 3}, {1, 3}, {2, 3}, {9, 4}, {3, 4}, {3, 4}, {3, 4}, {5, 4}}); }).Bytes()},
      {"a first code that is no colour", With([](TGif& g) { g.Lzw = Pack({{4, 3}, {6, 3}}); }).Bytes()},
      {"cut off in the colour table", whole.left(15)},
      {"cut off in the frame header", whole.left(28)},
      {"cut off in the LZW data", whole.left(whole.size() - 4)},
      {"cut off before the data's terminator", whole.left(whole.size() - 2)},
      {"cut off inside an extension", whole.left(25) + QByteArray("\x21\xFE\x20", 3) + QByteArray(10, 'c')},
      {"no frame", QByteArray("GIF89a\x04\0\x02\0\0\0\0;", 14)},
      {"an unknown block", With([](TGif& g) { g.Extensions = "\x42"; }).Bytes()},
      {"a 256-colour frame smaller than its screen that uses every index, none transparent",
       With([](TGif& g) {
         // The one pixel beside the frame has to be transparent, but the 256 pixels use up every
         // index an 8-bit picture has, so none is left to stand for it.
         g.Colors = 256, g.CodeSize = 8, g.ScreenW = 257, g.ScreenH = 1, g.W = 256, g.H = 1;
         g.Pixels = EveryIndex();
       }).Bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new image for each case, so that a picture left by an earlier one cannot hide a failure.
    QImage image;
    EXPECT_FALSE(DecodeMonitorGif(c.bytes, image));
    EXPECT_TRUE(image.isNull());
  }
}

TEST(DecodeMonitorGif, ReadsWhatIsBoundedExactly) {
  struct Pixel {
    int x, y;
    // 0 stands for a transparent pixel and is compared whole, so its colour bytes must be 0 as
    // well.
    QRgb argb;
  };
  const struct {
    const char* name;
    TGif gif;
    std::vector<Pixel> expected;
  } cases[] = {
      {"the plain frame", TGif(), {{0, 0, Palette(0)}, {3, 0, Palette(3)}, {0, 1, Palette(3)}, {3, 1, Palette(0)}}},
      {"the largest screen, around a small frame", With([](TGif& g) {
         // The limit itself is accepted, one more is refused above. The 4 x 2 frame sits in the
         // bottom right corner, so its last pixel is also the last of the screen.
         g.ScreenW = g.ScreenH = MonitorGifMaxSide;
         g.Left = MonitorGifMaxSide - 4, g.Top = MonitorGifMaxSide - 2;
       }),
       {{MonitorGifMaxSide - 4, MonitorGifMaxSide - 2, Palette(0)},
        {MonitorGifMaxSide - 1, MonitorGifMaxSide - 1, Palette(0)},
        {0, 0, 0u},
        {MonitorGifMaxSide - 5, MonitorGifMaxSide - 1, 0u}}},
      {"a megabyte of extension blocks before the frame",
       With([](TGif& g) { g.Extensions = QByteArray("\x21\xFE", 2) + Blocks(QByteArray(1 << 20, 'c')); }),
       {{1, 0, Palette(1)}, {2, 1, Palette(1)}}},
      {"a control block whose first data block is empty",
       With([](TGif& g) { g.Extensions = QByteArray("\x21\xF9\x00", 3); }),
       {{1, 0, Palette(1)}, {3, 1, Palette(0)}}},
      {"a control block that is not 4 bytes long is ignored",
       With([](TGif& g) { g.Extensions = QByteArray("\x21\xF9\x05\x01\0\0\x01\0\0", 9); }),
       {{1, 0, Palette(1)}}},
      {"the transparent index", With([](TGif& g) { g.Extensions = ControlBlock(true, 1); }),
       {{1, 0, 0u}, {2, 1, 0u}, {2, 0, Palette(2)}}},
      {"the last control block before the frame decides",
       With([](TGif& g) { g.Extensions = ControlBlock(true, 1) + ControlBlock(false, 1); }),
       {{1, 0, Palette(1)}, {2, 1, Palette(1)}}},
      {"indexes beyond the colour table read as transparent",
       With([](TGif& g) { g.Colors = 2; }),
       {{1, 0, Palette(1)}, {2, 0, 0u}, {3, 0, 0u}}},
      {"a 256-colour frame leaves the screen around it transparent", With([](TGif& g) {
         // The counterpart of the refused 256-colour frame: the pixels use only the indexes 0 to
         // 3, which leaves others free for the screen around them.
         g.Colors = 256, g.CodeSize = 8, g.ScreenW = 6, g.ScreenH = 3, g.Left = 1, g.Top = 1;
       }),
       {{0, 0, 0u}, {5, 2, 0u}, {1, 1, Palette(0)}, {4, 2, Palette(0)}}},
      {"an interlaced frame", With([](TGif& g) {
         // One pixel per row, so the value found in a row tells when it was sent. The passes take
         // every eighth row from 0, every eighth from 4, every fourth from 2 and then the odd
         // rows.
         g.ScreenW = g.W = 1, g.ScreenH = g.H = 10, g.Interlaced = true;
         g.Pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};  // rows 0 8 4 2 6 1 3 5 7 9
       }),
       {{0, 0, Palette(0)}, {0, 8, Palette(1)}, {0, 4, Palette(2)}, {0, 2, Palette(3)}, {0, 6, Palette(0)},
        {0, 1, Palette(1)}, {0, 3, Palette(2)}, {0, 5, Palette(3)}, {0, 7, Palette(0)}, {0, 9, Palette(1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image;
    const bool read = DecodeMonitorGif(c.gif.Bytes(), image);
    EXPECT_TRUE(read);
    // Goes on with the next case, since a refused picture has no pixels to compare.
    if (!read) continue;
    // The picture has the size of the screen, even where the frame is smaller.
    EXPECT_EQ(image.size(), QSize(c.gif.ScreenW, c.gif.ScreenH));
    for (const Pixel& p : c.expected) EXPECT_EQ(image.pixel(p.x, p.y), p.argb) << p.x << "," << p.y;
  }
}
