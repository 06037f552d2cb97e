/*
 * Builds animated GIFs from folders of generated captures and reads them back in two ways: as
 * blocks through TGifAnalyze and as pictures through Qt. Each test makes a series in a temporary
 * folder, runs TAnimatedGif on it and then looks at the GIF and at the captures. Two rules run
 * through the tests: the last capture of a series never becomes a frame, and the captures may be
 * deleted only once the GIF is saved.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include "capture/animated_gif.h"
#include "capture/gif_analyze.h"
#include "capture/gif_writer.h"
#include "capture_test_support.h"
#include "support/log_capture.h"

namespace {

// The colours lie much further apart than the tolerance of 12 used below, so a match also tells
// which capture a frame came from.
const QRgb Colors[] = {qRgb(200, 0, 0), qRgb(0, 0, 200), qRgb(230, 230, 0), qRgb(0, 160, 0), qRgb(90, 90, 90)};

// A series folder under base: one capture per colour, named in time order.
QString MakeSeries(const QDir& base, const QList<QRgb>& colors, const QString& ext = ".png") {
  const QString folder = base.filePath("20110311144700");
  QDir().mkpath(folder);
  // The suffix grows by 100 and is padded to three digits: -000, -100, -200. Names sort in capture
  // order for up to ten captures; after that the suffix has four digits.
  for (int i = 0; i < colors.size(); ++i)
    EXPECT_TRUE(SaveFrameImage(TestFrame(colors[i]), QDir(folder).filePath(QString("20110311144700-%1").arg(i * 100, 3, 10, QChar('0')) + ext)));
  return folder;
}

TAnimatedGifSettings Settings(const QString& gifFolder, bool deleteAfter = true) {
  TAnimatedGifSettings s;
  // GIF delays count hundredths of a second, so frames last 0.2 s and the last one 2 s.
  s.Delay = 20;
  s.LastDelay = 200;
  s.Comment = QStringList{"Soriva Anime"};
  s.DeleteFolderAfter = deleteAfter;
  s.AnimatedGifFolder = gifFolder;
  return s;
}

bool Never() { return false; }

// Compares channel by channel, since the reduced palette and JPEG compression shift colours
// slightly.
bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}  // namespace

// The edge cases of a build: frames, delays, bars, where the GIF lands and what stays.
TEST(AnimatedGif, BuildTable) {
  struct Case {
    const char* name;
    int captures;
    QString ext;
    bool ownGifFolder;
    bool deleteAfter;
  };
  const Case cases[] = {
      {"one-tick warning: one frame", 2, ".png", false, true},
      {"JPEG captures", 4, ".jpg", false, true},
      {"GIF captures", 3, ".gif", false, true},
      {"GIF folder = capture folder", 3, ".png", false, true},
      {"another GIF folder", 3, ".png", true, true},
      {"keep the captures", 3, ".png", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QDir base(tmp.path());
    // Without its own folder the GIF lands beside the series folder, not inside it, so deleting
    // the series cannot take the GIF along.
    const QString gifFolder = c.ownGifFolder ? base.filePath("gifs") : base.path();
    const QString folder = MakeSeries(base, QList<QRgb>(std::begin(Colors), std::begin(Colors) + c.captures), c.ext);
    TAnimatedGif job(folder, "20110311145000-000.gif", Settings(gifFolder, c.deleteAfter));
    ASSERT_TRUE(job.MainJob(Never));
    const QString gif = QDir(gifFolder).filePath("20110311145000-000.gif");
    ASSERT_EQ(job.GifPath(), gif);
    ASSERT_TRUE(QFile::exists(gif));
    // Only plain files are listed, so a series folder that was kept or shares this folder does not
    // matter.
    EXPECT_EQ(QDir(gifFolder).entryList(QDir::Files), QStringList{"20110311145000-000.gif"});  // no temporary left
    EXPECT_EQ(QDir(folder).exists(), !c.deleteAfter);
    if (!c.deleteAfter) {
      EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), c.captures);
    }

    TGifAnalyze blocks;
    ASSERT_TRUE(blocks.LoadData(gif));
    // The last capture is left out: 2 captures give 1 frame, 4 give 3.
    const int frames = c.captures - 1;
    const auto controls = BlocksOf<TGraphicControlExtension>(blocks);
    ASSERT_EQ(controls.size(), frames);
    // Only the final frame gets the long delay; with a single frame, that one has it.
    for (int i = 0; i < frames; ++i) EXPECT_EQ(controls[i].DelayTime, i == frames - 1 ? 200 : 20);
    const auto header = BlocksOf<THeader>(blocks)[0];
    EXPECT_EQ(QByteArray(header.Version.data(), 3), "89a");
    EXPECT_EQ(header.LogicalScreenWidth, 300);
    EXPECT_EQ(header.LogicalScreenHeight, 350);
    EXPECT_EQ(QByteArray(BlocksOf<TApplicationExtension>(blocks)[0].ApplicationIdentifier.data(), 8), "NETSCAPE");
    EXPECT_EQ(BlocksOf<TApplicationExtension>(blocks)[0].Blocks[0], QByteArray::fromHex("010000"));  // loop forever
    EXPECT_EQ(JoinBlocks(BlocksOf<TCommentExtension>(blocks)[0].Blocks), "Soriva Anime");

    const QList<QImage> images = GifFrames(gif);
    ASSERT_EQ(images.size(), frames);
    for (int i = 0; i < frames; ++i) {
      const QImage& f = images[i];
      EXPECT_TRUE(Near(f.pixel(150, 200), Colors[i], 12)) << i;
      // The bar: rows 342..345, x 4..67.
      if (i == frames - 1) {
        // On the last frame the bar is filled completely, so two opposite corners must have the
        // final colour.
        EXPECT_EQ(f.pixel(4, 342) & 0xFFFFFF, TAnimatedGif::BarLastColor & 0xFFFFFF);
        EXPECT_EQ(f.pixel(67, 345) & 0xFFFFFF, TAnimatedGif::BarLastColor & 0xFFFFFF);
      } else {
        // The right end of the bar stays in the background colour on every frame but the last.
        EXPECT_EQ(f.pixel(67, 343) & 0xFFFFFF, TAnimatedGif::BarBackColor & 0xFFFFFF);
        // The filled part grows with the frame number. With 3 frames, frame 1 has 1 * 64 / 3 = 21
        // pixels, x 4 to 24, and the check reads x 24. Frame 0 has none, so it is skipped.
        const int green = i * 64 / frames;
        if (green > 0) EXPECT_EQ(f.pixel(4 + green - 1, 343) & 0xFFFFFF, TAnimatedGif::BarColor & 0xFFFFFF);
      }
      EXPECT_TRUE(Near(f.pixel(68, 343), Colors[i], 12)) << "bar ends at x 67";
      EXPECT_TRUE(Near(f.pixel(10, 346), Colors[i], 12)) << "bar ends at y 345";
    }
  }
}

TEST(AnimatedGif, OnePaletteOfAtMost216ColoursForTheSeries) {
  QTemporaryDir tmp;
  const QString folder = MakeSeries(QDir(tmp.path()), QList<QRgb>(std::begin(Colors), std::end(Colors)));
  TAnimatedGif job(folder, "a.gif", Settings(tmp.path()));
  ASSERT_TRUE(job.MainJob(Never));
  TGifAnalyze blocks;
  ASSERT_TRUE(blocks.LoadData(QDir(tmp.path()).filePath("a.gif")));
  // No frame brings its own colour table, so all of them share the global one.
  for (const TImageBlock& image : BlocksOf<TImageBlock>(blocks)) EXPECT_FALSE(image.LocalColorTableFlag());
  // Colours are collected over all frames together, because the limit holds for the whole series
  // and not for each frame.
  QSet<QRgb> used;
  for (const QImage& f : GifFrames(QDir(tmp.path()).filePath("a.gif")))
    for (int y = 0; y < f.height(); ++y)
      for (int x = 0; x < f.width(); ++x) used.insert(f.pixel(x, y));
  EXPECT_LE(used.size(), 216);
  EXPECT_GE(used.size(), 100) << "the colour scale strip keeps its steps";
}

// Frames follow the order of capture even when a clock step made the names run backwards.
TEST(AnimatedGif, FramesFollowTheCaptureOrder) {
  QTemporaryDir tmp;
  const QString folder = MakeSeries(QDir(tmp.path()), {Colors[0], Colors[1], Colors[2], Colors[3]});
  // Taken in the order 200, 000, 300, 100 (the last one after the warning).
  const QStringList order{"20110311144700-200.png", "20110311144700-000.png", "20110311144700-300.png",
                          "20110311144700-100.png"};
  // The explicit order replaces the order of the names. Its last entry is the one left out of the
  // GIF, although FrameFiles still lists it.
  TAnimatedGif job(folder, "a.gif", Settings(tmp.path()), order);
  EXPECT_EQ(job.FrameFiles(), order);
  ASSERT_TRUE(job.MainJob(Never));
  const QList<QImage> frames = GifFrames(QDir(tmp.path()).filePath("a.gif"));
  ASSERT_EQ(frames.size(), 3);
  EXPECT_TRUE(Near(frames[0].pixel(150, 200), Colors[2], 12));
  EXPECT_TRUE(Near(frames[1].pixel(150, 200), Colors[0], 12));
  EXPECT_TRUE(Near(frames[2].pixel(150, 200), Colors[3], 12));
}

// The series folder goes only after the GIF is in place: a build that stops, cannot save or has
// no frame keeps the captures and leaves no GIF.
TEST(AnimatedGif, CapturesStayWhenNoGifWasMade) {
  struct Case {
    const char* name;
    int stopAfterChecks;  // stopping() turns true after this many calls (-1: never)
    bool unwritableGifFolder;
    bool unreadableFrames;
  };
  const Case cases[] = {
      {"stopped during the first pass", 2, false, false},
      {"stopped during the second pass", 4, false, false},
      {"stopped before the save", 6, false, false},
      {"the GIF cannot be saved", -1, true, false},
      {"no frame can be read", -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    QTemporaryDir tmp;
    const QDir base(tmp.path());
    const QString folder = MakeSeries(base, {Colors[0], Colors[1], Colors[2], Colors[3]});
    // The files keep their names but lose their picture data, so the job finds four captures and
    // can decode none.
    if (c.unreadableFrames)
      for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not an image");
      }
    QString gifFolder = base.filePath("gifs");
    if (c.unwritableGifFolder) {
      QFile blocker(base.filePath("file"));
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
      gifFolder = base.filePath("file/gifs");  // a folder below a plain file cannot exist
    }
    int checks = 0;
    TAnimatedGif job(folder, "a.gif", Settings(gifFolder));
    // With a limit of 2 the first two calls return false and the third asks to stop. At -1 the
    // left side is false, so the counter never moves and the build runs on.
    EXPECT_FALSE(job.MainJob([&] { return c.stopAfterChecks >= 0 && ++checks > c.stopAfterChecks; }));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
    EXPECT_FALSE(QFile::exists(job.GifPath()));
    // Depending on where the build ended, the GIF folder was never made or is empty; a leftover
    // temporary file would fail here.
    EXPECT_TRUE(!QDir(gifFolder).exists() || QDir(gifFolder).entryList(QDir::Files).isEmpty());
  }
}

TEST(AnimatedGif, AnUnreadableFrameIsSkippedAndLogged) {
  TLogCapture log;
  QTemporaryDir tmp;
  const QString folder = MakeSeries(QDir(tmp.path()), {Colors[0], Colors[1], Colors[2], Colors[3]});
  // This is the second of four captures. Frames would come from 000, 100 and 200; without 100 two
  // remain, and the second one shows Colors[2].
  QFile broken(QDir(folder).filePath("20110311144700-100.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("broken");
  broken.close();
  TAnimatedGif job(folder, "a.gif", Settings(tmp.path()));
  ASSERT_TRUE(job.MainJob(Never));
  const QList<QImage> frames = GifFrames(QDir(tmp.path()).filePath("a.gif"));
  ASSERT_EQ(frames.size(), 2);
  EXPECT_TRUE(Near(frames[1].pixel(150, 200), Colors[2], 12));
  // One entry for the broken file, although the build goes over the series in two passes.
  EXPECT_EQ(log.CountPlace("TAnimatedGif.GetBitmap"), 1);
}

TEST(AnimatedGif, NothingToBuildFromAnEmptyOrOneCaptureFolder) {
  // An empty folder offers nothing, and a single capture is also the last one, which is never used
  // as a frame.
  for (int captures : {0, 1}) {
    QTemporaryDir tmp;
    const QString folder = MakeSeries(QDir(tmp.path()), QList<QRgb>(std::begin(Colors), std::begin(Colors) + captures));
    TAnimatedGif job(folder, "a.gif", Settings(tmp.path()));
    EXPECT_FALSE(job.MainJob(Never));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_FALSE(QFile::exists(job.GifPath()));
  }
}

TEST(AnimatedGif, DestroyingARunningBuildStopsAndJoinsIt) {
  QTemporaryDir tmp;
  QList<QRgb> colors;
  // Forty captures give the build enough work that it is probably still running when the job is
  // destroyed, but the checks hold for either outcome.
  for (int i = 0; i < 40; ++i) colors << Colors[i % 5];
  const QString folder = MakeSeries(QDir(tmp.path()), colors);
  // Atomic, because the answer may be given on the build's own thread while this one is in the
  // destructor.
  std::atomic<int> calls{0};
  std::atomic<bool> saved{true};
  {
    TAnimatedGif job(folder, "a.gif", Settings(tmp.path()));
    job.Start([&](bool ok) {
      saved = ok;
      ++calls;
    });
  }
  // The thread has ended by the time the destructor returned; what it left agrees with its answer.
  EXPECT_EQ(calls.load(), 1);
  // Both outcomes are allowed, but not a mixture: success means the GIF exists and the captures
  // are gone, failure means the reverse. The single call counted above shows that saved holds a
  // real answer and not its starting value.
  EXPECT_EQ(QFile::exists(QDir(tmp.path()).filePath("a.gif")), saved.load());
  EXPECT_EQ(QDir(folder).exists(), !saved.load());
}
