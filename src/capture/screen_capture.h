#pragma once
// TScreenCapture: the visual record of early warnings. While a warning is in progress it saves the
// composed monitor frame into a new series folder at a fixed interval (a timer event of the main
// window, GUI thread); when the warning is over it can build a looping GIF of the series on a
// TAnimatedGif worker. It also saves single frames for the screenshot button. Destroying it ends
// the series and stops and joins every GIF build still running.

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "capture/animated_gif.h"
#include "common/records.h"

// ScreenShot.* as one snapshot.
struct TCaptureSettings {
  QString Folder;
  int CaptureInterval = 1000;  // ms
  int CaptureType = 0;         // 0 PNG, 1 JPEG, 2 GIF
  bool MakeAnimatedGif = false;
  TAnimatedGifSettings Gif;
};

struct TScreenCaptureConfig {
  // The composed frame now (GUI thread).
  std::function<QImage()> Frame;
  std::function<TCaptureSettings()> Settings;
  // The main window's timer events.
  std::function<int(std::unique_ptr<TTimerRec>)> AddTimerEvent;
  std::function<void(int index)> DeleteTimerEvent;
  // Called on the GIF thread when a build ends: the GIF's path and whether it was saved.
  std::function<void(const QString& gifPath, bool saved)> GifDone;
};

class TScreenCapture {
 public:
  explicit TScreenCapture(TScreenCaptureConfig config);
  ~TScreenCapture();
  TScreenCapture(const TScreenCapture&) = delete;
  TScreenCapture& operator=(const TScreenCapture&) = delete;

  // ".png", ".jpg" or ".gif" for ScreenShot.CaptureType (".png" outside 0 to 2).
  static QString Extension(int captureType);

  // Saves the composed frame now; the format follows the file's extension.
  bool ShotOnce(const QString& fileName);
  // Starts a series (a warning began); nothing while one is running. False when the folder
  // cannot be made.
  bool StartShotEventInEEW();
  // One tick of the series: Done once no warning is in progress.
  void DoShotEventInEEW(bool& done);

  bool SeriesRunning() const { return FTimerEvent >= 0; }
  const QString& ScreenShotFolder() const { return FScreenShotFolder; }
  // GIF builds not finished yet.
  int GifBuildsRunning() const;

 private:
  void StartGif();

  TScreenCaptureConfig FConfig;
  QString FScreenShotFolder;
  bool FIsAnimatedGif = false;
  int FTimerEvent = -1;
  // The files of the current series in the order taken.
  QStringList FCaptured;
  std::vector<std::unique_ptr<TAnimatedGif>> FAnimatedGifs;
};
