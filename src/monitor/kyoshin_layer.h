#pragma once
// TKyoshinLayer: the monitor renderer. It turns each station list that reaches DisplayQueue into
// the monitor layer: the part of the base map in view, a veil over the reacting prefecture areas,
// the home marker, one spot per station and the inset of the south-western islands; and it draws
// the small panel that names the image kind and its time. Both pictures are published for the
// compositor (MonitorLayerBitmap, IndexPanelBitmap).

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "common/published_image.h"
#include "common/records.h"
#include "common/worker.h"
#include "monitor/monitor_queues.h"
#include "monitor/monitor_settings.h"

// One prefecture area of the mask table: its rectangle on the base map (right and bottom
// inclusive) and its pixels as a bit stream, row by row, least significant bit first.
struct TMaskEntry {
  int Index = 0;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::vector<uint32_t> Words;
};

// Reads the mask table; a line that does not parse ends the reading (logged).
std::vector<TMaskEntry> LoadMaskData(const QString& path = QStringLiteral(":/MaskData"));
// Paints value into every pixel of veil (a base-map sized ARGB32 picture) that a mask of an
// enabled area covers. Returns false when a mask runs outside the picture (the walk stops).
bool ApplyMasks(QImage& veil, const std::vector<TMaskEntry>& masks, const TPrefRecForMask& rec, TAlphaColor value);

// Everything one drawing of the layer needs, copied before drawing.
struct TLayerParams {
  int SpotSize = 1;
  int NoBlueSpot = 8;
  float PrefMaskOpacity = 0.3f;
  bool DrawHomeEnabled = true;
  int MarkerType = 1;
  float DrawHomeOpacity = 0.7f;
  QRect MapTrimRect{0, 0, 600, 700};
  bool IsInitMapPos = true;
  float Zoom = 1;
  bool NoiseReduction = false;
  bool MonitorReaction = false;  // EventState holds a reaction
  bool EEW = false;              // EventState holds an early warning
  QPoint HomeMapPos{-1, -1};
};

// The level a station is drawn with: NRScale or Scale; a station without a reading counts as -1
// when sorting and is never drawn.
int DrawLevel(const TKyoshinRec& rec, bool noiseReduction);
// Orders the stations so that higher levels are painted last (equal levels by name, descending).
void SortForDrawing(TKMList& list, bool noiseReduction);
// Where a station is drawn on the 300 x 350 layer, or false when it is not drawn there.
bool StationCenter(const TKyoshinRec& rec, const TLayerParams& p, QPoint& center);
// Draws the whole layer into target. baseView and veilView are the base map and the veil cut to
// the view and scaled to the layer (ScaleImageArea), or null.
void DrawMonitorLayer(QImage& target, TKMList& list, const TLayerParams& p, const QImage* baseView,
                      const QImage* veilView, const QImage* inset, const std::atomic<bool>* stop = nullptr);

class TKyoshinLayer {
 public:
  TKyoshinLayer(int width, int height, TMonitorQueues& queues, const QString& maskPath = QStringLiteral(":/MaskData"));
  ~TKyoshinLayer();
  TKyoshinLayer(const TKyoshinLayer&) = delete;
  TKyoshinLayer& operator=(const TKyoshinLayer&) = delete;

  void Start();

  // Called on the renderer's thread after each monitor layer it publishes, with the image time the
  // layer shows, so that the frame need not wait for the compositor's next tick. Set before Start.
  std::function<void(TDateTime imageTime)> LayerPublished;

  int MaskCount() const { return int(FMaskList.size()); }
  // Pictures drawn so far (for tests).
  int Drawn() const { return FDrawn.load(); }
  // The veil in base-map pixels, as last applied (null when none), for tests.
  std::shared_ptr<const QImage> Veil() const;
  QRect KMInfoRect() const { return FKMInfoRect; }

 private:
  void Execute();
  // Draws the newest list that arrived, or the last one again after a mask or a map move.
  void RenderPending();
  TLayerParams ReadParams();
  void SetKMInfo();
  void DrawInfoPanel();
  void DrawLayer(const TLayerParams& p);
  void HandleMask(std::unique_ptr<TPrefRecForMask> rec);

  const int FWidth, FHeight;
  TMonitorQueues& FQueues;

  std::unique_ptr<TKMList> FKMList;
  TKyoshinIndex FKyoshinIndex = acmap_s;
  std::vector<TMaskEntry> FMaskList;
  std::unique_ptr<TPrefRecForMask> FPrefRec;
  float FReactedBlendRate = 0.3f;
  std::shared_ptr<QImage> PrefMaskBitmap;  // base-map sized veil, owned by the thread
  std::shared_ptr<const QImage> FVeilSeen;
  int FVeilGeneration = 0;
  // The base map and the veil cut to the view, kept until the view or the picture changes.
  std::shared_ptr<const QImage> FBaseSource;
  QRect FBaseRect;
  QImage FBaseView;
  int FVeilViewGeneration = -1;
  QRect FVeilRect;
  QImage FVeilView;
  mutable std::mutex FVeilLock;
  bool FVeilEmpty = true;

  TMonitorSettingsPtr FSettings;
  QRect FKMInfoRect, FKMIndexRect, FKMTimeRect;
  QFont FIndexFont, FTimeFont;
  TImagePool FLayers;
  TImagePool FPanels;
  std::atomic<int> FDrawn{0};
  TWorker FWorker{QStringLiteral("TKyoshinLayer")};
};
