/*
 * Drives TScreenCapture through a rig that plays the timer service, the frame source and the
 * settings, so a capture series runs without waiting for real ticks. A test raises the global
 * warning flag, starts the series, advances the fake clock and calls Tick; shots land in a
 * temporary folder and a GIF is reported through GifDone. The GIF build may outlast the last tick,
 * so tests poll with Eventually or destroy the capture object before they look at the result.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <map>
#include <mutex>

#include "capture/screen_capture.h"
#include "capture_test_support.h"
#include "common/clock.h"
#include "common/globals.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

// A capture object with a hand-driven timer service and a frame whose colour the test sets.
struct TCaptureRig {
  explicit TCaptureRig(const QString& base) {
    Settings.Folder = QDir(base).filePath("ScreenShot");
    Settings.CaptureInterval = 1000;
    Settings.MakeAnimatedGif = true;
    Settings.Gif.Comment = QStringList{"Soriva Anime"};
    Settings.Gif.AnimatedGifFolder = QDir(base).filePath("Gif");
    TScreenCaptureConfig config;
    // The callbacks read the rig's members when called, so a test can change Color or Settings
    // between ticks. They hold this, so the rig must not move.
    config.Frame = [this] { return TestFrame(Color); };
    config.Settings = [this] { return Settings; };
    config.AddTimerEvent = [this](std::unique_ptr<TTimerRec> rec) {
      Timer = std::move(rec);
      return 7;
    };
    config.DeleteTimerEvent = [this](int index) {
      EXPECT_EQ(index, 7);
      Timer.reset();
    };
    config.GifDone = [this](const QString& path, bool saved) {
      // The GIF build can report while the test is running on, hence the lock shared with
      // DoneCount.
      std::lock_guard lock(Mutex);
      Done[path] = saved;
    };
    Capture = std::make_unique<TScreenCapture>(std::move(config));
  }
  // One timer tick; true when the series ended.
  bool Tick() {
    bool done = false;
    Timer->OnNotify(done);
    // Dropped only after OnNotify has returned, so the callback is not destroyed while it runs.
    // Tick needs a Timer, so it must not follow a tick that returned true.
    if (done) Timer.reset();
    return done;
  }
  int DoneCount() {
    std::lock_guard lock(Mutex);
    return int(Done.size());
  }

  TCaptureSettings Settings;
  QRgb Color = qRgb(200, 0, 0);
  std::unique_ptr<TTimerRec> Timer;
  std::mutex Mutex;
  std::map<QString, bool> Done;
  // Declared last and so destroyed first: its callbacks use Timer, Mutex and Done while it shuts
  // down.
  std::unique_ptr<TScreenCapture> Capture;
};

// The early-warning flag for the length of a test.
struct TWarning {
  TWarning() { EventStateInclude(esEEW); }
  // Covers a test that an ASSERT leaves early, so the flag does not reach the next test.
  ~TWarning() { EventStateExclude(esEEW); }
  void End() { EventStateExclude(esEEW); }
};

}  // namespace

TEST(ScreenCapture, ShotOnceWritesTheFormatOfTheExtension) {
  struct Case {
    int captureType;
    QString ext;
    QByteArray format;
  };
  // An unknown type such as 7 falls back to PNG; its path equals that of type 0, so this shot also
  // goes over an existing file.
  const Case cases[] = {{0, ".png", "png"}, {1, ".jpg", "jpeg"}, {2, ".gif", "gif"}, {7, ".png", "png"}};
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext.toStdString());
    EXPECT_EQ(TScreenCapture::Extension(c.captureType), c.ext);
    const QString path = QDir(tmp.path()).filePath("ScreenShot20110311144600" + c.ext);
    ASSERT_TRUE(rig.Capture->ShotOnce(path));
    QImageReader reader(path);
    // Ignores the extension, so a PNG stored as .jpg would not pass.
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), c.format);
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(300, 350));
    // JPEG is lossy, so the red value may be off by up to 12.
    EXPECT_LE(std::abs(qRed(image.pixel(150, 200)) - 200), 12);
  }
}

TEST(ScreenCapture, SeriesCapturesUntilTheFirstTickAfterTheWarning) {
  TScopedFakeClock clock(TDateTime::Encode(2011, 3, 11, 14, 46, 50));
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  rig.Settings.MakeAnimatedGif = false;
  rig.Settings.CaptureType = 1;
  TWarning warning;
  ASSERT_TRUE(rig.Capture->StartShotEventInEEW());
  ASSERT_TRUE(rig.Timer);
  EXPECT_EQ(rig.Timer->TimerType, ttRepeat);
  EXPECT_EQ(rig.Timer->Interval, 1000);
  // Named after the second of the start. Starting takes no shot; the first file is from the tick
  // at 14:46:51.
  const QString folder = QDir(rig.Settings.Folder).filePath("20110311144650");
  EXPECT_EQ(rig.Capture->ScreenShotFolder(), folder);
  EXPECT_TRUE(rig.Capture->StartShotEventInEEW()) << "a second start keeps the series";
  for (int i = 0; i < 3; ++i) {
    clock->Advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(rig.Tick());
  }
  warning.End();
  clock->Advance(std::chrono::milliseconds(1000));
  // The tick that finds the warning over still takes a shot before it ends the series, so ticks at
  // :51, :52, :53 and :54 give four files.
  EXPECT_TRUE(rig.Tick());
  EXPECT_FALSE(rig.Capture->SeriesRunning());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files),
            (QStringList{"20110311144651-000.jpg", "20110311144652-000.jpg", "20110311144653-000.jpg",
                         "20110311144654-000.jpg"}));
  EXPECT_EQ(rig.DoneCount(), 0) << "no GIF without MakeAnimatedGif";
}

TEST(ScreenCapture, OneTickWarningGivesAOneFrameGifWithTheTealBar) {
  TScopedFakeClock clock(TDateTime::Encode(2011, 3, 11, 14, 46, 50));
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  TWarning warning;
  ASSERT_TRUE(rig.Capture->StartShotEventInEEW());
  clock->Advance(std::chrono::milliseconds(1000));
  EXPECT_FALSE(rig.Tick());
  warning.End();
  clock->Advance(std::chrono::milliseconds(1000));
  EXPECT_TRUE(rig.Tick());
  ASSERT_TRUE(Eventually([&] { return rig.DoneCount() == 1; }));
  // Shots were taken at :51 and :52. The GIF bears the later time, but the shot of the ending tick
  // is not among its frames, so one frame remains.
  const QString gif = QDir(rig.Settings.Gif.AnimatedGifFolder).filePath("20110311144652-000.gif");
  EXPECT_TRUE(rig.Done.at(gif));
  const QList<QImage> frames = GifFrames(gif);
  ASSERT_EQ(frames.size(), 1);
  // Row 343 of 350 lies in the bar at the lower edge; the mask drops alpha from both colours.
  EXPECT_EQ(frames[0].pixel(30, 343) & 0xFFFFFF, TAnimatedGif::BarLastColor & 0xFFFFFF);
  EXPECT_FALSE(QDir(rig.Capture->ScreenShotFolder()).exists());
}

// A step of the corrected clock back during the series: the names run backwards, the GIF keeps the
// order in which the frames were taken, and a repeated name does not overwrite a frame.
TEST(ScreenCapture, AClockStepDoesNotReorderOrLoseFrames) {
  TScopedFakeClock clock(TDateTime::Encode(2011, 3, 11, 14, 46, 50));
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  TWarning warning;
  ASSERT_TRUE(rig.Capture->StartShotEventInEEW());
  const QRgb colors[] = {qRgb(200, 0, 0), qRgb(0, 0, 200), qRgb(230, 230, 0), qRgb(0, 160, 0)};
  // Sorted by name, the frames would come as second, third, first, and the second and third share
  // 14:46:51. The fourth shot only ends the series.
  const TDateTime times[] = {TDateTime::Encode(2011, 3, 11, 14, 46, 52), TDateTime::Encode(2011, 3, 11, 14, 46, 51),
                             TDateTime::Encode(2011, 3, 11, 14, 46, 51), TDateTime::Encode(2011, 3, 11, 14, 46, 53)};
  for (int i = 0; i < 4; ++i) {
    clock->SetNow(times[i]);
    rig.Color = colors[i];
    if (i == 3) warning.End();
    EXPECT_EQ(rig.Tick(), i == 3);
  }
  ASSERT_TRUE(Eventually([&] { return rig.DoneCount() == 1; }));
  const QList<QImage> frames = GifFrames(rig.Done.begin()->first);
  ASSERT_EQ(frames.size(), 3);
  // The first and third colours differ by 30 in red and the second stands out in blue, so a
  // swapped pair would exceed the tolerance of 12.
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(qBlue(frames[i].pixel(150, 200)) - qBlue(colors[i])), 12) << i;
  for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(qRed(frames[i].pixel(150, 200)) - qRed(colors[i])), 12) << i;
}

TEST(ScreenCapture, AFolderThatCannotBeMadeStartsNoSeries) {
  TLogCapture log;
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  QFile blocker(QDir(tmp.path()).filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  // No folder can be made below a plain file, so the start must fail.
  rig.Settings.Folder = blocker.fileName() + "/ScreenShot";
  TWarning warning;
  EXPECT_FALSE(rig.Capture->StartShotEventInEEW());
  EXPECT_FALSE(rig.Timer);
  EXPECT_EQ(log.CountPlace("TScreenCapture.StartShotEventInEEW"), 1);
}

// Shut-down waits for a GIF build: when the capture object is gone, the build has ended, and it
// left either its GIF or the untouched series, never half of each.
TEST(ScreenCapture, DestroyingWaitsForTheGifBuild) {
  TScopedFakeClock clock(TDateTime::Encode(2011, 3, 11, 14, 46, 50));
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  TWarning warning;
  ASSERT_TRUE(rig.Capture->StartShotEventInEEW());
  for (int i = 0; i < 30; ++i) {
    clock->Advance(std::chrono::milliseconds(1000));
    rig.Color = qRgb(i * 8, 0, 255 - i * 8);
    if (i == 29) warning.End();
    rig.Tick();
  }
  const QString folder = rig.Capture->ScreenShotFolder();
  // The build is either still running or has already reported, so the two counts add up to one.
  EXPECT_EQ(rig.Capture->GifBuildsRunning() + rig.DoneCount(), 1);
  rig.Capture.reset();
  // Done belongs to the rig and outlives the capture object. There is no polling here because the
  // destructor must already have waited.
  ASSERT_EQ(rig.DoneCount(), 1);
  const auto [gif, saved] = *rig.Done.begin();
  EXPECT_EQ(QFile::exists(gif), saved);
  EXPECT_EQ(QDir(folder).exists(), !saved);
  if (!saved) EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 30);
}

TEST(ScreenCapture, DestroyingDuringASeriesRemovesItsTimerEvent) {
  QTemporaryDir tmp;
  TCaptureRig rig(tmp.path());
  TWarning warning;
  ASSERT_TRUE(rig.Capture->StartShotEventInEEW());
  // The warning is still on, so this tick leaves the timer in place and only the destructor can
  // clear it, through DeleteTimerEvent.
  rig.Tick();
  rig.Capture.reset();
  EXPECT_FALSE(rig.Timer);
}
