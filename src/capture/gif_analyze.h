#pragma once
// TGifAnalyze: reads a GIF file into an ordered list of typed blocks and writes the list back.
// Every animated GIF the program makes passes through it once, so that the file holds only the
// blocks known here, in the order read, and ends with the trailer. Unknown extensions and stray
// bytes between blocks are dropped.
//
// The parser also sees foreign files: every read is bounds-checked, and a file whose decoding
// stopped early (a block cut short by the end of the data, or too many unknown bytes) is marked
// incomplete and never written back, so a good file is not replaced by a truncated one.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <variant>
#include <vector>

enum TBlockType { btHeader, btAppExt, btCtrlExt, btImgBlock, btCommentExt, btTextExt, btTrailer, btUnknown };

// Data sub-blocks without their length bytes; the zero-length terminator is implied.
using TSubBlocks = std::vector<QByteArray>;

struct THeader {
  std::array<char, 3> Signature{};
  std::array<char, 3> Version{};
  uint16_t LogicalScreenWidth = 0;
  uint16_t LogicalScreenHeight = 0;
  uint8_t TheBits = 0;
  uint8_t BackgroundColorIndex = 0;
  uint8_t PixelAspectRatio = 0;
  QByteArray ColorTable;

  bool GlobalColorTableFlag() const { return TheBits & 0x80; }
  int ColorResolution() const { return ((TheBits >> 4) & 7) + 1; }
  bool SortFlag() const { return TheBits & 0x08; }
  int SizeOfGlobalColorTable() const { return (TheBits & 7) + 1; }
  int SizeOfColorTable() const { return GlobalColorTableFlag() ? 3 << SizeOfGlobalColorTable() : 0; }
};

struct TGraphicControlExtension {
  int Address = 0;
  int Size = 0;
  int Index = 0;
  uint8_t ExtensionIntroducer = 0x21;
  uint8_t GraphicControlLabel = 0xF9;
  uint8_t BlockSize = 4;
  uint8_t TheBits = 0;
  uint16_t DelayTime = 0;  // 1/100 s
  uint8_t TransparentColorIndex = 0;
  uint8_t BlockTerminator = 0;

  bool UserInputFlag() const { return TheBits & 0x02; }
  bool TransparentColorFlag() const { return TheBits & 0x01; }
};

struct TImageBlock {
  int Address = 0;
  int Size = 0;
  int Index = 0;
  uint8_t ImageSeparator = 0x2C;
  uint16_t ImageLeftPosition = 0;
  uint16_t ImageTopPosition = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  uint8_t TheBits = 0;
  QByteArray LocalColorTable;
  uint8_t LZWMinimumCodeSide = 0;
  TSubBlocks Blocks;

  bool LocalColorTableFlag() const { return TheBits & 0x80; }
  bool InterlaceFlag() const { return TheBits & 0x40; }
  bool SortFlag() const { return TheBits & 0x20; }
  int SizeOfLocalColorTable() const { return (TheBits & 7) + 1; }
  int SizeOfColorTable() const { return LocalColorTableFlag() ? 3 << SizeOfLocalColorTable() : 0; }
};

struct TCommentExtension {
  int Address = 0;
  int Size = 0;
  uint8_t ExtensionIntroducer = 0x21;
  uint8_t CommentLabel = 0xFE;
  TSubBlocks Blocks;
};

struct TTextExtension {
  int Address = 0;
  int Size = 0;
  uint8_t ExtensionIntroducer = 0x21;
  uint8_t PlainTextLabel = 0x01;
  uint8_t BlockSize = 0;
  uint16_t TextGridLeftPosition = 0;
  uint16_t TextGridTopPosition = 0;
  uint16_t TextGridWidth = 0;
  uint16_t TextGridHeight = 0;
  uint8_t CharacterCellWidth = 0;
  uint8_t CharacterCellHeight = 0;
  uint8_t TextForegroundColorIndex = 0;
  uint8_t TextBackgroundColorIndex = 0;
  TSubBlocks Blocks;
};

struct TApplicationExtension {
  int Address = 0;
  int Size = 0;
  uint8_t ExtensionIntroducer = 0x21;
  uint8_t ExtensionLabel = 0xFF;
  uint8_t BlockSize = 0;
  std::array<char, 8> ApplicationIdentifier{};
  std::array<char, 3> ApplicationAuthenticationCode{};
  TSubBlocks Blocks;
};

using TBlock = std::variant<std::monostate, THeader, TGraphicControlExtension, TImageBlock, TCommentExtension,
                            TTextExtension, TApplicationExtension>;

struct TItemRec {
  TBlockType BlockType = btUnknown;
  QString Caption;
  QString Info;
  TBlock Block;  // empty for the trailer and unknown bytes
};

class TGifAnalyze {
 public:
  // Decoding stops at the ninth unknown byte between blocks.
  static constexpr int MaxUnknown = 8;
  // Larger files are not read (a GIF the program makes is far smaller).
  static constexpr qsizetype MaxFileSize = 64 * 1024 * 1024;

  // Reads the file whole and decodes it; the items are appended to the list. False when the file
  // is missing, unreadable or too large.
  bool LoadData(const QString& fileName);
  // Decodes bytes as LoadData does (tests and the fuzz target).
  void LoadBytes(const QByteArray& data);
  // Encodes the list and writes it under a temporary name renamed into place. Nothing is written
  // when the list is empty or a decoding stopped early: the file keeps its content.
  bool SaveData(const QString& fileName);
  QByteArray Encode() const;

  int BlockCount() const { return int(FBlockList.size()); }
  const std::vector<TItemRec>& Items() const { return FBlockList; }
  uint8_t Trailer() const { return FTrailer; }
  // False once a decoding stopped before the end of its data.
  bool Complete() const { return FComplete; }

 private:
  class TReader;
  void DecodeNow(const QByteArray& data);
  void Add(TBlockType type, QString caption, TBlock block = {});

  std::vector<TItemRec> FBlockList;
  int FControlExtensionCount = 0;
  int FImageBlockCount = 0;
  uint8_t FTrailer = 0;
  bool FComplete = true;
};
