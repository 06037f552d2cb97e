#pragma once
// TInfoLayer: the transparent layer over the monitor picture: a faint watermark, short status
// messages along the bottom edge (each shown for 15 s), and one label per reacting prefecture
// area with its name and largest acceleration, joined by a line to a point inside the area.

#include <QImage>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/published_image.h"
#include "common/records.h"
#include "common/worker.h"
#include "monitor/monitor_queues.h"

class TInfoLayer {
 public:
  static constexpr int MessageLifeMs = 15'000;
  static constexpr int LabelRefreshMs = 1'000;
  // Text sizes are pixels of the 300 x 350 layer, whatever the screen's resolution.
  static constexpr int StatusFontPixels = 12;

  TInfoLayer(int width, int height, TMonitorQueues& queues);
  ~TInfoLayer();
  TInfoLayer(const TInfoLayer&) = delete;
  TInfoLayer& operator=(const TInfoLayer&) = delete;

  void Start();

  // One pass of the loop: takes new messages and label records, drops old messages, redraws
  // when something changed. The thread runs it on every wake; tests call it directly.
  void RunPass();

  // The text of the status line as last drawn (empty when none), for tests.
  QString StatusText() const;
  const TPrefRecForMask* PrefRec() const { return FPrefRec.get(); }
  int Drawn() const { return FDrawn.load(); }

 private:
  void Execute();
  // Milliseconds until the next message expires or the labels are due; -1 for none.
  int64_t NextDueMs() const;
  void Redraw(bool initialOnly);
  void DrawWaterMark(class QPainter& painter);
  void DrawKMInfo(QPainter& painter);
  void DrawPrefLabel(QPainter& painter);

  const int FWidth, FHeight;
  TMonitorQueues& FQueues;

  std::deque<std::unique_ptr<TInfoRec>> FInfoList;
  std::unique_ptr<TPrefRecForMask> FPrefRec;
  bool FInitted = false;
  TAlphaColor FLabelLineColor = 0x80FFFFFF, FLabelBackColor = 0x20000000, FLabelFontColor = 0x80FFFFFF;
  TDateTime FLastTime;
  QString FStatusText;
  mutable std::mutex FStatusLock;
  TImagePool FBuffers;
  std::atomic<int> FDrawn{0};
  TWorker FWorker{QStringLiteral("TInfoLayer")};
};
