#pragma once
// TVirtualEEW: an early warning replayed for an earthquake of the history (a Hi-net or JMA record)
// while the time slider shows the past. The estimate and the arrivals at home are computed once;
// every slider time inside the replay span redraws the replay panel and the wave fronts, which go
// to their own layer (ReplayPanelBitmap, ReplayLayerBitmap): a live warning keeps its own.
// While it exists the replayed-warning flag of EventState is set. GUI thread only.

#include <QImage>
#include <QPointF>
#include <QString>
#include <memory>

#include "common/date_time.h"
#include "common/published_image.h"
#include "common/records.h"
#include "eew/eew_settings.h"
#include "eew/eq_each.h"
#include "geo/sojihyo.h"

class TVirtualEEW {
 public:
  static constexpr QSize PanelSize{160, 156};
  static constexpr QSize LayerSize{300, 350};

  // rec: the history record replayed; settings: the wave and panel colours; span: seconds after
  // origin that the replay follows (TimeSlider.ViertualEEWSpan). panel, layer: where the pictures
  // are published (withdrawn again on destruction).
  TVirtualEEW(const TEqHistRec& rec, TEEWSettingsPtr settings, int spanSec, TPublishedImage& panel,
              TPublishedImage& layer);
  ~TVirtualEEW();
  TVirtualEEW(const TVirtualEEW&) = delete;
  TVirtualEEW& operator=(const TVirtualEEW&) = delete;

  // Follows the slider: inside the span the fronts of that moment are drawn; outside it, or with
  // no front on the surface yet, the last picture stays. view: the part of the map shown.
  void SetTime(TDateTime t, const TCircleView& view);

  // Whether this replay is of that record (the same event, whichever copy of it).
  bool IsOf(const TEqHistRec& rec) const;

  TDateTime OccurTime() const { return FOccurTime; }
  TDateTime CurrentTime() const { return FCurrentTime; }
  int Depth() const { return FDepth; }
  float Magnitude() const { return FMagnitude; }
  float Shindo() const { return FShindo; }
  float PWaveDistance() const { return FPWaveDistance; }
  float SWaveDistance() const { return FSWaveDistance; }
  TDateTime SWaveReached() const { return FSWaveReached; }
  // Pictures drawn so far: the panel's upper part, and the whole replay.
  int TopDrawings() const { return FTopDrawings; }
  int Drawings() const { return FDrawings; }

  // The depth of a history record in whole km ("50.0km" is 50); 0 when it is not a number.
  static int DepthOf(const QString& depth);
  // The magnitude of a history record; 0 when it is not a number.
  static float MagnitudeOf(const QString& magnitude);

 private:
  void UpdatePanel();
  void DrawCircles(const TCircleView& view);

  TEEWSettingsPtr FSettings;
  const int FSpanSec;
  TPublishedImage& FPanelOut;
  TPublishedImage& FLayerOut;
  TEqHistSite FSite;
  TDateTime FCurrentTime;
  TDateTime FOccurTime;
  QPointF FEpicenter;
  QString FEpicenterName;
  int FDepth = 0;
  float FMagnitude = 0;
  float FShindo = 0;
  TDateTime FPWaveReached, FSWaveReached;
  float FPWaveSec = -1, FSWaveSec = -1;
  float FPWaveDistance = 0, FSWaveDistance = 0;
  std::unique_ptr<TSojihyo> FSojihyo;
  QImage FPanel;
  bool FFirstDraw = true;
  int FTopDrawings = 0;
  int FDrawings = 0;
};
