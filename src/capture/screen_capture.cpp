/*
 * Runs a capture series from timer ticks: starting one makes the folder and registers the timer, a
 * tick saves a frame and notes its name, and the tick that finds the warning over can hand the
 * names to a GIF build. FTimerEvent ties these together: zero or more means that a series is
 * running, -1 that none is.
 */
#include "capture/screen_capture.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "capture/gif_writer.h"
#include "common/globals.h"
#include "common/log.h"

TScreenCapture::TScreenCapture(TScreenCaptureConfig config) : FConfig(std::move(config)) {}

TScreenCapture::~TScreenCapture() {
  // The timer's callback holds this, so it has to go before the object does.
  if (FTimerEvent >= 0 && FConfig.DeleteTimerEvent) FConfig.DeleteTimerEvent(FTimerEvent);
  FAnimatedGifs.clear();  // each stops and joins its thread
}

QString TScreenCapture::Extension(int captureType) {
  switch (captureType) {
    case 1: return QStringLiteral(".jpg");
    case 2: return QStringLiteral(".gif");
    default: return QStringLiteral(".png");
  }
}

bool TScreenCapture::ShotOnce(const QString& fileName) {
  return FConfig.Frame && SaveFrameImage(FConfig.Frame(), fileName);
}

bool TScreenCapture::StartShotEventInEEW() {
  if (SeriesRunning()) return true;
  try {
    const TCaptureSettings s = FConfig.Settings();
    const QString folder = QDir(s.Folder).filePath(CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss")));
    if (!QDir().mkpath(folder)) {
      WriteLog(ltError, QStringLiteral("TScreenCapture.StartShotEventInEEW"), folder + QStringLiteral(": not created"));
      return false;
    }
    FScreenShotFolder = folder;
    // Fixed here for the whole series, whereas CaptureType is read again at each shot and the GIF
    // settings when the build starts.
    FIsAnimatedGif = s.MakeAnimatedGif;
    FCaptured.clear();
    auto rec = std::make_unique<TTimerRec>();
    rec->TimerType = ttRepeat;
    rec->Interval = s.CaptureInterval;
    rec->OnNotify = [this](bool& done) { DoShotEventInEEW(done); };
    FTimerEvent = FConfig.AddTimerEvent(std::move(rec));
    return true;
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TScreenCapture.StartShotEventInEEW"), ExceptionText(std::current_exception()));
    return false;
  }
}

void TScreenCapture::DoShotEventInEEW(bool& done) {
  // Set before the shot, so the tick that finds the warning over still saves a last frame.
  done = !EventStateHas(esEEW);
  try {
    if (!FScreenShotFolder.isEmpty()) {
      // A step of the corrected clock can repeat a name: a repeated one gets a number.
      const QString stem = CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss-zzz"));
      const QString ext = Extension(FConfig.Settings().CaptureType);
      QString name = stem + ext;
      for (int n = 1; QFileInfo::exists(QDir(FScreenShotFolder).filePath(name)); ++n)
        name = stem + QStringLiteral("_%1").arg(n) + ext;
      // A shot that fails is left out, so FCaptured names saved files only.
      if (ShotOnce(QDir(FScreenShotFolder).filePath(name))) FCaptured << name;
    }
    if (done) {
      FTimerEvent = -1;
      if (FIsAnimatedGif) StartGif();
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TMainForm.DoShotEventInEEW"), ExceptionText(std::current_exception()));
  }
}

void TScreenCapture::StartGif() {
  // Finished builds stay in the list until the next build starts or the object is destroyed.
  std::erase_if(FAnimatedGifs, [](const auto& gif) { return gif->Finished(); });
  const QString name = CorrectedNow().ToString(QStringLiteral("yyyyMMddhhmmss-zzz")) + QStringLiteral(".gif");
  auto gif = std::make_unique<TAnimatedGif>(FScreenShotFolder, name, FConfig.Settings().Gif, FCaptured);
  // The callback captures copies of the path and of GifDone, not this, because it runs on the GIF
  // thread. GifDone may be empty.
  gif->Start([path = gif->GifPath(), done = FConfig.GifDone](bool saved) {
    if (done) done(path, saved);
  });
  FAnimatedGifs.push_back(std::move(gif));
}

int TScreenCapture::GifBuildsRunning() const {
  return int(std::count_if(FAnimatedGifs.begin(), FAnimatedGifs.end(), [](const auto& gif) { return !gif->Finished(); }));
}
