#pragma once
// TMainPageForm: the main page. It shows the monitor pipeline's layers composed with the base map
// in one 300 x 350 view, which the main window places into its main page, and moves the map. It
// owns the frame picture, the compositor, the base map and the map view; the pipeline it shows is
// the runtime's. It switches the monitor display and re-routes the pollers when the displayed
// index changes.

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "common/records.h"
#include "map/kyoshin_scale.h"
#include "map/layer_ctrl.h"
#include "map/map_layer.h"
#include "map/map_motion.h"
#include "map/map_pos_data.h"
#include "map/monitor_pipeline.h"
#include "monitor/monitor_state.h"

// The view that shows the composed frame.
class TFramePaintBox : public QWidget {
 public:
  TFramePaintBox(const QImage* frame, const bool* repaint, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* FFrame;
  const bool* FRepaint;
};

class TMainPageForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int FrameWidth = TMonitorPipeline::LayerWidth;
  static constexpr int FrameHeight = TMonitorPipeline::LayerHeight;
  static constexpr int PresetCount = 14;

  explicit TMainPageForm(TMonitorPipeline& pipeline, QWidget* parent = nullptr);
  ~TMainPageForm() override;

  // The monitor display switch.
  void SetKyoshinEnabled(bool value);
  bool KyoshinON() const { return FPipeline.DisplayOn(); }
  void KyoshinIndexChanged();

  void MapGoto(QPointF mapCenter, float mapZoom);
  void MapGotoByIndex(int index);
  void SetMapZoom(double zoom);
  void MoveToInit();
  void RecalcMapRect();
  void MapRedraw();
  bool SaveBitmap(const QString& fileName);
  void SetMiniPaintBox(QWidget* paintBox);

  TMapLayer* MapLayer() const { return FMapLayer.get(); }
  const QImage& FrameBitmap() const { return FFrameBitmap; }
  TLayerCtrl* LayerCtrl() const { return FLayerCtrl.get(); }
  const std::vector<TPrefRec>& PrefList() const { return FPrefList; }
  const std::vector<TEpicenterRec>& EpicenterList() const { return FEpicenterList; }
  const std::vector<TAreaRec>& AreaList() const { return FAreaList; }
  const TMapPosData* MapPosData() const { return FMapPosData.get(); }

  // The pending steps of a map move and the next one to apply.
  const std::vector<TMoveMapRec>& MoveMapList() const { return FMoveMapList; }
  int MoveMapIndex() const { return FMoveMapIndex; }
  // One tick of the map-move timer.
  void MapMovingTimerTimer();

  QWidget* PaintBox1 = nullptr;
  QTimer MapMovingTimer;

 signals:
  // On the first show, once per auto-start setting that is set, in this order: monitor display,
  // early warning, reaction analysis, intensity list. The main window turns the switch on.
  void KMMainSwitchOn();
  void EEWSwitchOn();
  void KMAnalyzeSwitchOn();
  void ShindoSwitchOn();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Draws the frame, and has the layers drawn, at the main view's device pixel ratio.
  void AdoptFrameScale();
  // Writes the whole view at once (its rectangle computed from its centre and zoom) and wakes the
  // renderer; false, with the view unchanged, for a zoom that is not positive.
  bool SetView(TMapViewState view);
  void MoveMap(QPointF p1, float z1, QPointF p2, float z2);

  TMonitorPipeline& FPipeline;
  bool FRepaint = false;
  bool FFirstShow = true;
  QImage FFrameBitmap;
  std::unique_ptr<TLayerCtrl> FLayerCtrl;
  std::unique_ptr<TMapLayer> FMapLayer;
  std::vector<TMoveMapRec> FMoveMapList;
  int FMoveMapIndex = 0;
  std::vector<TPrefRec> FPrefList;
  std::vector<TEpicenterRec> FEpicenterList;
  std::vector<TAreaRec> FAreaList;
  std::unique_ptr<TMapPosData> FMapPosData;
  std::unique_ptr<TKyoshinScale> FKyoshinScale;
};
