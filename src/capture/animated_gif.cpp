/*
 * Turns a folder of captures into one looping GIF, either on the calling thread with MainJob() or
 * on the object's own worker with Start(). The build reads the frames twice: the first pass
 * gathers a palette common to all and notes which files can be read, the second remaps and encodes
 * them. Decoded frames are not kept between the passes, so the folder must stay unchanged until
 * the build ends. The captures are deleted last, after the GIF has been saved.
 */
#include "capture/animated_gif.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <climits>

#include "capture/gif_analyze.h"
#include "capture/gif_writer.h"
#include "common/log.h"

TAnimatedGif::TAnimatedGif(QString folder, QString fileName, TAnimatedGifSettings settings, QStringList captureOrder)
    : FFolder(std::move(folder)),
      FFilename(std::move(fileName)),
      FSettings(std::move(settings)),
      FCaptureOrder(std::move(captureOrder)) {}

TAnimatedGif::~TAnimatedGif() { FWorker.Stop(); }

void TAnimatedGif::Start(std::function<void(bool saved)> onDone) {
  FWorker.Start([this, onDone = std::move(onDone)] {
    // The monitor keeps its pace while a GIF is built: this thread yields to every other one.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
    bool saved = false;
    FWorker.Cycle([&] { saved = MainJob([this] { return FWorker.Stopping(); }); });
    if (onDone) onDone(saved);
    // Set after onDone has returned, so an owner that waits for Finished() does not destroy the
    // object during the callback.
    FFinished = true;
  });
}

QString TAnimatedGif::GifPath() const { return QDir(FSettings.AnimatedGifFolder).filePath(FFilename); }

QStringList TAnimatedGif::FrameFiles() const {
  QStringList files = QDir(FFolder).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.gif")},
                                              QDir::Files, QDir::NoSort);
  const auto order = [this](const QString& name) {
    const qsizetype at = FCaptureOrder.indexOf(name);
    // A name missing from the capture order sorts behind all listed ones; such files tie here and
    // are then compared by name.
    return at < 0 ? LLONG_MAX : at;
  };
  std::sort(files.begin(), files.end(), [&](const QString& a, const QString& b) {
    const qsizetype oa = order(a), ob = order(b);
    return oa != ob ? oa < ob : a < b;
  });
  return files;
}

void TAnimatedGif::DrawProgress(QImage& frame, int index, int count) {
  QPainter p(&frame);
  const int top = frame.height() - 8;
  // The last frame gets the full bar in its own colour, which marks the end of the loop.
  if (index == count - 1) {
    p.fillRect(4, top, 64, 4, QColor(BarLastColor));
    return;
  }
  p.fillRect(4, top, 64, 4, QColor(BarBackColor));
  // Frame 5 of 20 fills 5 * 64 / 20 = 16 of the 64 pixels; frame 0 leaves the bar empty.
  p.fillRect(4, top, int(int64_t(index) * 64 / count), 4, QColor(BarColor));
}

QImage TAnimatedGif::LoadFrame(const QString& name, int index, int count) const {
  QImage frame = QImageReader(QDir(FFolder).filePath(name)).read();
  if (frame.isNull()) return frame;
  // QPainter cannot draw on an indexed image, which a PNG or GIF file may give.
  frame = frame.convertToFormat(QImage::Format_RGB32);
  DrawProgress(frame, index, count);
  return frame;
}

bool TAnimatedGif::MainJob(const std::function<bool()>& stopping) {
  // The last capture was taken after the warning had ended.
  QStringList files = FrameFiles();
  // With the last capture removed, a single file would leave no frame.
  if (files.size() < 2) return false;
  files.removeLast();
  const int count = int(files.size());

  // First pass: the palette of the whole series and the frames that can be read.
  TSeriesPalette palette;
  for (QRgb c : {BarBackColor, BarColor, BarLastColor}) palette.AddFixed(c);
  std::vector<bool> readable(size_t(count), false);
  QSize size;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    if (stopping()) return false;
    const QImage frame = LoadFrame(files[i], i, count);
    if (frame.isNull()) {
      WriteLog(ltError, QStringLiteral("TAnimatedGif.GetBitmap"), QDir(FFolder).filePath(files[i]));
      continue;
    }
    // The first readable frame sets the size of the whole GIF.
    if (size.isEmpty()) size = frame.size();
    palette.Add(frame);
    readable[size_t(i)] = true;
    last = i;
  }
  // No frame could be read, or there is no palette to encode with.
  if (last < 0 || !palette.Build()) return false;

  // Second pass: the frames in order, the last readable one with the long delay.
  TGifEncoder gif(size, palette.Colors());
  bool first = true;
  for (int i = 0; i <= last; ++i) {
    if (stopping()) return false;
    if (!readable[size_t(i)]) continue;
    // If files at the end are unreadable, the last readable frame is drawn as the final one: with
    // 10 frames and number 9 unreadable, frame 8 is drawn as index 9 and gets the full bar.
    QImage frame = LoadFrame(files[i], i == last ? count - 1 : i, count);
    // A frame of another size is cropped or filled up from the top-left corner to match the first.
    if (frame.size() != size) frame = frame.copy(QRect(QPoint(), size));
    // Tied to the first frame written, which is not frame 0 when that file is unreadable.
    if (first) {
      gif.AddLoop();
      gif.AddComment(FSettings.Comment.join(QStringLiteral("\r\n")).toUtf8());
      first = false;
    }
    gif.AddFrame(palette.Remap(frame), i == last ? FSettings.LastDelay : FSettings.Delay);
  }
  const QByteArray bytes = gif.Finish();
  // The last point where a stop takes effect; from here the save runs to its end.
  if (bytes.isEmpty() || stopping()) return false;

  // Written under a temporary name and renamed into place, then passed through the analyser.
  const QString path = GifPath();
  QDir().mkpath(FSettings.AnimatedGifFolder);
  QSaveFile file(path);
  // Without a successful commit() the target path keeps what it had, and returning here also keeps
  // the captures.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    WriteLog(ltError, QStringLiteral("TAnimatedGif.MainJob"), path + QStringLiteral(": ") + file.errorString());
    return false;
  }
  TGifAnalyze analyze;
  if (analyze.LoadData(path)) analyze.SaveData(path);

  // The captures go only once the GIF is in place.
  if (FSettings.DeleteFolderAfter && !QDir(FFolder).removeRecursively())
    WriteLog(ltError, QStringLiteral("TAnimatedGif.MainJob"), FFolder + QStringLiteral(": not deleted"));
  // A folder that could not be deleted is logged, but the GIF still counts as saved.
  return true;
}
