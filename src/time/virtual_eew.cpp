/*
 * Replays a past earthquake as an early warning on a clock set from outside. The constructor
 * copies what it needs from the record, loads the travel-time table and works out the intensity
 * and wave arrivals once. SetTime then turns each moment into seconds since origin and those into
 * front distances, from which the panel and the map layer are drawn and published. The destructor
 * clears the replay flag and withdraws both pictures, so the two published images must outlive the
 * object.
 */
#include "time/virtual_eew.h"

#include <QPainter>
#include <cmath>

#include "common/globals.h"
#include "common/log.h"
#include "geo/shindo.h"
#include "history/hist_groups.h"

namespace {
QColor Color(TAlphaColor c) { return QColor::fromRgba(c); }
}  // namespace

// Rounds down, so 10.7 km gives 10; zero, negative and NaN depths all fail the test and give 0.
int TVirtualEEW::DepthOf(const QString& depth) {
  const double km = HistDepthKm(depth);
  return km > 0 ? int(std::floor(km)) : 0;
}

// Qt also parses "nan" and "inf" as floats, hence the finite test besides ok.
float TVirtualEEW::MagnitudeOf(const QString& magnitude) {
  bool ok = false;
  const float m = magnitude.trimmed().toFloat(&ok);
  return ok && std::isfinite(m) ? m : 0;
}

TVirtualEEW::TVirtualEEW(const TEqHistRec& rec, TEEWSettingsPtr settings, int spanSec, TPublishedImage& panel,
                         TPublishedImage& layer)
    : FSettings(settings ? std::move(settings) : std::make_shared<const TEEWSettings>()),
      FSpanSec(spanSec),
      FPanelOut(panel),
      FLayerOut(layer),
      FSite(rec.EqHistSite),
      FOccurTime(rec.OccurDateTime),
      FEpicenter(rec.EpiCenterPos),
      FEpicenterName(rec.EpiCenterName),
      FDepth(DepthOf(rec.Depth)),
      FMagnitude(MagnitudeOf(rec.Magnitude)) {
  // The table comes first: the arrival calculation below and every SetTime dereference it.
  FSojihyo = LoadSojihyo();
  Guarded("TVirtualEEW.GetShindo", [&] { FShindo = GetShindo(FEpicenter, FMagnitude, FDepth); });
  Guarded("TVirtualEEW.LocationToSec", [&] {
    EEWLocationToSec(*FSojihyo, FEpicenter, FOccurTime, FDepth, FPWaveSec, FSWaveSec, FPWaveReached, FSWaveReached);
  });
  EventStateInclude(esReplayEEW);
}

TVirtualEEW::~TVirtualEEW() {
  EventStateExclude(esReplayEEW);
  FPanelOut.Set(nullptr);
  FLayerOut.Set(nullptr);
}

bool TVirtualEEW::IsOf(const TEqHistRec& rec) const {
  return rec.EqHistSite == FSite && rec.OccurDateTime == FOccurTime && rec.EpiCenterPos == FEpicenter;
}

// Both ends of the span count as inside. The current time moves before the front test, so it can
// advance while the picture stays.
void TVirtualEEW::SetTime(TDateTime t, const TCircleView& view) {
  if (t < FOccurTime || t > FOccurTime + std::chrono::seconds(FSpanSec)) return;
  FCurrentTime = t;
  // Whole seconds, the fraction dropped: 12.7 s after origin is drawn as 12.
  const float s = float((t - FOccurTime).count() / 1000);
  float p = 0, sd = 0;
  if (!EEWSecToDistance(*FSojihyo, s, FDepth, p, sd)) return;
  FPWaveDistance = p;
  FSWaveDistance = sd;
  UpdatePanel();
  DrawCircles(view);
  ++FDrawings;
}

void TVirtualEEW::UpdatePanel() {
  try {
    const TEEWSettings& settings = *FSettings;
    // Drawn at the main view's scale; a change of scale draws the whole panel again.
    if (const double scale = FrameScale.load(); FPanel.isNull() || FPanel.devicePixelRatio() != scale) {
      FPanel = ScaledImage(PanelSize, scale, QImage::Format_ARGB32);
      FFirstDraw = true;
    }
    QPainter p(&FPanel);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (FFirstDraw) {
      FFirstDraw = false;
      ++FTopDrawings;
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(QRect(QPoint(0, 0), PanelSize), Color(0xFF0000FF));
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      p.fillRect(QRect(0, 0, 160, 20), Color(0xFFFFFF00));
      p.setPen(Color(0xFF0000FF));
      p.setFont(PanelFont(11));
      p.drawText(QRect(0, 0, 160, 20), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                 QStringLiteral("-- タイムシフト --"));
      DrawPanelBody(p, FEpicenterName, FEpicenter, QString::number(FDepth) + QStringLiteral("km"), 0xFFFFFFFF);
      // SetImageFont gets the image itself, and a QImage takes one painter at a time, so this one
      // ends first. Beginning again resets its state, hence the repeated hint.
      p.end();
      SetImageFont(FPanel, QRect(4, 24, 74, 32), ifShindo, FShindo, settings);
      SetImageFont(FPanel, QRect(82, 24, 74, 32), ifMagnitude, FMagnitude, settings);
      p.begin(&FPanel);
      p.setRenderHint(QPainter::TextAntialiasing);
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(4, 128, 152, 24), Color(0xFF008000));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!FSWaveReached.IsZero()) {
      // Time left until the S wave reaches home: 7,900 ms shows 7, and 0 once it has arrived.
      const int64_t ms = (FSWaveReached - FCurrentTime).count();
      DrawSecondsLeft(p, ms > 0 ? ms / 1000 : 0, 0xFFFFFFFF);
    }
    p.end();
    // The conversion makes a separate image, so later painting on FPanel can't change the
    // published one.
    FPanelOut.Set(std::make_shared<const QImage>(FPanel.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TVirtualEEW.UpdatePanel"), ExceptionText(std::current_exception()));
  }
}

void TVirtualEEW::DrawCircles(const TCircleView& view) {
  try {
    const TEEWSettings& s = *FSettings;
    auto layer = std::make_shared<QImage>(LayerSize, QImage::Format_ARGB32_Premultiplied);
    layer->fill(Qt::transparent);
    {
      QPainter painter(layer.get());
      painter.setRenderHint(QPainter::Antialiasing);
      if (s.PWaveVisible) DrawWaveFront(painter, FEpicenter, FPWaveDistance, view, s.PWaveColor, s.PWaveBlend);
      if (s.SWaveVisible) DrawWaveFront(painter, FEpicenter, FSWaveDistance, view, s.SWaveColor, s.SWaveBlend);
      const QPoint centre = TEqEach::LayerPos(FEpicenter, view);
      // Drawn last, over the fronts; the offset of 8 centres the 16-pixel mark on the epicentre.
      painter.drawImage(QRect(centre.x() - 8, centre.y() - 8, 16, 16), EpicenterMark());
    }
    FLayerOut.Set(std::move(layer));
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TVirtualEEW.DrawPSCircles"), ExceptionText(std::current_exception()));
  }
}
