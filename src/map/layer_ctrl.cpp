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
  if (FBitmap) FRect = FBitmap->rect();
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

bool TLayerCtrl::Compose(QImage& target) {
  if (!MonitorLayerReady.load() && !PanelReady.load() && !EEWLayerReady.load()) return false;
  const QRectF whole(target.rect());
  const TMapViewState view = MapView.Get();
  const TMonitorSettingsPtr settings = MonitorSettings();
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);

  // The monitor layer covers the map only while the monitor display is on; otherwise the base
  // map itself is shown, so that the map stays visible with the monitor off.
  const auto monitor = MonitorDisplayOn.load() ? MonitorLayerBitmap.Get() : nullptr;
  if (monitor) {
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(whole, *monitor, QRectF(monitor->rect()));
  } else {
    painter.fillRect(whole, QColor::fromRgba(0xFF0000FF));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (const auto base = BaseMapBitmap.Get()) {
      if (base != FBaseSource || view.MapRect != FBaseRect || FBaseView.size() != target.size()) {
        FBaseView = ScaleImageArea(*base, view.MapRect, target.size());
        FBaseSource = base;
        FBaseRect = view.MapRect;
      }
      painter.drawImage(QPointF(0, 0), FBaseView);
    }
  }
  const bool eew = EventStateHas(esEEW);
  const bool replay = EventStateHas(esReplayEEW);
  if (eew || replay)
    if (const auto layer = EEWLayerBitmap.Get()) painter.drawImage(whole, *layer, QRectF(layer->rect()));
  if (const auto info = InfoLayerBitmap.Get()) painter.drawImage(whole, *info, QRectF(info->rect()));

  FMargin = settings->KMInfoPanelMargin;
  const TMapPosRec* preset = settings->MapPosRec(view.CurrentMapIndex);
  const TMapPosRec fallback;
  const TMapPosRec& rec = preset ? *preset : fallback;
  const bool inEEW = eew || replay;
  const QSize frame = target.size();
  auto place = [&](QSize size, TMapPos pos) { return PlacePanel(size, pos, frame, FMargin, FIndexRect.height()); };

  if (const auto panel = IndexPanelBitmap.Get()) {
    FIndexRect = place(panel->size(), inEEW ? rec.IndexPanelInEEW : rec.IndexPanelInNormal);
    if (FIndexRect.left() >= 0) painter.drawImage(FIndexRect.topLeft(), *panel);
  }
  const auto eewPanel = EEWPanelBitmap.Get();
  const auto replayPanel = ReplayPanelBitmap.Get();
  if (eew && eewPanel) {
    const QRect r = place(eewPanel->size(), rec.EEWPanel);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *eewPanel);
  } else if (replay && replayPanel) {
    const QRect r = place(replayPanel->size(), rec.EEWPanel);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *replayPanel);
  }
  if (const auto shindo = ShindoPanelBitmap.Get(); shindo && settings->ShindoEnabled) {
    const int rows = std::clamp(ShindoPanelHeight.load(), 0, shindo->height());
    if (rows > 0) {
      const QRect r = place(QSize(shindo->width(), rows), inEEW ? rec.ShindoPanelInEEW : rec.ShindoPanelInNormal);
      if (r.left() >= 0) painter.drawImage(r.topLeft(), *shindo, QRect(0, 0, shindo->width(), rows));
    }
  }
  if (const auto legend = LegendBitmap.Get()) {
    const QRect r = place(legend->size(), inEEW ? rec.ScalePanelInEEW : rec.ScalePanelInNormal);
    if (r.left() >= 0) painter.drawImage(r.topLeft(), *legend);
  }
  return true;
}

void TLayerCtrl::MonitorLayerPublished(TDateTime imageTime) {
  if (!FRunning || !MonitorDisplayOn.load()) return;
  TimerOnTimer();
  emit MonitorFrameComposed(imageTime.Ms());
}

void TLayerCtrl::TimerOnTimer() {
  FTimer.stop();
  ++FTicks;
  try {
    if (FBitmap && Compose(*FBitmap)) {
      if (!(IsMinimized && IsMinimized())) {
        QWidget* target = FrameViewOfMainWindow ? FrameViewOfMainWindow() : nullptr;
        if (!target) target = (MiniBoxVisible.load() && FMiniBox) ? FMiniBox.data() : FPaintBox.data();
        if (target) {
          target->update();
          ++FRepaints;
        }
      }
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TLayerCtrl.TimerOnTimer"), QString::fromUtf8(e.what()));
  }
  if (FRunning && !AppClosing.load()) FTimer.start();
}
