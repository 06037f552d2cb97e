/*
 * Builds the frame from the latest published layers and asks the visible control to show it. Each
 * tick takes a snapshot of all inputs, compares it with that of the last frame, and composes again
 * when they differ. Drawing threads touch nothing here but one atomic time, which queues a call to
 * the GUI thread. The rest of the state, including the cached base map and the index panel's
 * rectangle, has no lock and belongs to the GUI thread.
 */
#include "map/layer_ctrl.h"

#include <QImageWriter>
#include <QPainter>

#include "common/globals.h"
#include "common/log.h"
#include "common/published_image.h"
#include "monitor/image_scale.h"
#include "monitor/monitor_settings.h"
#include "monitor/monitor_state.h"

TLayerCtrl::TLayerCtrl(QImage* bitmap, QWidget* paintBox, QObject* parent)
    : QObject(parent), FBitmap(bitmap), FPaintBox(paintBox) {
  FTimer.setInterval(Interval);
  // Single shot, with TimerOnTimer arming it again at its end: a slow frame delays the next tick
  // instead of letting ticks pile up.
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TLayerCtrl::TimerOnTimer);
}

TLayerCtrl::~TLayerCtrl() {
  FTimer.stop();
}

void TLayerCtrl::Start() {
  FRunning = true;
  FTimer.start();
}
void TLayerCtrl::Stop() {
  FRunning = false;
  FTimer.stop();
}

// Writes the frame as last composed; the picture format follows from the file name's extension.
bool TLayerCtrl::SaveBitmap(const QString& fileName) {
  QImageWriter writer(fileName);
  if (!FBitmap || !writer.write(*FBitmap)) {
    WriteLog(ltError, QStringLiteral("TLayerCtrl.SaveBitmap(") + fileName + QLatin1Char(')'), writer.errorString());
    return false;
  }
  return true;
}

// Here m is the margin and ih the height of the index panel. The positions with an index leave
// room for that panel and a second margin: with m = 4 and ih = 30 a top panel starts at 30 + 8 =
// 38, and a bottom one 60 high in a frame of 350 starts at 350 - 30 - 8 - 60 = 252.
QRect TLayerCtrl::PlacePanel(QSize panel, TMapPos pos, QSize frame, int m, int ih) {
  const int w = panel.width(), h = panel.height(), W = frame.width(), H = frame.height();
  QPoint at;
  switch (pos) {
    // Callers take a negative left edge to mean that the panel is not drawn.
    case mpNone: return QRect(-1, 0, w, h);
    case mpLeftTop: at = {m, m}; break;
    case mpRightTop: at = {W - m - w, m}; break;
    case mpRightBottom: at = {W - m - w, H - m - h}; break;
    case mpLeftBottom: at = {m, H - m - h}; break;
    case mpLeftTopwIndex: at = {m, ih + 2 * m}; break;
    case mpRightTopwIndex: at = {W - m - w, ih + 2 * m}; break;
    case mpRightBottomwIndex: at = {W - m - w, H - ih - 2 * m - h}; break;
    case mpLeftBottmwIndex: at = {m, H - m - ih - m - h}; break;
  }
  return QRect(at, panel);
}

TFrameInputs TFrameInputs::Current() {
  TFrameInputs in;
  // The leading :: reaches the global switch; the plain name would be the member of this struct.
  in.MonitorDisplayOn = ::MonitorDisplayOn.load();
  // Each picture is read on its own, so the set is not one atomic snapshot. The struct shares
  // ownership of the images, which keeps them alive while they are being composed.
  in.Monitor = MonitorLayerBitmap.Read();
  in.BaseMap = BaseMapBitmap.Read();
  in.EEWLayer = EEWLayerBitmap.Read();
  in.ReplayLayer = ReplayLayerBitmap.Read();
  in.InfoLayer = InfoLayerBitmap.Read();
  in.IndexPanel = IndexPanelBitmap.Read();
  in.EEWPanel = EEWPanelBitmap.Read();
  in.ReplayPanel = ReplayPanelBitmap.Read();
  in.ShindoPanel = ShindoPanelBitmap.Read();
  in.ShindoRows = ShindoPanelHeight.load();
  in.Legend = LegendBitmap.Read();
  in.Settings = MonitorSettings();
  const TMapViewState view = MapView.Get();
  in.MapRect = view.MapRect;
  in.MapIndex = view.CurrentMapIndex;
  in.EventState = ::EventState.load();
  in.Reception = TMonitorReception::Now();
  return in;
}

bool TFrameInputs::AnyLayerReady() const {
  // The base map and the legend are drawn on the GUI thread and do not count.
  for (const TPublication* layer : {&Monitor, &EEWLayer, &ReplayLayer, &InfoLayer, &IndexPanel, &EEWPanel, &ReplayPanel, &ShindoPanel})
    if (layer->Image) return true;
  return false;
}

// This form leaves FLastInputs alone, so composing into another image does not make the next tick
// skip its own frame.
bool TLayerCtrl::Compose(QImage& target) {
  const TFrameInputs inputs = TFrameInputs::Current();
  if (!inputs.AnyLayerReady()) return false;
  Compose(target, inputs);
  return true;
}

void TLayerCtrl::Compose(QImage& target, const TFrameInputs& in) {
  ++FFrames;
  // Frame pixels throughout: every picture is drawn at its own size in frame pixels, whatever
  // scale it and the target were drawn at.
  const QRectF whole(QPointF(0, 0), target.deviceIndependentSize());
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);

  // The monitor layer covers the map only while the monitor display is on; otherwise the base
  // map itself is shown, so that the map stays visible with the monitor off.
  const auto monitor = in.MonitorDisplayOn ? in.Monitor.Image : nullptr;
  if (monitor) {
    // Filled in Source mode, the opaque colour wipes out the previous frame; what follows is
    // blended over it.
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(whole, *monitor, QRectF(monitor->rect()));
  } else {
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (const auto& base = in.BaseMap.Image) {
      // Cutting and scaling the base map is costly, so the result is kept until map, view or
      // target size changes. Holding FBaseSource also keeps the old image alive, so a new one
      // cannot appear at the same address and pass for it.
      if (base != FBaseSource || in.MapRect != FBaseRect || FBaseView.size() != target.size()) {
        FBaseView = ScaleImageArea(*base, in.MapRect, target.size());
        FBaseView.setDevicePixelRatio(target.devicePixelRatio());
        FBaseSource = base;
        FBaseRect = in.MapRect;
      }
      painter.drawImage(QPointF(0, 0), FBaseView);
    }
  }
  const bool eew = in.EventState & esEEW;
  const bool replay = in.EventState & esReplayEEW;
  // The live warning and the replayed one each draw their own fronts; the live one wins.
  if (const auto& layer = eew ? in.EEWLayer.Image : replay ? in.ReplayLayer.Image : nullptr)
    painter.drawImage(whole, *layer, QRectF(layer->rect()));
  if (const auto& layer = in.InfoLayer.Image) painter.drawImage(whole, *layer, QRectF(layer->rect()));

  FMargin = in.Settings->KMInfoPanelMargin;
  const TMapPosRec* preset = in.Settings->MapPosRec(in.MapIndex);
  // Stands in when the map index has no preset. It is a named local because rec refers to it until
  // the end of the function.
  const TMapPosRec fallback;
  const TMapPosRec& rec = preset ? *preset : fallback;
  const bool inEEW = eew || replay;
  const QSize frame = FrameSizeOf(target);
  // The index panel's height is read at each call, so that panel has to be placed before those
  // that stack against it.
  auto place = [&](QSize size, TMapPos pos) { return PlacePanel(size, pos, frame, FMargin, FIndexRect.height()); };

  if (const auto& panel = in.IndexPanel.Image) {
    FIndexRect = place(FrameSizeOf(*panel), inEEW ? rec.IndexPanelInEEW : rec.IndexPanelInNormal);
    if (FIndexRect.left() >= 0) painter.drawImage(FIndexRect.topLeft(), *panel);
  }
  const auto& eewPanel = in.EEWPanel.Image;
  const auto& replayPanel = in.ReplayPanel.Image;
  if (eew && eewPanel) {
    const QRect r = place(FrameSizeOf(*eewPanel), rec.EEWPanel);
    // Unlike the fronts, the replay panel can step in while the live panel is still unpublished.
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *eewPanel);
  } else if (replay && replayPanel) {
    const QRect r = place(FrameSizeOf(*replayPanel), rec.EEWPanel);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *replayPanel);
  }
  if (const auto& panel = in.ShindoPanel.Image; panel && in.Settings->ShindoEnabled) {
    const QSize size = FrameSizeOf(*panel);
    // Just the filled top rows of the list are shown, and placement uses that height, so a short
    // list still sits against a bottom edge.
    const int rows = std::clamp(in.ShindoRows, 0, size.height());
    if (rows > 0) {
      const QRect r = place(QSize(size.width(), rows), inEEW ? rec.ShindoPanelInEEW : rec.ShindoPanelInNormal);
      const double ratio = panel->devicePixelRatio();
      // The source rectangle counts device pixels and the target frame pixels: 80 rows at a ratio
      // of 1.5 are read from 120 image rows.
      if (r.left() >= 0) painter.drawImage(QRectF(r), *panel, QRectF(0, 0, panel->width(), rows * ratio));
    }
  }
  if (const auto& legend = in.Legend.Image) {
    const QRect r = place(FrameSizeOf(*legend), inEEW ? rec.ScalePanelInEEW : rec.ScalePanelInNormal);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *legend);
  }
  // Drawn last, so that no layer or panel can cover the notice.
  if (in.Reception.Stale) DrawReceptionNotice(painter, frame, in.Reception);
}

void TLayerCtrl::DrawReceptionNotice(QPainter& painter, QSize frame, const TReceptionNotice& notice) {
  // Two centred lines on a dark red box in the middle of the map, clear of the corner panels.
  QFont font = painter.font();
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  const QString text = notice.Reason.isEmpty() ? notice.Headline : notice.Headline + QLatin1Char('\n') + notice.Reason;
  const QRect bounds(8, 0, frame.width() - 16, frame.height());
  // The text is measured with the same flags as it is drawn with, then the box is widened by 8 and
  // heightened by 5 on each side. Its centre lies at two fifths of the height, y = 140 in a frame
  // of 350.
  QRect box = painter.fontMetrics().boundingRect(bounds, Qt::AlignCenter | Qt::TextWordWrap, text);
  box.adjust(-8, -5, 8, 5);
  box.moveCenter(QPoint(frame.width() / 2, frame.height() * 2 / 5));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(0xD0A00000));
  painter.drawRoundedRect(box, 4, 4);
  painter.setPen(QColor::fromRgba(0xFFFFFFFF));
  painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void TLayerCtrl::ForceRepaint() {
  // Empty inputs differ from any that have a layer ready, so the tick composes again. This is
  // needed after the target image was replaced, as the inputs do not include the target.
  FLastInputs = {};
  FLastTarget = nullptr;
  TimerOnTimer();
}

void TLayerCtrl::MonitorLayerPublished(TDateTime imageTime) {
  // The time goes through our own atomic rather than through Qt's event, so that the hand-over
  // between the threads is plain to see.
  if (FPublishedLayerMs.exchange(imageTime.Ms()) == 0)
    QMetaObject::invokeMethod(this, "ComposePublishedLayer", Qt::QueuedConnection);
}

void TLayerCtrl::ComposePublishedLayer() {
  // The time is taken and cleared before composing, so a layer published meanwhile finds 0 and
  // posts a new call.
  const int64_t imageTimeMs = FPublishedLayerMs.exchange(0);
  if (imageTimeMs == 0 || !FRunning || !MonitorDisplayOn.load()) return;
  TimerOnTimer();
  emit MonitorFrameComposed(imageTimeMs);
}

void TLayerCtrl::TimerOnTimer() {
  // Ticks are also run directly, not just by the timer; stopping it first gives a full interval
  // after this one.
  FTimer.stop();
  ++FTicks;
  try {
    TFrameInputs inputs = TFrameInputs::Current();
    // The notice is reported even while there is no layer to compose.
    if (const QString text = inputs.Reception.Text(); text != FReceptionText) {
      FReceptionText = text;
      emit ReceptionNoticeChanged(text);
    }
    if (FBitmap && inputs.AnyLayerReady()) {
      const bool changed = !(inputs == FLastInputs);
      if (changed) {
        Compose(*FBitmap, inputs);
        // Stored after Compose has returned: if it throws, the old inputs remain and the next tick
        // tries again.
        FLastInputs = std::move(inputs);
      }
      // While minimised the frame is still kept up to date; just the repaint is left out.
      if (!(IsMinimized && IsMinimized())) {
        QWidget* target = FrameViewOfMainWindow ? FrameViewOfMainWindow() : nullptr;
        // The main window's own view comes first, then a visible mini view, then the main paint
        // box. The guarded pointers turn null when their widget is deleted.
        if (!target) target = (MiniBoxVisible.load() && FMiniBox) ? FMiniBox.data() : FPaintBox.data();
        // A control that has just come into view gets the frame even when it is unchanged.
        if (target && (changed || target != FLastTarget)) {
          target->update();
          FLastTarget = target;
          ++FRepaints;
        }
      }
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TLayerCtrl.TimerOnTimer"), QString::fromUtf8(e.what()));
  }
  // Outside the try block, so that a failed tick does not end the series.
  if (FRunning && !AppClosing.load()) FTimer.start();
}
