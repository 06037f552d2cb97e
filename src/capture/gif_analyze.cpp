/*
 * Turns the bytes of a GIF into typed items through a bounds-checked cursor, and turns the items
 * back into bytes. Decoding appends an item once its block has been read in full, so a block cut
 * off by the end of the data leaves no item behind: the cursor throws, and the decoder catches it,
 * logs and clears FComplete. Encoding walks the list in order and has to mirror the decoder's
 * field order. Saving refuses the list once FComplete is false, and a later decoding does not set
 * it back to true.
 */
#include "capture/gif_analyze.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

#include "common/log.h"

namespace {

// Thrown by the reader when a block runs past the end of the data.
struct TCutShort {};

}  // namespace

// Bounds-checked reads over the file's bytes.
class TGifAnalyze::TReader {
 public:
  explicit TReader(const QByteArray& data) : FData(data) {}
  qsizetype Pos() const { return FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  uint8_t Byte() {
    Need(1);
    return uint8_t(FData[FPos++]);
  }
  // Words are stored low byte first: 0x40 0x01 gives 0x40 | 0x0100 = 320. The low byte is read in
  // its own statement because C++ does not fix the order in which the operands of | are evaluated.
  uint16_t Word() {
    const uint8_t lo = Byte();
    return uint16_t(lo | (Byte() << 8));
  }
  QByteArray Bytes(qsizetype n) {
    Need(n);
    const QByteArray out = FData.mid(FPos, n);
    FPos += n;
    return out;
  }
  template <size_t N>
  void Fixed(std::array<char, N>& out) {
    Need(qsizetype(N));
    std::memcpy(out.data(), FData.constData() + FPos, N);
    FPos += qsizetype(N);
  }
  // Length-prefixed sub-blocks up to and including the zero-length terminator.
  TSubBlocks SubBlocks() {
    TSubBlocks out;
    // The length is one byte, so a sub-block holds 1 to 255 bytes. A missing terminator ends in
    // TCutShort, since Byte() throws at the end of the data.
    for (int length = Byte(); length != 0; length = Byte()) out.push_back(Bytes(length));
    return out;
  }

 private:
  // FPos never exceeds FData.size(), so the subtraction gives the bytes left and cannot overflow,
  // whereas FPos + n could for a huge n. Reads call this before they move FPos.
  void Need(qsizetype n) const {
    if (n > FData.size() - FPos) throw TCutShort{};
  }
  const QByteArray& FData;
  qsizetype FPos = 0;
};

bool TGifAnalyze::LoadData(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > MaxFileSize) {
    WriteLog(ltError, QStringLiteral("TGifAnalyze.LoadData"), fileName + QStringLiteral(": too large"));
    return false;
  }
  // True means that the file was read, not that it was a whole GIF: a decoding that stops early
  // still gives true here, and Complete() tells the difference.
  LoadBytes(file.readAll());
  return true;
}

void TGifAnalyze::LoadBytes(const QByteArray& data) {
  // Empty data adds no items and leaves FComplete alone; in DecodeNow it would count as cut short.
  if (!data.isEmpty()) DecodeNow(data);
}

void TGifAnalyze::Add(TBlockType type, QString caption, TBlock block) {
  FBlockList.push_back(TItemRec{type, std::move(caption), QString(), std::move(block)});
}

// Reads the header, then picks a branch by the first byte of each block until the trailer, the end
// of the data or an error. The two counters restart, so Index counts from zero in each decoding,
// while FBlockList keeps what earlier decodings added.
void TGifAnalyze::DecodeNow(const QByteArray& data) {
  FControlExtensionCount = 0;
  FImageBlockCount = 0;
  TReader in(data);
  // Holds the step last entered, which is how the catch block can name the place where the data
  // ran out.
  const char* place = "TGifAnalyze.DecodeHeader";
  try {
    THeader header;
    in.Fixed(header.Signature);
    in.Fixed(header.Version);
    if (std::memcmp(header.Signature.data(), "GIF", 3) != 0) {
      WriteLog(ltError, QString::fromLatin1(place), QStringLiteral("not a GIF file"));
      FComplete = false;
      return;
    }
    header.LogicalScreenWidth = in.Word();
    header.LogicalScreenHeight = in.Word();
    header.TheBits = in.Byte();
    header.BackgroundColorIndex = in.Byte();
    header.PixelAspectRatio = in.Byte();
    // The table's length comes from TheBits, so that byte must be read first: 0x91 has the top bit
    // set and low bits 1, giving 3 << 2 = 12 bytes, four colours. With the top bit clear the
    // length is 0.
    header.ColorTable = in.Bytes(header.SizeOfColorTable());
    Add(btHeader, QStringLiteral("Header"), std::move(header));

    int unknown = 0;
    // Without a trailer the list ends when the data does.
    while (!in.AtEnd()) {
      const uint8_t next = in.Byte();
      // Offset of the byte just read. It fits an int for files from LoadData, whose limit is 64
      // MiB.
      const int address = int(in.Pos() - 1);
      if (next == 0x3B) {
        FTrailer = 0x3B;
        Add(btTrailer, QStringLiteral("Trailer"));
        return;
      }
      if (next == 0x2C) {
        place = "TGifAnalyze.DecodeImageBlock";
        TImageBlock b;
        b.Address = address;
        b.Index = FImageBlockCount;
        b.ImageLeftPosition = in.Word();
        b.ImageTopPosition = in.Word();
        b.ImageWidth = in.Word();
        b.ImageHeight = in.Word();
        b.TheBits = in.Byte();
        b.LocalColorTable = in.Bytes(b.SizeOfColorTable());
        b.LZWMinimumCodeSide = in.Byte();
        b.Blocks = in.SubBlocks();
        // Counts the bytes after the separator. The extensions use other bases: the graphic
        // control block leaves out introducer and label, and the other three count from the
        // introducer on.
        b.Size = int(in.Pos()) - address - 1;
        ++FImageBlockCount;
        // Moving b leaves its int Index readable, so the caption is right whichever argument is
        // evaluated first.
        Add(btImgBlock, QStringLiteral("ImageBlock(%1)").arg(b.Index), std::move(b));
      } else if (next == 0x21) {
        const uint8_t label = in.Byte();
        if (label == 0xF9) {
          place = "TGifAnalyze.DecodeGraphicControlExtension";
          TGraphicControlExtension b;
          b.Address = address;
          b.Index = FControlExtensionCount;
          // Kept for Encode but not used as a length: four bytes of fields and the terminator are
          // read regardless. A block at offset 13 ends with Pos() at 21, so Size is 21 - 13 - 2 =
          // 6.
          b.BlockSize = in.Byte();
          b.TheBits = in.Byte();
          b.DelayTime = in.Word();
          b.TransparentColorIndex = in.Byte();
          b.BlockTerminator = in.Byte();
          b.Size = int(in.Pos()) - address - 2;
          ++FControlExtensionCount;
          Add(btCtrlExt, QStringLiteral("GraphicControlExtension(%1)").arg(b.Index), std::move(b));
        } else if (label == 0xFE) {
          place = "TGifAnalyze.DecodeCommentExtension";
          TCommentExtension b;
          b.Address = address;
          b.Blocks = in.SubBlocks();
          b.Size = int(in.Pos()) - address;
          Add(btCommentExt, QStringLiteral("CommentExtension"), std::move(b));
        } else if (label == 0x01) {
          place = "TGifAnalyze.DecodePlainTextExtension";
          TTextExtension b;
          b.Address = address;
          b.BlockSize = in.Byte();
          b.TextGridLeftPosition = in.Word();
          b.TextGridTopPosition = in.Word();
          b.TextGridWidth = in.Word();
          b.TextGridHeight = in.Word();
          b.CharacterCellWidth = in.Byte();
          b.CharacterCellHeight = in.Byte();
          b.TextForegroundColorIndex = in.Byte();
          b.TextBackgroundColorIndex = in.Byte();
          b.Blocks = in.SubBlocks();
          b.Size = int(in.Pos()) - address;
          Add(btTextExt, QStringLiteral("TextExtension"), std::move(b));
        } else if (label == 0xFF) {
          place = "TGifAnalyze.DecodeApplicationExtension";
          TApplicationExtension b;
          b.Address = address;
          b.BlockSize = in.Byte();
          in.Fixed(b.ApplicationIdentifier);
          in.Fixed(b.ApplicationAuthenticationCode);
          b.Blocks = in.SubBlocks();
          b.Size = int(in.Pos()) - address;
          Add(btAppExt, QStringLiteral("AppExtension"), std::move(b));
        }
        // Any other label: not kept; the bytes after it are examined one at a time.
      } else {
        place = "TGifAnalyze.DecodeUnknownExtension";
        Add(btUnknown, QStringLiteral("Unknown Extension"));
        if (++unknown > MaxUnknown) {
          WriteLog(ltError, QString::fromLatin1(place),
                   QStringLiteral("Too many unknown extensions ! (offset %1)").arg(address));
          FComplete = false;
          return;
        }
      }
    }
  } catch (const TCutShort&) {
    // Items finished before the cut stay in the list. The offset logged is the length of the data,
    // not the start of the broken block.
    WriteLog(ltError, QString::fromLatin1(place), QStringLiteral("cut short at offset %1").arg(data.size()));
    FComplete = false;
  }
}

namespace {

void PutWord(QByteArray& out, uint16_t w) {
  out.append(char(w & 0xFF));
  out.append(char(w >> 8));
}

void PutSubBlocks(QByteArray& out, const TSubBlocks& blocks) {
  for (const QByteArray& b : blocks) {
    // The size has to be 1 to 255: it must fit the length byte, and a zero would read as the
    // terminator. TReader::SubBlocks makes no other sizes.
    out.append(char(b.size()));
    out.append(b);
  }
  out.append('\0');
}

template <size_t N>
void PutFixed(QByteArray& out, const std::array<char, N>& a) {
  out.append(a.data(), qsizetype(N));
}

}  // namespace

// Picks the branch by the type held in the variant. A field added here must be added to DecodeNow
// at the same position, and the other way round. Unknown bytes hold std::monostate and match no
// branch, so they are left out.
QByteArray TGifAnalyze::Encode() const {
  QByteArray out;
  for (const TItemRec& item : FBlockList) {
    if (const auto* h = std::get_if<THeader>(&item.Block)) {
      PutFixed(out, h->Signature);
      PutFixed(out, h->Version);
      PutWord(out, h->LogicalScreenWidth);
      PutWord(out, h->LogicalScreenHeight);
      out.append(char(h->TheBits));
      out.append(char(h->BackgroundColorIndex));
      out.append(char(h->PixelAspectRatio));
      out.append(h->ColorTable);
    } else if (const auto* c = std::get_if<TGraphicControlExtension>(&item.Block)) {
      out.append(char(c->ExtensionIntroducer));
      out.append(char(c->GraphicControlLabel));
      out.append(char(c->BlockSize));
      out.append(char(c->TheBits));
      PutWord(out, c->DelayTime);
      out.append(char(c->TransparentColorIndex));
      out.append(char(c->BlockTerminator));
    } else if (const auto* i = std::get_if<TImageBlock>(&item.Block)) {
      out.append(char(i->ImageSeparator));
      PutWord(out, i->ImageLeftPosition);
      PutWord(out, i->ImageTopPosition);
      PutWord(out, i->ImageWidth);
      PutWord(out, i->ImageHeight);
      out.append(char(i->TheBits));
      out.append(i->LocalColorTable);
      out.append(char(i->LZWMinimumCodeSide));
      PutSubBlocks(out, i->Blocks);
    } else if (const auto* m = std::get_if<TCommentExtension>(&item.Block)) {
      out.append(char(m->ExtensionIntroducer));
      out.append(char(m->CommentLabel));
      PutSubBlocks(out, m->Blocks);
    } else if (const auto* t = std::get_if<TTextExtension>(&item.Block)) {
      out.append(char(t->ExtensionIntroducer));
      out.append(char(t->PlainTextLabel));
      out.append(char(t->BlockSize));
      PutWord(out, t->TextGridLeftPosition);
      PutWord(out, t->TextGridTopPosition);
      PutWord(out, t->TextGridWidth);
      PutWord(out, t->TextGridHeight);
      out.append(char(t->CharacterCellWidth));
      out.append(char(t->CharacterCellHeight));
      out.append(char(t->TextForegroundColorIndex));
      out.append(char(t->TextBackgroundColorIndex));
      PutSubBlocks(out, t->Blocks);
    } else if (const auto* a = std::get_if<TApplicationExtension>(&item.Block)) {
      out.append(char(a->ExtensionIntroducer));
      out.append(char(a->ExtensionLabel));
      out.append(char(a->BlockSize));
      PutFixed(out, a->ApplicationIdentifier);
      PutFixed(out, a->ApplicationAuthenticationCode);
      PutSubBlocks(out, a->Blocks);
    } else if (item.BlockType == btTrailer) {
      // The trailer holds std::monostate as well, so BlockType is what tells it from an unknown
      // byte.
      out.append(char(FTrailer));
    }
  }
  return out;
}

bool TGifAnalyze::SaveData(const QString& fileName) {
  if (FBlockList.empty()) return false;
  if (!FComplete) {
    WriteLog(ltError, QStringLiteral("TGifAnalyze.SaveData"), fileName + QStringLiteral(": decoding stopped early, not written"));
    return false;
  }
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(Encode()) < 0 || !file.commit()) {
    WriteLog(ltError, QStringLiteral("TGifAnalyze.EncodeNow"), fileName + QStringLiteral(": ") + file.errorString());
    return false;
  }
  return true;
}
