#pragma once
// TEqEach: one earthquake of the early-warning feed, all reports that share one ReportID. On each
// report it estimates the intensity and the P/S arrivals at home and asks the voice for an
// announcement; it keeps its state for the controller, draws the warning panel and its wave fronts.
// Used only on the controller's thread.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

#include "common/date_time.h"
#include "eew/eew_rec.h"
#include "eew/eew_settings.h"
#include "geo/sojihyo.h"
#include "sound/notify_audio.h"

enum TEqState : uint8_t { esNone, esActive, esFinal, esInactive, esWaitForDelete };

// The part of the base map the circle layer shows (base-map pixels and the zoom).
struct TCircleView {
  QRect MapRect;
  float MapZoom = 1.0f;
};

// How SetImageFont shows a value.
enum TImageFontKind : uint8_t {
  ifMagnitude,      // one decimal
  ifShindo,         // intensity, one decimal
  ifShindoSign,     // intensity class with -/+
  ifShindoStrength, // intensity class with 弱/強
  ifLPE,            // long-period class, one decimal
  ifLPEInteger,     // long-period class as an integer
};

// The panel glyphs (32 x 32 frame pixels drawn at `scale`, coverage in the red channel): 0-9 large
// digits, 10-19 small digits, 20 minus, 21 plus, 22 弱, 23 強.
constexpr int PanelGlyphCount = 24;
constexpr int PanelGlyphSize = 32;
const std::vector<QImage>& PanelGlyphs(double scale);
// The glyph numbers that show value as kind.
std::vector<int> GlyphsFor(TImageFontKind kind, float value);
// Draws value as one or two glyphs into rect (frame pixels) of a panel picture (Format_ARGB32, at
// any device pixel ratio).
void SetImageFont(QImage& panel, QRect rect, TImageFontKind kind, float value, const TEEWSettings& settings);

// The depth text of a report in km ("10km", " 10 KM ", "10"); 0 when it is not a number.
int DepthKm(const QString& depth);

// What a live and a replayed warning draw alike: the panel's font, the epicentre mark (32 x 32),
// the colour of the seconds left until the S wave, and one wave front on the circle layer.
const QFont& PanelFont(int pixelSize, bool bold = false);
const QImage& EpicenterMark();
TAlphaColor SecondsLeftColor(int64_t sec);
// The contrast ratio of two opaque colours, 1 (the same brightness) to 21 (black and white).
double ContrastRatio(TAlphaColor a, TAlphaColor b);
// The title's text colour on the title bar: the chosen colour where it reads (contrast 3:1 or
// more), else white, or black where white does not read either (the default blue text on the red
// bar of a warning or on the dark bar of a cancellation).
TAlphaColor TitleTextColor(TAlphaColor text, TAlphaColor back);
// The two figure boxes with their captions and the three lines of the epicentre, its position
// and "深さ ▸ " + depthLine; the report's source, when given, on the right of the epicentre's line.
void DrawPanelBody(QPainter& p, const QString& epicenterName, QPointF epicenter, const QString& depthLine,
                   TAlphaColor infoColor, const QString& source = {});
// The time box's text: "S波 到達" at 0, else the seconds left in their colour.
void DrawSecondsLeft(QPainter& p, int64_t sec, TAlphaColor textColor);
void DrawWaveFront(QPainter& painter, QPointF epicentre, float radiusKm, const TCircleView& view, TAlphaColor color,
                   int blend);

class TEqEach {
 public:
  static constexpr QSize PanelSize{160, 156};
  static constexpr int MaxAgeSec = 600;
  // Fronts are drawn from 10 s after origin and up to 180 s, while not wider than 2000 km.
  static constexpr int CircleFromSec = 10;
  static constexpr int CircleUntilSec = 180;
  static constexpr float CircleMaxKm = 2000;

  // table: the controller's, outlives this object; settings: as the earthquake was created (wave
  // and panel colours); voice: where announcements go (null: none).
  TEqEach(const TSojihyo& table, TEEWSettingsPtr settings, TVoiceQueue* voice);

  // Takes a report with a higher number than every earlier one; settings: the current ones
  // (thresholds and lists of the voice).
  void AddReport(PEEWRec rec, const TEEWSettings& settings);
  // Recomputes the state from the clock and the spans of settings.
  void CheckState(const TEEWSettings& settings);
  // A cancellation that repeats the latest report number.
  void DoCancel();
  // Another source's copy of the latest report says it is the final one (P2P's do not).
  void DoFinal();
  // Draws the warning panel (PanelSize frame pixels at FrameScale, Format_ARGB32; a panel of
  // another size or scale is made anew); the upper part only when a newer report
  // came since the last full drawing or force is set.
  void UpdatePanel2(QImage& panel, bool force = false);
  // Draws the wave fronts and the epicentre mark onto the circle layer.
  void DrawCircle(QImage& layer, const TCircleView& view);

  const QString& EqID() const { return FEqID; }
  int32_t LastReportNo() const { return FLastReportNo; }
  TEqState EqState() const { return FEqState; }
  bool Canceled() const { return FIsCancel; }
  bool IsTraining() const { return FIsTraining; }
  bool Sound() const { return FSound; }
  bool Visible() const { return FVisible; }
  QPointF Epicenter() const { return FEpicenter; }
  int Depth() const { return FDepth; }
  float Shindo() const { return FShindo; }
  float Distance() const { return FDistance; }
  TDateTime SWaveReached() const { return FSWaveReached; }
  float PWaveDistance() const { return FPWaveDistance; }
  float SWaveDistance() const { return FSWaveDistance; }
  const TEEWRec* LastRec() const { return FLastRec; }
  // Layer pixel of a point for a view.
  static QPoint LayerPos(QPointF lonLat, const TCircleView& view);

 private:
  void CheckNotification(const TEEWRec& rec, const TEEWSettings& settings);
  void DrawPanelTop(QImage& panel);
  void DrawTimeBox(QImage& panel);

  TDateTime FCreateTime;
  const TSojihyo& FSojihyoList;
  TEEWSettingsPtr FSettings;
  TVoiceQueue* FVoice;
  std::vector<PEEWRec> FEEWList;
  TEqState FEqState = esNone;
  const TEEWRec* FLastRec = nullptr;
  QString FEqID;
  TDateTime FOccurTime;
  int32_t FLastReportNo = 0;
  TDateTime FLastUpdateTime;
  QPointF FEpicenter;
  int FDepth = 0;
  float FMagnitude = 0;
  float FDistance = -1;
  float FShindo = 0;
  TDateTime FPWaveReached, FSWaveReached;
  float FPWaveSec = -1, FSWaveSec = -1;
  float FPWaveDistance = 0, FSWaveDistance = 0;
  bool FIsCancel = false;
  bool FIsTraining = false;
  bool FSound = false;
  bool FVisible = true;
  int32_t FDrawnLastReport = 0;
};
