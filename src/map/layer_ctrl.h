#pragma once
// TLayerCtrl: the compositor. On a 50 ms timer of the GUI thread it stacks the published layers
// into the frame picture (base map or monitor layer, warning layer, information layer) and places
// the panels (information, warning or replay, intensity list, legend) in the corners that the
// current map preset names; then it repaints the control that shows the frame. A tick whose layers,
// switches and view are the ones of the last frame makes no new frame. A new monitor layer is
// composed at once, without waiting for the tick. While the monitor image on display is not
// current, a notice on the map says how old it is and why nothing newer arrives.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "common/date_time.h"
#include "common/published_image.h"
#include "common/records.h"
#include "monitor/monitor_reception.h"
#include "monitor/monitor_settings.h"

class QPainter;

// Everything a frame is made of; equal inputs make the same frame. The layers are compared by
// their publication, so a layer redrawn in place is new too.
struct TFrameInputs {
  TPublication Monitor, BaseMap, EEWLayer, ReplayLayer, InfoLayer;
  TPublication IndexPanel, EEWPanel, ReplayPanel, ShindoPanel, Legend;
  TMonitorSettingsPtr Settings;
  QRect MapRect;
  int MapIndex = 0;
  int ShindoRows = 0;
  uint8_t EventState = 0;
  bool MonitorDisplayOn = false;
  TReceptionNotice Reception;
  bool operator==(const TFrameInputs&) const = default;

  // The published layers and the switches as they are now.
  static TFrameInputs Current();
  // A layer of a drawing thread is out: until then there is nothing to compose.
  bool AnyLayerReady() const;
};

class TLayerCtrl : public QObject {
  Q_OBJECT
 public:
  static constexpr int Interval = 50;

  // bitmap: the frame (owned by the caller, outlives this object); paintBox: the main view.
  TLayerCtrl(QImage* bitmap, QWidget* paintBox, QObject* parent = nullptr);
  ~TLayerCtrl() override;

  void Start();
  void Stop();
  // Composes and repaints at once, changed or not.
  void ForceRepaint();
  // From any thread: a new monitor layer showing imageTime is out. The GUI thread composes the
  // frame as soon as it can rather than on the next tick.
  void MonitorLayerPublished(TDateTime imageTime);
  bool Running() const { return FRunning; }
  bool SaveBitmap(const QString& fileName);
  void AddMiniBox(QWidget* miniBox) { FMiniBox = miniBox; }

  // The main window tells which view to repaint: its own frame view (or null), and whether it is
  // minimised. Without these the main view (or the mini view while one is visible) is repainted.
  std::function<QWidget*()> FrameViewOfMainWindow;
  std::function<bool()> IsMinimized;

  // Stacks the layers into target. False when no producer has published a layer.
  bool Compose(QImage& target);
  // The top-left corner of a panel of the given size at pos; x = -1 for mpNone.
  static QRect PlacePanel(QSize panel, TMapPos pos, QSize frame, int margin, int indexHeight);
  QRect IndexRect() const { return FIndexRect; }
  int Ticks() const { return FTicks; }
  int Frames() const { return FFrames; }
  int Repaints() const { return FRepaints; }
  // One tick of the frame timer.
  void TimerOnTimer();

 signals:
  // A frame holding the monitor layer of that image time was composed.
  void MonitorFrameComposed(qint64 imageTimeMs);
  // The reception notice changed; empty text when the image on display is current again.
  void ReceptionNoticeChanged(const QString& text);

 private:
  void Compose(QImage& target, const TFrameInputs& in);
  static void DrawReceptionNotice(QPainter& painter, QSize frame, const TReceptionNotice& notice);
  Q_INVOKABLE void ComposePublishedLayer();

  QImage* FBitmap;
  QPointer<QWidget> FPaintBox;
  QPointer<QWidget> FMiniBox;
  QTimer FTimer;
  int FMargin = 4;
  QRect FIndexRect;
  int FTicks = 0;
  int FFrames = 0;
  int FRepaints = 0;
  // What the last frame was made of, and the control last repainted.
  TFrameInputs FLastInputs;
  QPointer<QWidget> FLastTarget;
  QString FReceptionText;
  // Image time of the monitor layer announced and not yet composed (0: none).
  std::atomic<int64_t> FPublishedLayerMs{0};
  bool FRunning = false;
  // The base map cut to the view, kept until the view or the map changes.
  std::shared_ptr<const QImage> FBaseSource;
  QRect FBaseRect;
  QImage FBaseView;
};
