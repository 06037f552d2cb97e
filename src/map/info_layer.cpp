/*
 * Turns queued status messages and per-area maximum records into a picture laid over the map. A
 * worker thread repeats one pass: take input, drop what has expired, redraw if needed, then sleep
 * until the next message or label falls due. The message list, the merged label record and the
 * label colours belong to that pass and have no lock; the status text has its own mutex because
 * StatusText copies it for its caller. Finished pictures leave through InfoLayerBitmap.
 */
#include "map/info_layer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "common/globals.h"
#include "common/log.h"
#include "geo/shindo.h"
#include "monitor/monitor_settings.h"
#include "monitor/monitor_state.h"

using std::chrono::milliseconds;

TInfoLayer::TInfoLayer(int width, int height, TMonitorQueues& queues)
    : FWidth(width), FHeight(height), FQueues(queues) {
  FLastTime = CorrectedNow();
  WriteLog(ltInfo, QStringLiteral("TInfoLayer"), QStringLiteral("start thread"));
}

TInfoLayer::~TInfoLayer() {
  // The worker must end before the queues are emptied and the picture withdrawn, as a running pass
  // could otherwise still take records or publish again.
  FWorker.Stop();
  // Records left in the lists belong to this layer's inputs: dispose of them.
  while (FQueues.InfoPrefQueue.Pop()) {
  }
  while (FQueues.InfoQueue.Pop()) {
  }
  InfoLayerBitmap.Set(nullptr);
}

void TInfoLayer::Start() {
  if (FWorker.Running()) return;
  FWorker.Watch(FQueues.InfoQueue);
  FWorker.Watch(FQueues.InfoPrefQueue);
  FWorker.Start([this] { Execute(); });
}

QString TInfoLayer::StatusText() const {
  std::lock_guard lock(FStatusLock);
  return FStatusText;
}

int64_t TInfoLayer::NextDueMs() const {
  const TDateTime now = CorrectedNow();
  int64_t due = -1;
  for (const auto& rec : FInfoList) {
    // The extra 1 ms matches the strict comparison in RunPass. A message stamped 1000 with the
    // clock at 4000 gives 16000 - 4000 + 1 = 12001, so the wake comes at 16001, the first moment
    // at which it counts as expired. An overdue message gives 0.
    const int64_t left = ((rec->DateTime + milliseconds(MessageLifeMs)) - now).count() + 1;
    if (due < 0 || left < due) due = std::max<int64_t>(left, 0);
  }
  if (FPrefRec) {
    // One enabled area is enough to need the refresh; without one the labels set no wake-up time.
    for (const TPrefRecSub& sub : FPrefRec->PrefRecSub)
      if (sub.Enabled) {
        const int64_t left = std::max<int64_t>(((FLastTime + milliseconds(LabelRefreshMs)) - now).count() + 1, 0);
        if (due < 0 || left < due) due = left;
        break;
      }
  }
  return due;
}

void TInfoLayer::Execute() {
  while (FWorker.Cycle([this] {
    RunPass();
    // Nothing pending: wait for a message; otherwise at most until the next one is due.
    const int64_t due = NextDueMs();
    // At least 1 ms is waited, so an overdue item cannot make the loop spin. A new record in a
    // watched queue ends the wait early.
    FWorker.Wait(due < 0 ? TDeadline::Never() : TDeadline::After(milliseconds(std::max<int64_t>(due, 1))), woWork);
  })) {
  }
}

void TInfoLayer::RunPass() {
  try {
    bool textDirty = false;
    while (auto rec = FQueues.InfoQueue.Pop()) {
      FInfoList.push_back(std::move(rec));
      textDirty = true;
    }
    const TDateTime now = CorrectedNow();
    for (auto it = FInfoList.begin(); it != FInfoList.end();) {
      if ((*it)->DateTime + milliseconds(MessageLifeMs) < now) {
        it = FInfoList.erase(it);
        textDirty = true;
      } else {
        ++it;
      }
    }
    bool prefDirty = false;
    // One label record is taken per pass, while the message queue is drained completely.
    if (auto rec = FQueues.InfoPrefQueue.Pop()) {
      prefDirty = true;
      if (rec->MaskType == pmtEnd) {
        FPrefRec.reset();
      } else {
        const TMonitorSettingsPtr s = MonitorSettings();
        // The colours are copied when a label record arrives, so a settings change shows with the
        // next record that is not pmtEnd.
        FLabelLineColor = s->LabelLineColor;
        FLabelBackColor = s->LabelBackColor;
        FLabelFontColor = s->LabelFontColor;
        if (!FPrefRec) {
          FPrefRec = std::move(rec);
        } else {
          // Later records are merged into the first one: a maximum can rise but not fall, and an
          // enabled area stays enabled until pmtEnd discards everything. Maxima of 3, 5 and 4
          // leave 5. Names and points stay those of the first record.
          for (int i = 0; i < PrefAreaCount; ++i) {
            TPrefRecSub& mine = FPrefRec->PrefRecSub[size_t(i)];
            const TPrefRecSub& other = rec->PrefRecSub[size_t(i)];
            mine.MaxScale = std::max(mine.MaxScale, other.MaxScale);
            mine.Enabled = mine.Enabled || other.Enabled;
          }
        }
      }
      // More records wait: run again soon.
      if (FQueues.InfoPrefQueue.Count() > 0) FWorker.Notify();
    }
    bool periodic = false;
    // The periodic redraw lets the labels follow the map view, which DrawPrefLabel reads afresh
    // each time.
    if (FPrefRec && (now - FLastTime).count() > LabelRefreshMs) {
      FLastTime = now;
      for (const TPrefRecSub& sub : FPrefRec->PrefRecSub)
        if (sub.Enabled) {
          periodic = true;
          break;
        }
    }
    if (textDirty || prefDirty || periodic)
      Redraw(false);
    else if (!FInitted)
      Redraw(true);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TInfoLayer.Execute"), QString::fromUtf8(e.what()));
  }
}

// With initialOnly the picture holds just the watermark, so that a layer exists before the first
// message.
void TInfoLayer::Redraw(bool initialOnly) {
  std::shared_ptr<QImage> image = FBuffers.Take(QSize(FWidth, FHeight), FrameScale.load());
  image->fill(Qt::transparent);
  QPainter painter(image.get());
  DrawWaterMark(painter);
  if (!initialOnly) {
    DrawKMInfo(painter);
    DrawPrefLabel(painter);
  }
  // Painting has to be finished before the image is handed over, since readers may use it at once
  // from another thread.
  painter.end();
  InfoLayerBitmap.Set(std::move(image));
  FInitted = true;
  ++FDrawn;
}

void TInfoLayer::DrawWaterMark(QPainter& painter) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(0x40FFFFFF));
  painter.drawText(QRect(FWidth - 200, 0, 192, 16), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                   QStringLiteral("Soriva"));
}

void TInfoLayer::DrawKMInfo(QPainter& painter) {
  try {
    QString text;
    // During a live warning the line is left blank, but the messages keep ageing in the list.
    if (!FInfoList.empty() && !EventStateHas(esEEW)) {
      for (const auto& rec : FInfoList) text += rec->Text + QLatin1Char(' ');
      QFont font;
      font.setPixelSize(StatusFontPixels);
      painter.setFont(font);
      painter.setPen(QColor::fromRgba(0xFFFFFFFF));
      painter.drawText(QRect(8, FHeight - 24, FWidth - 16, 24), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                       text);
    }
    std::lock_guard lock(FStatusLock);
    FStatusText = text;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TInfoLayer.DrawKMInfo"), QString::fromUtf8(e.what()));
  }
}

void TInfoLayer::DrawPrefLabel(QPainter& painter) {
  if (!FPrefRec) return;
  try {
    const TMapViewState view = MapView.Get();
    const QRect r = view.MapRect;
    // Map points become layer pixels by subtracting the view's corner and scaling by half the
    // zoom: with left 100 and zoom 4, x = 160 lands at (160 - 100) * 2 = 120.
    const double f = view.MapZoom / 2.0;
    QFont font(QStringLiteral("メイリオ"));
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (const TPrefRecSub& sub : FPrefRec->PrefRecSub) {
      // Point0, the point in the area, decides visibility; Point1, where the label sits, is not
      // tested.
      if (!sub.Enabled || !r.contains(sub.Point0)) continue;
      const QPoint a0(int(std::nearbyint((sub.Point0.x() - r.left()) * f)), int(std::nearbyint((sub.Point0.y() - r.top()) * f)));
      const QPoint a1(int(std::nearbyint((sub.Point1.x() - r.left()) * f)), int(std::nearbyint((sub.Point1.y() - r.top()) * f)));
      const QString text = sub.Name + QStringLiteral(": ") + GalText(sub.MaxScale);
      const double w = metrics.horizontalAdvance(text) + 4, h = metrics.height();
      // Point1 is a bottom corner of the box: the left one for Trailing, the right one otherwise.
      const QRectF box = sub.Align == TTextAlign::Trailing ? QRectF(a1.x(), a1.y() - h, w, h) : QRectF(a1.x() - w, a1.y() - h, w, h);
      // The line meets the nearer edge of the box. With a1 at y = 80 and a height of 12, an area
      // point at y = 50 is joined at y = 68, one at y = 100 at y = 80.
      const QPointF lineEnd = a0.y() < a1.y() ? QPointF(a1.x(), a1.y() - h) : QPointF(a1);
      painter.setPen(QColor::fromRgba(FLabelLineColor));
      painter.drawLine(QPointF(a0), lineEnd);
      painter.fillRect(box, QColor::fromRgba(FLabelBackColor));
      painter.setPen(QColor::fromRgba(FLabelFontColor));
      painter.drawText(box, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TInfoLayer.DrawPrefLabel"), QString::fromUtf8(e.what()));
  }
}
