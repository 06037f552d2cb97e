#pragma once
// Process-wide values of the live monitor: the map view (written by the main page on the GUI
// thread, read by the renderers), the switches of the main page and the picture layers that the
// renderers publish for the compositor.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <atomic>
#include <mutex>

#include "common/date_time.h"
#include "common/published_image.h"
#include "common/records.h"

// The part of the base map in view. Several fields change together, so readers take a copy.
struct TMapViewState {
  QPointF MapCenter{137.1456, 38.4362};  // longitude, latitude
  float MapZoom = 1.0f;
  QRect MapRect;  // in base-map pixels; Left, Top, Right, Bottom as whole edges
  int CurrentMapIndex = 0;
};

class TMapView {
 public:
  TMapViewState Get() const {
    std::lock_guard lock(FMutex);
    return FState;
  }
  void Set(const TMapViewState& s) {
    std::lock_guard lock(FMutex);
    FState = s;
    ++FWrites;
  }
  // How many times the view was written.
  int Writes() const {
    std::lock_guard lock(FMutex);
    return FWrites;
  }

 private:
  mutable std::mutex FMutex;
  TMapViewState FState;
  int FWrites = 0;
};

// MapRect is kept as (Left, Top, width, height); its Right and Bottom edges are Left + width and
// Top + height.
inline int MapRectRight(const QRect& r) { return r.left() + r.width(); }
inline int MapRectBottom(const QRect& r) { return r.top() + r.height(); }

// Written by TMainPageForm (the map moves), one Set per view change.
extern TMapView MapView;
// Raised whenever the map moves (TMonitorPipeline::ViewChanged); the monitor renderer redraws from
// the list it holds and clears it.
extern std::atomic<bool> MapMoved;
// The user's home in base-map pixels, written by TMonitorPipeline::MoveHome from the location
// settings; one value so that a reader never sees half of a move.
extern std::atomic<QPoint> HomeMapPosition;
inline QPoint HomeMapPos() { return HomeMapPosition.load(); }
inline void SetHomeMapPos(QPoint p) { HomeMapPosition = p; }

// The monitor index on display (NonUI.LastIndex), mirrored for the pollers by TMonitorPipeline.
extern std::atomic<uint8_t> DisplayedKyoshinIndex;
// Switches of the main page; written by TMonitorPipeline.
extern std::atomic<bool> MonitorDisplayOn;
extern std::atomic<bool> MonitorAnalyzeOn;
extern std::atomic<bool> ShindoOn;

// Layers and panels read by the compositor; null while their producer has drawn nothing. Each
// publication is a new version, which is what tells the compositor that a layer is ready.
// Monitor layer and index panel: TKyoshinLayer. Information layer: TInfoLayer. Early-warning layer
// and panel: TEEWCtrl while the early warning is on. Replay layer and panel: TVirtualEEW while a
// replay exists. The intensity-list panel belongs to a part not built yet.
extern TPublishedImage MonitorLayerBitmap;
extern TPublishedImage IndexPanelBitmap;
extern TPublishedImage InfoLayerBitmap;
extern TPublishedImage EEWLayerBitmap;
extern TPublishedImage EEWPanelBitmap;
extern TPublishedImage ReplayLayerBitmap;
extern TPublishedImage ReplayPanelBitmap;
extern TPublishedImage ShindoPanelBitmap;
extern std::atomic<int> ShindoPanelHeight;
// Image time of the station list on display; written by TKyoshinLayer.
extern std::atomic<int64_t> DisplayedTimeMs;
inline TDateTime DisplayedTime() { return TDateTime::FromMs(DisplayedTimeMs.load()); }
