#include "map/main_page_form.h"

#include <QFile>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include "common/globals.h"
#include "common/log.h"
#include "geo/tables.h"
#include "map/info_layer.h"
#include "map/monitor_options.h"
#include "monitor/kyoshin_access.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_settings.h"
#include "monitor/monitor_state.h"
#include "options/options.h"

TPollerSwitches RoutePollers(TKyoshinIndex shown, bool timeShiftOn, bool monitorAnalyzeOn, bool shindoOn,
                             bool displayOn, bool longPeriodOn) {
  TPollerSwitches s;
  s.A = monitorAnalyzeOn;
  s.B = shindoOn;
  if (timeShiftOn) return s;
  // The poller of the kind on display also keeps feeding its analysis while the display is off.
  if (shown == acmap_s) {
    s.A = displayOn || monitorAnalyzeOn;
  } else if (shown == jma_s) {
    s.B = displayOn || shindoOn;
  } else if (shown >= abrspmx_s) {
    s.SetL = true;
    s.L = longPeriodOn && displayOn;
  } else {
    s.SetC = true;
    s.C = displayOn;
  }
  return s;
}

TFramePaintBox::TFramePaintBox(const QImage* frame, const bool* repaint, QWidget* parent)
    : QWidget(parent), FFrame(frame), FRepaint(repaint) {
  setFixedSize(TMainPageForm::FrameWidth, TMainPageForm::FrameHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFramePaintBox::paintEvent(QPaintEvent*) {
  if (!*FRepaint || !FFrame) return;
  QPainter painter(this);
  const QRect r(0, 0, TMainPageForm::FrameWidth, TMainPageForm::FrameHeight);
  painter.drawImage(r, *FFrame, r);
}

TMainPageForm::TMainPageForm(TMainPageServices services, QWidget* parent)
    : QWidget(parent), FServices(std::move(services)) {
  auto* layout = new QVBoxLayout(this);  // Layout1
  layout->setContentsMargins(0, 0, 0, 0);
  FFrameBitmap = QImage(FrameWidth, FrameHeight, QImage::Format_ARGB32_Premultiplied);
  FFrameBitmap.fill(QColor::fromRgba(0xFF000000));
  PaintBox1 = new TFramePaintBox(&FFrameBitmap, &FRepaint, this);
  layout->addWidget(PaintBox1);
  MapMovingTimer.setInterval(50);
  connect(&MapMovingTimer, &QTimer::timeout, this, &TMainPageForm::MapMovingTimerTimer);
  FormCreate();
}

TMainPageForm::~TMainPageForm() { FormDestroy(); }

void TMainPageForm::FormCreate() {
  // A failure skips the steps after it; what was created stays.
  try {
    FFirstShow = true;
    FRepaint = false;
    FKyoshinON = false;
    MonitorDisplayOn = false;
    const TMonitorSettingsPtr settings = MonitorSettings();
    FLayerCtrl = std::make_unique<TLayerCtrl>(&FFrameBitmap, PaintBox1);
    FMapLayer = std::make_unique<TMapLayer>([] { return DrawMapRecFrom(*Options().Snapshot()); });
    if (FServices.CreateTimeControl) FTimeControl = FServices.CreateTimeControl();
    if (FServices.CreateNTPClient) FNTPClient = FServices.CreateNTPClient();
    FQueues = std::make_unique<TMonitorQueues>();
    SetKMList2(FQueues->KMListPool, settings->KyoshinListCount);
    FLongPeriodOn = settings->LPEnabled;
    auto makePoller = [this](TKyoshinType type, TKyoshinIndex index) {
      auto poller = std::make_unique<TKyoshinAccess>(type, index, *FQueues);
      poller->SetKyoshinEnabled(false);
      poller->Start();
      return poller;
    };
    FKyoshinA = makePoller(ktKyoshinA, acmap_s);
    FKyoshinB = makePoller(ktKyoshinB, jma_s);
    FKyoshinC = makePoller(ktKyoshinC, acmap_b);
    if (FLongPeriodOn) FKyoshinL = makePoller(ktKyoshinL, abrspmx_s);
    FKyoshinMainLayer = std::make_unique<TKyoshinLayer>(FrameWidth, FrameHeight, *FQueues);
    // The renderer ends before the compositor is destroyed.
    FKyoshinMainLayer->LayerPublished = [ctrl = FLayerCtrl.get()](TDateTime imageTime) {
      ctrl->MonitorLayerPublished(imageTime);
    };
    FKyoshinMainLayer->Start();
    FInfoLayer = std::make_unique<TInfoLayer>(FrameWidth, FrameHeight, *FQueues);
    FInfoLayer->Start();
    if (FServices.CreateNotifyAudio) FNotifyAudio = FServices.CreateNotifyAudio();
    FPrefList = PreparePrefData();
    FEpicenterList = PrepareEpicenterList();
    FAreaList = PrepareAreaList();
    TMapViewState view = MapView.Get();
    view.MapCenter = QPointF(137.1456, 38.4362);
    view.MapZoom = 1.0f;
    view.CurrentMapIndex = 0;
    MapView.Set(view);
    FMoveMapList.clear();
    RecalcMapRect();
    FLayerCtrl->Start();
    FMapPosData = std::make_unique<TMapPosData>();
    if (const TMapPosRec* m0 = settings->MapPosRec(0))
      if (const TMapPosRec* m1 = settings->MapPosRec(1)) FMapPosData->SetPresetCenters(m0->Center, m1->Center);
    FKyoshinScale = std::make_unique<TKyoshinScale>();
    FKyoshinScale->SetFormat(acmap_s);
  } catch (...) {
  }
}

void TMainPageForm::FormDestroy() {
  try {
    FEEWController.reset();
    FKyoshinAnalyze.reset();
    MonitorAnalyzeOn = false;
    FShindoAnalyze.reset();
    ShindoOn = false;
    FKyoshinA.reset();
    FKyoshinB.reset();
    FKyoshinC.reset();
    FKyoshinL.reset();
    FKyoshinMainLayer.reset();
    FTimeControl.reset();
    FNTPClient.reset();
    FNotifyAudio.reset();
    MapMovingTimer.stop();
    if (FLayerCtrl) FLayerCtrl->Stop();
    if (FQueues) {
      for (THandOverList<TKMList>* q :
           {&FQueues->DisplayQueue, &FQueues->AnalyzeQueue, &FQueues->ShindoQueue, &FQueues->KMListPool})
        while (q->Pop()) {
        }
      while (FQueues->PrefMaskQueue.Pop()) {
      }
    }
    FLayerCtrl.reset();
    FMapLayer.reset();
    FInfoLayer.reset();
    FQueues.reset();
    FPrefList.clear();
    FEpicenterList.clear();
    FAreaList.clear();
    FMoveMapList.clear();
    FMapPosData.reset();
    FKyoshinScale.reset();
    MonitorDisplayOn = false;
  } catch (const std::exception& e) {
    TLogRec rec;
    rec.DateTime = CorrectedNow();
    rec.LogType = ltError;
    rec.Message1 = QStringLiteral("TMainPageForm.FormDestroy");
    rec.Message2 = QString::fromUtf8(e.what());
    AppendLogRecord(AppDir, rec);
  }
}

void TMainPageForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FRepaint = true;
  MapMovingTimer.start();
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
  MapMovingTimer.stop();
}

TKyoshinAccess* TMainPageForm::Poller(TKyoshinType type) const {
  switch (type) {
    case ktKyoshinA: return FKyoshinA.get();
    case ktKyoshinB: return FKyoshinB.get();
    case ktKyoshinC: return FKyoshinC.get();
    case ktKyoshinL: return FKyoshinL.get();
    default: return nullptr;
  }
}

void TMainPageForm::SetKyoshinEnabled(bool value) {
  FKyoshinON = value;
  MonitorDisplayOn = value;
  if (value) {
    MapMoved = false;
    MapMovingTimer.start();
  } else {
    MapMovingTimer.stop();
  }
  if (!AppClosing.load()) KyoshinIndexChanged();
}

void TMainPageForm::KyoshinIndexChanged() {
  const TKyoshinIndex shown = MonitorSettings()->LastIndex;
  DisplayedKyoshinIndex = shown;
  const TPollerSwitches s =
      RoutePollers(shown, TimeShiftOn.load(), MonitorAnalyzeOn.load(), ShindoOn.load(), FKyoshinON, FLongPeriodOn);
  if (FKyoshinA) FKyoshinA->SetKyoshinEnabled(s.A);
  if (FKyoshinB) FKyoshinB->SetKyoshinEnabled(s.B);
  if (FKyoshinC) {
    if (s.SetC) FKyoshinC->SetKMIndex(shown);
    FKyoshinC->SetKyoshinEnabled(s.C);
  }
  if (FKyoshinL) {
    if (s.SetL) FKyoshinL->SetKMIndex(shown);
    FKyoshinL->SetKyoshinEnabled(s.L);
  }
  if (FKyoshinScale) FKyoshinScale->SetFormat(shown);
}

bool TMainPageForm::SwitchEEW() {
  try {
    if (!FEEWController) {
      if (!FServices.CreateEEWController) return false;
      FEEWController = FServices.CreateEEWController();
      return bool(FEEWController);
    }
    auto old = std::move(FEEWController);
    old.reset();
    return false;
  } catch (...) {
    return false;
  }
}

bool TMainPageForm::SwitchMonitor() {
  try {
    if (FKyoshinAnalyze) {
      MonitorAnalyzeOn = false;
      auto old = std::move(FKyoshinAnalyze);
      old.reset();
      return false;
    }
    if (!FServices.CreateKyoshinAnalyze || !FQueues) return false;
    FKyoshinAnalyze = FServices.CreateKyoshinAnalyze(*FQueues);
    MonitorAnalyzeOn = bool(FKyoshinAnalyze);
    return MonitorAnalyzeOn.load();
  } catch (...) {
    return false;
  }
}

bool TMainPageForm::SwitchShindo() {
  bool result = false;
  try {
    if (FShindoAnalyze) {
      ShindoOn = false;
      auto old = std::move(FShindoAnalyze);
      old.reset();
    } else if (FServices.CreateShindoAnalyze && FQueues) {
      FShindoAnalyze = FServices.CreateShindoAnalyze(*FQueues);
      ShindoOn = bool(FShindoAnalyze);
      result = ShindoOn.load();
    }
    KyoshinIndexChanged();
  } catch (...) {
    return false;
  }
  return result;
}

void TMainPageForm::RecalcMapRect() {
  try {
    TMapViewState view = MapView.Get();
    const int w = FMapLayer ? FMapLayer->Width() : 960;
    const int h = FMapLayer ? FMapLayer->Height() : 970;
    if (!(view.MapZoom > 0)) throw std::runtime_error("the zoom is not positive");
    view.MapRect = CalcMapRect(view.MapCenter, view.MapZoom, w, h);
    MapView.Set(view);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.RecalcMapRect"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MapGoto(QPointF mapCenter, float mapZoom) {
  TMapViewState view = MapView.Get();
  view.MapCenter = mapCenter;
  view.MapZoom = mapZoom;
  MapView.Set(view);
  RecalcMapRect();
  MapMoved = true;
  if (FQueues) FQueues->WakeRenderer();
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
      if (!from) throw std::runtime_error(qPrintable(QStringLiteral("no map preset %1").arg(view.CurrentMapIndex)));
      MoveMap(from->Center, from->Zoom, target->Center, target->Zoom);
    } else {
      MapGoto(target->Center, target->Zoom);
    }
    view = MapView.Get();
    view.CurrentMapIndex = index;
    MapView.Set(view);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.MapGotoByIndex"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MoveToInit() {
  if (MapView.Get().CurrentMapIndex != 0) MapGotoByIndex(0);
}

void TMainPageForm::MoveMap(QPointF p1, float z1, QPointF p2, float z2) {
  try {
    if (p1 == p2) return;
    FMoveMapList = MoveMapSteps(p1, z1, p2, z2);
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
      if (FMoveMapIndex >= int(FMoveMapList.size())) FMoveMapList.clear();
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TMainPageForm.RepaintTimerTimer"), QString::fromUtf8(e.what()));
  }
}

void TMainPageForm::MapRedraw() {
  if (FMapLayer) FMapLayer->DrawMap();
  if (FKyoshinScale) FKyoshinScale->Redraw();  // its lines and mark follow the map's contrast colour
  MapMoved = true;
  if (FQueues) FQueues->WakeRenderer();
}

bool TMainPageForm::SaveBitmap(const QString& fileName) { return FLayerCtrl && FLayerCtrl->SaveBitmap(fileName); }

void TMainPageForm::SetMiniPaintBox(QWidget* paintBox) {
  if (FLayerCtrl) FLayerCtrl->AddMiniBox(paintBox);
}
