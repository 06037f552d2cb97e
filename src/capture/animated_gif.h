#pragma once
// TAnimatedGif: the worker that turns a capture series folder into a looping animated GIF with a
// progress bar in each frame, on its own low-priority thread. Its owner keeps it until it has
// finished; destroying it asks it to stop and joins it, and a stopped build leaves no GIF and
// keeps the series folder.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "common/worker.h"

// The settings a build uses, read when it is created.
struct TAnimatedGifSettings {
  int Delay = 20;       // 1/100 s
  int LastDelay = 200;  // 1/100 s, the last frame
  QStringList Comment;
  bool DeleteFolderAfter = true;
  QString AnimatedGifFolder;
};

class TAnimatedGif {
 public:
  static constexpr QRgb BarBackColor = 0xFFD3D3D3;  // light grey
  static constexpr QRgb BarColor = 0xFF008000;      // green
  static constexpr QRgb BarLastColor = 0xFF008080;  // teal

  // folder: the series; fileName: the GIF's name (no folder). captureOrder: the series' file names
  // in the order they were taken (the frames' order; names alone can be out of order after a step
  // of the corrected clock). Files of the folder not in it follow by name.
  TAnimatedGif(QString folder, QString fileName, TAnimatedGifSettings settings, QStringList captureOrder = {});
  ~TAnimatedGif();
  TAnimatedGif(const TAnimatedGif&) = delete;
  TAnimatedGif& operator=(const TAnimatedGif&) = delete;

  // Runs MainJob on the thread; onDone(saved) is called on that thread at its end.
  void Start(std::function<void(bool saved)> onDone = {});
  bool Finished() const { return FFinished.load(); }

  // The whole build on the calling thread; stopping is asked before each frame and before the
  // save. True when the GIF is in AnimatedGifFolder.
  bool MainJob(const std::function<bool()>& stopping);

  // The capture files of the folder in frame order, the last one (taken after the warning) included.
  QStringList FrameFiles() const;
  // The bar of frame index of count into the bottom-left corner.
  static void DrawProgress(QImage& frame, int index, int count);
  QString GifPath() const;

 private:
  QImage LoadFrame(const QString& name, int index, int count) const;

  const QString FFolder;
  const QString FFilename;
  const TAnimatedGifSettings FSettings;
  const QStringList FCaptureOrder;
  std::atomic<bool> FFinished{false};
  TWorker FWorker{QStringLiteral("TAnimatedGif")};
};
