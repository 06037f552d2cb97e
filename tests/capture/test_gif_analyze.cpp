#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "capture/gif_analyze.h"
#include "capture/gif_writer.h"
#include "capture_test_support.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

namespace {

// A 1 x 1 GIF89a: header with a two-colour table, one image, trailer.
const QByteArray Header = QByteArray::fromHex("47494638396101000100800000" "000000ffffff");
const QByteArray Image = QByteArray::fromHex("2c0000000001000100000202440100");
const QByteArray Trailer = QByteArray::fromHex("3b");

// An animated GIF as the program makes it: loop, comment, two frames with their delays.
QByteArray OwnGif() {
  const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 128, 128)};
  TGifEncoder gif(QSize(4, 3), palette);
  gif.AddLoop();
  gif.AddComment("Soriva Anime");
  gif.AddFrame(QByteArray(12, 1), 20);
  gif.AddFrame(QByteArray(12, 2), 200);
  return gif.Finish();
}

// The captions joined, so that a failure prints readably.
std::string Captions(const TGifAnalyze& gif) {
  QStringList out;
  for (const TItemRec& item : gif.Items()) out << item.Caption;
  return out.join(',').toStdString();
}

std::string Join(const QStringList& captions) { return captions.join(',').toStdString(); }

}  // namespace

TEST(GifAnalyze, OwnAnimatedGifIsWrittenBackByteForByte) {
  const QByteArray bytes = OwnGif();
  ASSERT_FALSE(bytes.isEmpty());
  TGifAnalyze gif;
  gif.LoadBytes(bytes);
  EXPECT_TRUE(gif.Complete());
  EXPECT_EQ(gif.Trailer(), 0x3B);
  EXPECT_EQ(Captions(gif), Join({"Header", "AppExtension", "CommentExtension", "GraphicControlExtension(0)", "ImageBlock(0)",
                                 "GraphicControlExtension(1)", "ImageBlock(1)", "Trailer"}));
  const auto controls = BlocksOf<TGraphicControlExtension>(gif);
  ASSERT_EQ(controls.size(), 2);
  EXPECT_EQ(controls[0].DelayTime, 20);
  EXPECT_EQ(controls[1].DelayTime, 200);
  const auto app = BlocksOf<TApplicationExtension>(gif);
  ASSERT_EQ(app.size(), 1);
  EXPECT_EQ(QByteArray(app[0].ApplicationIdentifier.data(), 8), "NETSCAPE");
  EXPECT_EQ(JoinBlocks(BlocksOf<TCommentExtension>(gif)[0].Blocks), "Soriva Anime");
  EXPECT_EQ(gif.Encode(), bytes);
}

// Real files: the fixtures and, when present, the monitor samples of the public data sets.
TEST(GifAnalyze, RealGifsAreWrittenBackByteForByte) {
  QStringList files;
  for (const QString& name : QDir(FixturePath({})).entryList({"*.gif"})) files << FixturePath(name);
  if (!DataDir().isEmpty()) {
    const QDir samples(DataDir() + QStringLiteral("/monitor-samples"));
    for (const QString& name : samples.entryList({"*.gif"})) files << samples.filePath(name);
  }
  ASSERT_GE(files.size(), 3);
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    TGifAnalyze gif;
    ASSERT_TRUE(gif.LoadData(path));
    EXPECT_TRUE(gif.Complete());
    EXPECT_EQ(gif.Trailer(), 0x3B);
    EXPECT_EQ(gif.Encode(), ReadBytes(path));
  }
}

// Odd input: what is kept, and whether the file may be written back.
TEST(GifAnalyze, OddInputTable) {
  struct Case {
    const char* name;
    QByteArray data;
    QStringList captions;
    QByteArray written;  // Encode(); empty: SaveData refuses
  };
  const QByteArray unknownExt = QByteArray::fromHex("21aa03");  // label 0xAA, then bytes 03 ..
  const QByteArray nine(9, char(0x07));
  const Case cases[] = {
      {"well formed", Header + Image + Trailer, {"Header", "ImageBlock(0)", "Trailer"}, Header + Image + Trailer},
      // The unknown extension is dropped; the byte after its label (03) is examined alone.
      {"unknown label", Header + unknownExt + Image + Trailer,
       {"Header", "Unknown Extension", "ImageBlock(0)", "Trailer"}, Header + Image + Trailer},
      {"no trailer", Header + Image, {"Header", "ImageBlock(0)"}, Header + Image},
      {"stray bytes", Header + QByteArray::fromHex("0000") + Image + Trailer,
       {"Header", "Unknown Extension", "Unknown Extension", "ImageBlock(0)", "Trailer"}, Header + Image + Trailer},
      // The ninth unknown byte stops the decoding: the list is cut, so nothing is written.
      {"nine unknown bytes", Header + nine + Image + Trailer,
       QStringList{"Header"} + QStringList(9, "Unknown Extension"), {}},
      {"eight unknown bytes", Header + nine.left(8) + Image + Trailer,
       QStringList{"Header"} + QStringList(8, "Unknown Extension") + QStringList{"ImageBlock(0)", "Trailer"},
       Header + Image + Trailer},
      {"cut inside the image", Header + Image.left(12), {"Header"}, {}},
      {"cut inside the header", Header.left(9), {}, {}},
      {"not a GIF", QByteArray("PNG89a") + Header.mid(6) + Trailer, {}, {}},
      {"image with a local table larger than the data", Header + QByteArray::fromHex("2c0000000001000100870002"), {"Header"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    QTemporaryDir dir;
    const QString path = dir.filePath("a.gif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.data);
    f.close();
    TGifAnalyze gif;
    ASSERT_TRUE(gif.LoadData(path));
    EXPECT_EQ(Captions(gif), Join(c.captions));
    EXPECT_EQ(gif.Complete(), !c.written.isEmpty());
    EXPECT_EQ(gif.SaveData(path), !c.written.isEmpty());
    EXPECT_EQ(ReadBytes(path), c.written.isEmpty() ? c.data : c.written);
  }
}

TEST(GifAnalyze, TooManyUnknownExtensionsIsLoggedNotShown) {
  TLogCapture log;
  TGifAnalyze gif;
  gif.LoadBytes(Header + QByteArray(9, char(0x07)) + Trailer);
  const QStringList errors = log.Errors();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("TGifAnalyze.DecodeUnknownExtension:Too many unknown extensions !"));
}

// A file cut at any point never crashes the parser, and a cut that ends inside a block is never
// written back over the file.
TEST(GifAnalyze, EveryTruncationOfAGoodFileIsKeptFromTheDisk) {
  const QByteArray bytes = OwnGif();
  QTemporaryDir dir;
  const QString path = dir.filePath("cut.gif");
  for (qsizetype n = 0; n < bytes.size(); ++n) {
    TLogCapture log;
    const QByteArray cut = bytes.left(n);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cut);
    f.close();
    TGifAnalyze gif;
    gif.LoadData(path);
    if (!gif.SaveData(path)) {
      EXPECT_EQ(ReadBytes(path), cut) << n;
    } else {
      // Only a file cut between whole blocks is written: exactly as it was.
      EXPECT_TRUE(gif.Complete()) << n;
      EXPECT_EQ(ReadBytes(path), cut) << n;
    }
  }
}

TEST(GifAnalyze, LoadingTwiceAppendsTheSecondFile) {
  TGifAnalyze gif;
  gif.LoadBytes(Header + Image + Trailer);
  gif.LoadBytes(Header + Image + Image);
  EXPECT_EQ(Captions(gif), Join({"Header", "ImageBlock(0)", "Trailer", "Header", "ImageBlock(0)", "ImageBlock(1)"}));
}

TEST(GifAnalyze, MissingFileOrEmptyListWritesNothing) {
  QTemporaryDir dir;
  TGifAnalyze gif;
  EXPECT_FALSE(gif.LoadData(dir.filePath("none.gif")));
  EXPECT_FALSE(gif.LoadData(QString()));
  EXPECT_FALSE(gif.SaveData(dir.filePath("out.gif")));
  EXPECT_FALSE(QFile::exists(dir.filePath("out.gif")));
}
