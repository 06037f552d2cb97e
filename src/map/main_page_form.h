#pragma once
// TMainPageForm: the owner of the live monitor. It creates and ends the monitor threads, the
// hand-over lists, the frame picture and the map view; it switches the monitor display, the
// reaction analysis, the intensity list and the early-warning controller, re-routes the pollers
// when the displayed index changes, and moves the map. Its visible part is one 300 x 350 view of
// the composed frame, which the main window places into its main page.

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "map/kyoshin_scale.h"
#include "common/records.h"
#include "map/layer_ctrl.h"
#include "map/map_layer.h"
#include "map/map_motion.h"
#include "map/map_pos_data.h"
#include "monitor/monitor_queues.h"

class TKyoshinAccess;
class TKyoshinLayer;
class TInfoLayer;

// The threads of other parts that the page owns. Each factory returns an object whose release ends
// and waits for its thread; a missing factory leaves the function off.
struct TMainPageServices {
  using TWorker = std::shared_ptr<void>;
  std::function<TWorker()> CreateTimeControl;
  std::function<TWorker()> CreateNTPClient;
  std::function<TWorker()> CreateNotifyAudio;
  std::function<TWorker()> CreateEEWController;
  std::function<TWorker(TMonitorQueues&)> CreateKyoshinAnalyze;
  std::function<TWorker(TMonitorQueues&)> CreateShindoAnalyze;
};

// Which pollers run for a displayed index and the switches (first matching row wins).
struct TPollerSwitches {
  bool A = false, B = false, C = false, L = false;
  bool SetC = false, SetL = false;  // C or L takes the displayed index
};
TPollerSwitches RoutePollers(TKyoshinIndex shown, bool timeShiftOn, bool monitorAnalyzeOn, bool shindoOn,
                             bool displayOn, bool longPeriodOn);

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
  static constexpr int FrameWidth = 300;
  static constexpr int FrameHeight = 350;
  static constexpr int PresetCount = 14;

  explicit TMainPageForm(TMainPageServices services = {}, QWidget* parent = nullptr);
  ~TMainPageForm() override;

  // The monitor display switch.
  void SetKyoshinEnabled(bool value);
  bool KyoshinON() const { return FKyoshinON; }
  void KyoshinIndexChanged();
  bool SwitchEEW();
  bool SwitchMonitor();
  bool SwitchShindo();

  void MapGoto(QPointF mapCenter, float mapZoom);
  void MapGotoByIndex(int index);
  void MoveToInit();
  void RecalcMapRect();
  void MapRedraw();
  bool SaveBitmap(const QString& fileName);
  void SetMiniPaintBox(QWidget* paintBox);

  TMapLayer* MapLayer() const { return FMapLayer.get(); }
  const QImage& FrameBitmap() const { return FFrameBitmap; }
  TLayerCtrl* LayerCtrl() const { return FLayerCtrl.get(); }
  TMonitorQueues& Queues() { return *FQueues; }
  TKyoshinAccess* Poller(TKyoshinType type) const;
  const std::vector<TPrefRec>& PrefList() const { return FPrefList; }
  const std::vector<TEpicenterRec>& EpicenterList() const { return FEpicenterList; }
  const std::vector<TAreaRec>& AreaList() const { return FAreaList; }
  const TMapPosData* MapPosData() const { return FMapPosData.get(); }
  bool EEWControllerOn() const { return bool(FEEWController); }
  bool KyoshinAnalyzeOn() const { return bool(FKyoshinAnalyze); }
  bool ShindoAnalyzeOn() const { return bool(FShindoAnalyze); }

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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void MoveMap(QPointF p1, float z1, QPointF p2, float z2);

  TMainPageServices FServices;
  bool FRepaint = false;
  bool FFirstShow = true;
  QImage FFrameBitmap;
  std::unique_ptr<TLayerCtrl> FLayerCtrl;
  std::unique_ptr<TMapLayer> FMapLayer;
  std::unique_ptr<TMonitorQueues> FQueues;
  std::unique_ptr<TKyoshinAccess> FKyoshinA, FKyoshinB, FKyoshinC, FKyoshinL;
  TMainPageServices::TWorker FKyoshinAnalyze, FShindoAnalyze, FEEWController;
  TMainPageServices::TWorker FTimeControl, FNTPClient, FNotifyAudio;
  std::unique_ptr<TKyoshinLayer> FKyoshinMainLayer;
  std::unique_ptr<TInfoLayer> FInfoLayer;
  bool FKyoshinON = false;
  bool FLongPeriodOn = false;
  std::vector<TMoveMapRec> FMoveMapList;
  int FMoveMapIndex = 0;
  std::vector<TPrefRec> FPrefList;
  std::vector<TEpicenterRec> FEpicenterList;
  std::vector<TAreaRec> FAreaList;
  std::unique_ptr<TMapPosData> FMapPosData;
  std::unique_ptr<TKyoshinScale> FKyoshinScale;
};
