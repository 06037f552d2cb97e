#pragma once
// Enumerations and records shared by the whole program.

#include <QByteArray>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/date_time.h"

using TAlphaColor = uint32_t;  // ARGB

// The 25 monitor image kinds; _s is the surface sensor, _b the borehole sensor.
enum TKyoshinIndex : uint8_t {
  acmap_s, acmap_b, jma_s, jma_b, vcmap_s, vcmap_b, dcmap_s, dcmap_b,
  rsp0125_s, rsp0125_b, rsp0250_s, rsp0250_b, rsp0500_s, rsp0500_b, rsp1000_s, rsp1000_b,
  abrspmx_s, abrsp1s_s, abrsp2s_s, abrsp3s_s, abrsp4s_s, abrsp5s_s, abrsp6s_s, abrsp7s_s,
  shifted_acmap_s,
};
constexpr int KyoshinIndexCount = 25;

enum TKyoshinType : uint8_t { ktKyoshinA, ktKyoshinB, ktKyoshinC, ktKyoshinL, ktTimeShift };
enum TPrefReacted : uint8_t { prNone, prPref, prSpot };
enum TPrefMaskType : uint8_t { pmtBegin, pmtNormal, pmtEnd };
enum TMapPos : uint8_t {
  mpNone, mpLeftTop, mpRightTop, mpRightBottom, mpLeftBottom,
  mpLeftTopwIndex, mpRightTopwIndex, mpRightBottomwIndex, mpLeftBottmwIndex,
};
enum TTimerType : uint8_t { ttOnce, ttRepeat };
enum TWindowCtrl : uint8_t { wcMainOnly, wcSubOnly, wcBoth, wcMinimize };
enum TLogType : uint8_t { ltError, ltInfo, ltEEW, ltKMAnalyze, ltNetError };
enum class TTextAlign : uint8_t { Center, Leading, Trailing };

// URL word of an image kind ("acmap_s"; shifted_acmap_s also gives "acmap_s").
QString KyoshinIndexName(TKyoshinIndex index);
// Display caption ("地表最大加速度" ...).
QString KyoshinIndexCaption(TKyoshinIndex index);
// Log name of a poller type ("KyoshinA", "ktKyoshinB" ...).
QString KyoshinTypeName(TKyoshinType type);

constexpr uint8_t NoScale = 255;  // level of a station without a reading
constexpr int PrefAreaCount = 51;

// One monitor station.
struct TKyoshinRec {
  int Index = 0;
  TKyoshinIndex KMIndex = acmap_s;
  TDateTime DateTime;
  QString Name;
  QString NameAlpha;
  int AreaCode = 0;
  int PrefCode = 0;
  int PrefIndex = 0;
  QPointF GeoPoint;    // X = longitude, Y = latitude
  QPoint ScanPoint;    // pixel in the monitor image
  QPoint DispPoint;    // pixel on the base map
  TAlphaColor Color = 0;
  uint8_t Scale = NoScale;
  uint8_t NRScale = 0;
  float Average = 0;
  bool Reacted = false;
  bool PrefReacted = false;
  float Distance = 0;
  int Trace64Index = 255;
};

// A station list: one record per station of the station table, sorted by Index. A fixed set of
// these circulates between the pool and the queues, so the image cycle allocates nothing.
struct TKMList {
  std::vector<TKyoshinRec> Items;
};
// Copies every field but NameAlpha element by element; false when the lengths differ.
bool CopyKMList(const TKMList& from, TKMList& to);

struct TKyoshinPrefRec {
  int Index = 0;
  TDateTime DateTime;
  QString Name;
  int Code = 0;
  QPointF GeoPoint;
  QPoint DispPoint;
  int SpotNo = 0;
  int ReactedSpotNo = 0;
  float Rate = 0;
  int TempCount = 0;
  TPrefReacted Reacted = prNone;
  uint8_t MaxScale = 0;
  uint8_t MaxScaleLong = 0;
  TPrefReacted ReactedLong = prNone;
};

struct TPrefRec {
  int Code = 0;
  int Area = 0;
  QString Name;
  QPointF GeoPoint;
  QPoint DispPoint;
};

struct TPrefRecSub {
  QString Name;
  int MaxScale = 0;
  QPoint Point0;
  QPoint Point1;
  bool Enabled = false;
  TTextAlign Align = TTextAlign::Center;
};

// Reaction state of the 51 prefecture areas, from the analysis to the renderers.
struct TPrefRecForMask {
  explicit TPrefRecForMask(TPrefMaskType maskType) : MaskType(maskType) {}
  TPrefMaskType MaskType;
  std::array<TPrefRecSub, PrefAreaCount> PrefRecSub;
};

struct TAreaRec {
  int Code = 0;
  QString Name;
};
using TEpicenterRec = TAreaRec;

// One map preset.
struct TMapPosRec {
  QString Name;
  QPointF Center;  // longitude, latitude
  float Zoom = 1;
  TMapPos IndexPanelInNormal = mpNone;
  TMapPos IndexPanelInEEW = mpNone;
  TMapPos EEWPanel = mpNone;
  TMapPos ShindoPanelInNormal = mpNone;
  TMapPos ShindoPanelInEEW = mpNone;
  TMapPos ScalePanelInNormal = mpNone;
  TMapPos ScalePanelInEEW = mpNone;
};

// Colours of the base map.
struct TDrawMapRec {
  bool IsSeaMono = true;
  TAlphaColor SeaMono = 0, SeaGrad1 = 0, SeaGrad2 = 0;
  bool IsJapanMono = true;
  TAlphaColor JapanMono = 0, JapanGrad1 = 0, JapanGrad2 = 0;
  bool IsForeignDraw = true;
  bool IsForeignMono = true;
  TAlphaColor ForeignMono = 0, ForeignGrad1 = 0, ForeignGrad2 = 0;
  bool IsKenkyoDraw = true;
  float KenkyoBlend = 1;
};

// One entry of the main window's timer events. OnNotify sets Done to end a repeating event.
struct TTimerRec {
  int Index = -1;
  TTimerType TimerType = ttOnce;
  int Interval = 0;  // ms
  std::function<void(bool& Done)> OnNotify;
  int64_t NextMs = 0;  // when it is due, on the monotonic clock
};

// One entry of the main window's window-state stack; ActiveTab is a page index, -1 for none.
struct TWindowStateRec {
  TWindowCtrl AWindowCtrl = wcMainOnly;
  int ActiveTab = -1;
  bool AByUser = false;
  bool InnerSub = false;
};

// Sources of the earthquake history; asKisho is JMA.
enum TEqHistSite : uint8_t { asNone, asHinet, asKisho, asAquaReal, asAquaRapid, asAquaHypo, asAquaMt, asAquaCmt };

// One reported earthquake of the history.
struct TEqHistRec {
  TEqHistSite EqHistSite = asNone;
  TDateTime AcquisitionTime;
  QString EpiCenterName;
  TDateTime OccurDateTime;
  QPointF EpiCenterPos;  // X = longitude, Y = latitude
  QString Depth;
  QString Magnitude;
  QString MapUrl;
  QByteArray MapStream;  // the source's map image; empty when its download failed
  QString DetailsText;
};

struct TLogRec {
  TDateTime DateTime;
  TLogType LogType = ltInfo;
  QString Message1;
  QString Message2;
  // Message1 is a whole text written as it is (no time, no line end added): WriteLogText.
  bool Verbatim = false;
};

struct TDebugRec {
  TDateTime DateTime;
  QString Text;
};

struct TInfoRec {
  QString Text;
  TDateTime DateTime;
};
