/*
 * Holds the frame image and its widget, and ties the compositor, the base map, the legend and the
 * monitor pipeline together. Changes of map position go through SetView, which derives the visible
 * rectangle, publishes the view and tells the pipeline. A pan is a list of prepared steps that a
 * 50 ms timer plays one at a time. Creation of the parts may stop halfway, so later methods test
 * the compositor, map layer and legend before use.
 */
#include "map/main_page_form.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "common/globals.h"
#include "common/log.h"
#include "geo/tables.h"
#include "map/monitor_options.h"
#include "monitor/monitor_settings.h"
#include "monitor/monitor_state.h"
#include "options/options.h"

// Both pointers refer to members of the form and are read at each paint, so the form can swap the
// image or the flag without telling the widget.
TFramePaintBox::TFramePaintBox(const QImage* frame, const bool* repaint, QWidget* parent)
    : QWidget(parent), FFrame(frame), FRepaint(repaint) {
  setFixedSize(TMainPageForm::FrameWidth, TMainPageForm::FrameHeight);
  // Qt then leaves out clearing the background, which the frame covers completely.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFramePaintBox::paintEvent(QPaintEvent*) {
  if (!*FRepaint || !FFrame) return;
  QPainter painter(this);
  // The frame is drawn at this view's device pixel ratio: one frame pixel per device pixel.
  painter.drawImage(QRectF(0, 0, TMainPageForm::FrameWidth, TMainPageForm::FrameHeight), *FFrame);
}

TMainPageForm::TMainPageForm(TMonitorPipeline& pipeline, QWidget* parent) : QWidget(parent), FPipeline(pipeline) {
  auto* layout = new QVBoxLayout(this);  // Layout1
  layout->setContentsMargins(0, 0, 0, 0);
  FFrameBitmap = QImage(FrameWidth, FrameHeight, QImage::Format_ARGB32_Premultiplied);
  FFrameBitmap.fill(QColor::fromRgba(0xFF000000));
  PaintBox1 = new TFramePaintBox(&FFrameBitmap, &FRepaint, this);
  layout->addWidget(PaintBox1);
  MapMovingTimer.setInterval(50);
  connect(&MapMovingTimer, &QTimer::timeout, this, &TMainPageForm::MapMovingTimerTimer);
  // A failure skips the steps after it; what was created stays.
  try {
    FLayerCtrl = std::make_unique<TLayerCtrl>(&FFrameBitmap, PaintBox1);
    FMapLayer = std::make_unique<TMapLayer>([] { return DrawMapRecFrom(*Options().Snapshot()); });
    // The hook holds a plain pointer to the compositor, which is why the destructor removes it
    // first.
    FPipeline.SetLayerPublished([ctrl = FLayerCtrl.get()](TDateTime imageTime) { ctrl->MonitorLayerPublished(imageTime); });
    FPrefList = PreparePrefData();
    FEpicenterList = PrepareEpicenterList();
    FAreaList = PrepareAreaList();
    // Comes after the map layer is created, because the visible rectangle is limited by that
    // layer's size.
    SetView(TMapViewState{});
    FLayerCtrl->Start();
    FMapPosData = std::make_unique<TMapPosData>();
    const TMonitorSettingsPtr settings = MonitorSettings();
    // The preset centres are handed on when both preset 0 and preset 1 exist.
    if (const TMapPosRec* m0 = settings->MapPosRec(0))
      if (const TMapPosRec* m1 = settings->MapPosRec(1)) FMapPosData->SetPresetCenters(m0->Center, m1->Center);
    FKyoshinScale = std::make_unique<TKyoshinScale>();
    FKyoshinScale->SetFormat(acmap_s);
  } catch (...) {
  }
}

TMainPageForm::~TMainPageForm() {
  // The renderer's hook ends before the compositor it points at.
  FPipeline.SetLayerPublished(nullptr);
  MapMovingTimer.stop();
  if (FLayerCtrl) FLayerCtrl->Stop();
}

bool TMainPageForm::event(QEvent* event) {
  // Moved to a screen of another scale.
  if (event->type() == QEvent::ScreenChangeInternal) AdoptFrameScale();
  return QWidget::event(event);
}

void TMainPageForm::AdoptFrameScale() {
  const double scale = PaintBox1->devicePixelRatioF();
  // Nothing to do on the same scale, so repeated show events do not blank the frame.
  if (scale == FFrameBitmap.devicePixelRatio()) return;
  // Set before the redraws below, which size their pictures by it.
  FrameScale = scale;
  QImage frame = ScaledImage(QSize(FrameWidth, FrameHeight), scale, QImage::Format_ARGB32_Premultiplied);
  frame.fill(QColor::fromRgba(0xFF000000));
  // The move replaces the contents but not the address, so the paint box and the compositor keep
  // valid pointers to the frame.
  FFrameBitmap = std::move(frame);
  // The layers are drawn again at the new scale; until then the old ones are shown enlarged.
  FPipeline.ViewChanged();
  if (FKyoshinScale) FKyoshinScale->Redraw();
  // Forced, because the new frame is black and an ordinary tick might find its inputs unchanged.
  if (FLayerCtrl) FLayerCtrl->ForceRepaint();
}

void TMainPageForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  AdoptFrameScale();
  // Until the first show the paint box draws nothing.
  FRepaint = true;
  MapMovingTimer.start();
  // The automatic starts are requested once, on the first show, and not each time the page comes
  // back.
  if (FFirstShow) {
    FFirstShow = false;
    const TMonitorSettingsPtr s = MonitorSettings();
    if (s->KyoshinAutoStart) emit KMMainSwitchOn();
    if (s->EEWAutoStart) emit EEWSwitchOn();
    if (s->MonitorMonitorAutoStart) emit KMAnalyzeSwitchOn();
    if (s->ShindoAutoStart) emit ShindoSwitchOn();
  }
}

void TMainPageForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The remaining steps of a pan stay in the list, and the pan goes on when the timer starts
  // again.
  MapMovingTimer.stop();
}

void TMainPageForm::SetKyoshinEnabled(bool value) {
  if (value) {
    MapMoved = false;
    MapMovingTimer.start();
  } else {
    MapMovingTimer.stop();
  }
  FPipeline.SetDisplayOn(value);
}

void TMainPageForm::KyoshinIndexChanged() {
  FPipeline.Reroute();
  if (FKyoshinScale) FKyoshinScale->SetFormat(MonitorSettings()->LastIndex);
}

bool TMainPageForm::SetView(TMapViewState view) {
  // Written as a negation so that NaN is refused along with zero and negative zooms. The published
  // view then stays as it was.
  if (!(view.MapZoom > 0)) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.RecalcMapRect"), QStringLiteral("the zoom is not positive"));
    return false;
  }
  const int w = FMapLayer ? FMapLayer->Width() : 960;
  const int h = FMapLayer ? FMapLayer->Height() : 970;
  // The rectangle is computed from centre and zoom here; whatever the caller left in MapRect is
  // overwritten.
  view.MapRect = CalcMapRect(view.MapCenter, view.MapZoom, w, h);
  MapView.Set(view);
  // Announced after the view is set, so that a redraw started by it finds the new one.
  FPipeline.ViewChanged();
  return true;
}

void TMainPageForm::RecalcMapRect() { SetView(MapView.Get()); }

// Starts from the published view, so the preset index survives; each step of a pan relies on this.
void TMainPageForm::MapGoto(QPointF mapCenter, float mapZoom) {
  TMapViewState view = MapView.Get();
  view.MapCenter = mapCenter;
  view.MapZoom = mapZoom;
  SetView(view);
}

void TMainPageForm::SetMapZoom(double zoom) {
  TMapViewState view = MapView.Get();
  view.MapZoom = float(zoom);
  SetView(view);
}

void TMainPageForm::MapGotoByIndex(int index) {
  if (index < 0 || index >= PresetCount) return;
  try {
    const TMonitorSettingsPtr s = MonitorSettings();
    const TMapPosRec* target = s->MapPosRec(index);
    if (!target) throw std::runtime_error(qPrintable(QStringLiteral("no map preset %1").arg(index)));
    TMapViewState view = MapView.Get();
    if (s->MoveMapByPan) {
      const TMapPosRec* from = s->MapPosRec(view.CurrentMapIndex);
      // Thrown before anything has changed: a missing preset is logged and the map stays where it
      // is.
      if (!from) throw std::runtime_error(qPrintable(QStringLiteral("no map preset %1").arg(view.CurrentMapIndex)));
      // The pan runs from the centre of the current preset, not from wherever the map has been
      // moved since.
      MoveMap(from->Center, from->Zoom, target->Center, target->Zoom);
      view.CurrentMapIndex = index;
      // Only the index changes now, so panel positions switch to the new preset at once while
      // centre and zoom follow with the timer.
      MapView.Set(view);
    } else {
      view.MapCenter = target->Center;
      view.MapZoom = target->Zoom;
      view.CurrentMapIndex = index;
      SetView(view);
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.MapGotoByIndex"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MoveToInit() {
  // The test keeps a pan from starting again when preset 0 is already the current one.
  if (MapView.Get().CurrentMapIndex != 0) MapGotoByIndex(0);
}

void TMainPageForm::MoveMap(QPointF p1, float z1, QPointF p2, float z2) {
  try {
    if (p1 == p2) return;
    FMoveMapList = MoveMapSteps(p1, z1, p2, z2);
    // Playback begins at entry 1, passing over entry 0. A new pan replaces the steps of one still
    // running.
    FMoveMapIndex = 1;
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.MoveMap"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MapMovingTimerTimer() {
  try {
    if (!FMoveMapList.empty()) {
      if (FMoveMapIndex < int(FMoveMapList.size())) {
        const TMoveMapRec& step = FMoveMapList[size_t(FMoveMapIndex)];
        MapGoto(step.APoint, step.Zoom);
      }
      ++FMoveMapIndex;
      // Clearing the list ends the pan and makes later ticks idle. A list of 21 entries shows 1 to
      // 20 and is cleared on the 20th tick, after about one second.
      if (FMoveMapIndex >= int(FMoveMapList.size())) FMoveMapList.clear();
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.RepaintTimerTimer"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MapRedraw() {
  // The map comes first: the legend uses the contrast colour as it stands at the moment it is
  // redrawn.
  if (FMapLayer) FMapLayer->DrawMap();
  if (FKyoshinScale) FKyoshinScale->Redraw();  // its lines and mark follow the map's contrast colour
  FPipeline.ViewChanged();
}

bool TMainPageForm::SaveBitmap(const QString& fileName) { return FLayerCtrl && FLayerCtrl->SaveBitmap(fileName); }

void TMainPageForm::SetMiniPaintBox(QWidget* paintBox) {
  if (FLayerCtrl) FLayerCtrl->AddMiniBox(paintBox);
}
