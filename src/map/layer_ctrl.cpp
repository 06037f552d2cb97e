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
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TLayerCtrl::TimerOnTimer);
}

TLayerCtrl::~TLayerCtrl() {
  FTimer.stop();
  EEWLayerBitmap.Set(nullptr);
}

void TLayerCtrl::Start() {
  FRunning = true;
  FTimer.start();
}
void TLayerCtrl::Stop() {
  FRunning = false;
  FTimer.stop();
}

bool TLayerCtrl::SaveBitmap(const QString& fileName) {
  QImageWriter writer(fileName);
  if (!FBitmap || !writer.write(*FBitmap)) {
    WriteLog(ltError, QStringLiteral("TLayerCtrl.SaveBitmap(") + fileName + QLatin1Char(')'), writer.errorString());
    return false;
  }
  return true;
}

QRect TLayerCtrl::PlacePanel(QSize panel, TMapPos pos, QSize frame, int m, int ih) {
  const int w = panel.width(), h = panel.height(), W = frame.width(), H = frame.height();
  QPoint at;
  switch (pos) {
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
  in.MonitorDisplayOn = ::MonitorDisplayOn.load();
  in.Monitor = MonitorLayerBitmap.Get();
  in.BaseMap = BaseMapBitmap.Get();
  in.EEWLayer = EEWLayerBitmap.Get();
  in.InfoLayer = InfoLayerBitmap.Get();
  in.IndexPanel = IndexPanelBitmap.Get();
  in.EEWPanel = EEWPanelBitmap.Get();
  in.ReplayPanel = ReplayPanelBitmap.Get();
  in.ShindoPanel = ShindoPanelBitmap.Get();
  in.ShindoRows = ShindoPanelHeight.load();
  in.Legend = LegendBitmap.Get();
  in.Settings = MonitorSettings();
  const TMapViewState view = MapView.Get();
  in.MapRect = view.MapRect;
  in.MapIndex = view.CurrentMapIndex;
  in.EventState = ::EventState.load();
  return in;
}

static bool AnyLayerReady() { return MonitorLayerReady.load() || PanelReady.load() || EEWLayerReady.load(); }

bool TLayerCtrl::Compose(QImage& target) {
  if (!AnyLayerReady()) return false;
  Compose(target, TFrameInputs::Current());
  return true;
}

void TLayerCtrl::Compose(QImage& target, const TFrameInputs& in) {
  ++FFrames;
  const QRectF whole(target.rect());
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);

  // The monitor layer covers the map only while the monitor display is on; otherwise the base
  // map itself is shown, so that the map stays visible with the monitor off.
  const auto monitor = in.MonitorDisplayOn ? in.Monitor : nullptr;
  if (monitor) {
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(whole, *monitor, QRectF(monitor->rect()));
  } else {
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (in.BaseMap) {
      if (in.BaseMap != FBaseSource || in.MapRect != FBaseRect || FBaseView.size() != target.size()) {
        FBaseView = ScaleImageArea(*in.BaseMap, in.MapRect, target.size());
        FBaseSource = in.BaseMap;
        FBaseRect = in.MapRect;
      }
      painter.drawImage(QPointF(0, 0), FBaseView);
    }
  }
  const bool eew = in.EventState & esEEW;
  const bool replay = in.EventState & esReplayEEW;
  if ((eew || replay) && in.EEWLayer) painter.drawImage(whole, *in.EEWLayer, QRectF(in.EEWLayer->rect()));
  if (in.InfoLayer) painter.drawImage(whole, *in.InfoLayer, QRectF(in.InfoLayer->rect()));

  FMargin = in.Settings->KMInfoPanelMargin;
  const TMapPosRec* preset = in.Settings->MapPosRec(in.MapIndex);
  const TMapPosRec fallback;
  const TMapPosRec& rec = preset ? *preset : fallback;
  const bool inEEW = eew || replay;
  const QSize frame = target.size();
  auto place = [&](QSize size, TMapPos pos) { return PlacePanel(size, pos, frame, FMargin, FIndexRect.height()); };

  if (in.IndexPanel) {
    FIndexRect = place(in.IndexPanel->size(), inEEW ? rec.IndexPanelInEEW : rec.IndexPanelInNormal);
    if (FIndexRect.left() >= 0) painter.drawImage(FIndexRect.topLeft(), *in.IndexPanel);
  }
  if (eew && in.EEWPanel) {
    const QRect r = place(in.EEWPanel->size(), rec.EEWPanel);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *in.EEWPanel);
  } else if (replay && in.ReplayPanel) {
    const QRect r = place(in.ReplayPanel->size(), rec.EEWPanel);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *in.ReplayPanel);
  }
  if (in.ShindoPanel && in.Settings->ShindoEnabled) {
    const int rows = std::clamp(in.ShindoRows, 0, in.ShindoPanel->height());
    if (rows > 0) {
      const QRect r = place(QSize(in.ShindoPanel->width(), rows), inEEW ? rec.ShindoPanelInEEW : rec.ShindoPanelInNormal);
      if (r.left() >= 0) painter.drawImage(r.topLeft(), *in.ShindoPanel, QRect(0, 0, in.ShindoPanel->width(), rows));
    }
  }
  if (in.Legend) {
    const QRect r = place(in.Legend->size(), inEEW ? rec.ScalePanelInEEW : rec.ScalePanelInNormal);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *in.Legend);
  }
}

void TLayerCtrl::ForceRepaint() {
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
  const int64_t imageTimeMs = FPublishedLayerMs.exchange(0);
  if (imageTimeMs == 0 || !FRunning || !MonitorDisplayOn.load()) return;
  TimerOnTimer();
  emit MonitorFrameComposed(imageTimeMs);
}

void TLayerCtrl::TimerOnTimer() {
  FTimer.stop();
  ++FTicks;
  try {
    if (FBitmap && AnyLayerReady()) {
      TFrameInputs inputs = TFrameInputs::Current();
      const bool changed = !(inputs == FLastInputs);
      if (changed) {
        Compose(*FBitmap, inputs);
        FLastInputs = std::move(inputs);
      }
      if (!(IsMinimized && IsMinimized())) {
        QWidget* target = FrameViewOfMainWindow ? FrameViewOfMainWindow() : nullptr;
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
  if (FRunning && !AppClosing.load()) FTimer.start();
}
