/*
 * Draws the monitor picture on a worker thread and publishes it as finished images. RenderPending
 * takes the newest station list from DisplayQueue and the waiting masks from PrefMaskQueue, then
 * DrawInfoPanel and DrawLayer paint from one set of parameters read by ReadParams. DrawLayer keeps
 * scaled cuts of the base map and of the veil between frames and hands them to DrawMonitorLayer,
 * which stacks map, veil, inset, home marker and stations. The current list stays in FKMList, so a
 * moved map or a changed veil can be redrawn without new data.
 */
#include "monitor/kyoshin_layer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "common/globals.h"
#include "common/log.h"
#include "common/published_image.h"
#include "geo/tables.h"
#include "monitor/image_scale.h"
#include "monitor/monitor_state.h"

namespace {
const QRect InsetRect(0, 54, 145, 120);
// The inset shows its part of the base map at half scale whatever the zoom:
// map pixel * InsetScale - offset = layer pixel.
constexpr double InsetScale = 0.5;
// With these offsets the inset takes map x 30 to 318 and y 730 to 969: x 30 gives 15 - 15 = 0, the
// left edge, and y 730 gives 365 - 311 = 54, the top edge.
constexpr int InsetOffsetX = 15;
constexpr int InsetOffsetY = 311;
constexpr double InsetLatitude = 30.0;

QColor Argb(TAlphaColor c) { return QColor::fromRgba(c); }

// In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Station, home marker and view offset
// all go through this function, so they agree to the pixel.
int RoundHalfEven(double v) { return int(std::nearbyint(v)); }
// At least 1, because QFont::setPixelSize does not accept zero or a negative size.
int FramePixels(float size) { return std::max(1, int(std::lround(size))); }
}  // namespace

// Reads one mask per line. The first bad line ends the reading with a log entry, and the masks
// before it are still returned. ApplyMasks finds an area by its position in this vector and not by
// Index, so dropping a single line would shift all later areas.
std::vector<TMaskEntry> LoadMaskData(const QString& path) {
  std::vector<TMaskEntry> masks;
  try {
    const QStringList lines = ReadTextLines(path);
    if (lines.isEmpty()) throw std::runtime_error("the mask table cannot be read");
    for (const QString& line : lines) {
      if (line.trimmed().isEmpty()) continue;
      const QStringList f = line.split(QLatin1Char(','));
      if (f.size() < 6) throw std::runtime_error("a mask line has too few fields");
      TMaskEntry m;
      bool ok[5];
      m.Index = f[0].trimmed().toInt(&ok[0]);
      m.Left = f[1].trimmed().toInt(&ok[1]);
      m.Top = f[2].trimmed().toInt(&ok[2]);
      m.Right = f[3].trimmed().toInt(&ok[3]);
      m.Bottom = f[4].trimmed().toInt(&ok[4]);
      // Right and Bottom are inclusive, so Right equal to Left is a valid mask one pixel wide.
      if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || m.Right < m.Left || m.Bottom < m.Top)
        throw std::runtime_error(qPrintable(QStringLiteral("bad mask rectangle in line %1").arg(masks.size())));
      const QStringList words = f[5].split(QLatin1Char(' '), Qt::SkipEmptyParts);
      m.Words.reserve(size_t(words.size()));
      for (const QString& w : words) {
        bool wordOk = false;
        // A word is hexadecimal with a leading "$": "$1F" gives 31. Without the "$", or with more
        // than 32 bits, wordOk stays false and the line is refused.
        const uint32_t v = w.startsWith(QLatin1Char('$')) ? w.mid(1).toUInt(&wordOk, 16) : 0;
        if (!wordOk) throw std::runtime_error(qPrintable(QStringLiteral("bad mask word '%1'").arg(w)));
        m.Words.push_back(v);
      }
      masks.push_back(std::move(m));
    }
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinLayer.LoadMaskData"), QString::fromUtf8(e.what()));
  }
  return masks;
}

// Writes value into the veil for each enabled area. The veil must have 32 bits per pixel, since
// value is stored as it is, without blending. On false, the areas before the offending one are
// already painted; rectangles of disabled areas are not checked.
bool ApplyMasks(QImage& veil, const std::vector<TMaskEntry>& masks, const TPrefRecForMask& rec, TAlphaColor value) {
  for (int i = 0; i < PrefAreaCount && i < int(masks.size()); ++i) {
    if (!rec.PrefRecSub[size_t(i)].Enabled) continue;
    const TMaskEntry& m = masks[size_t(i)];
    if (m.Left < 0 || m.Top < 0 || m.Right >= veil.width() || m.Bottom >= veil.height()) return false;
    const int w = m.Right - m.Left + 1;
    const int pixels = w * (m.Bottom - m.Top + 1);
    const int available = int(m.Words.size()) * 32;
    // The bits run row by row through the rectangle, lowest bit first, and a new row does not
    // start a new word. With w = 10, k = 37 is bit 5 of word 1 and lands at Left + 7, Top + 3.
    // Pixels beyond the last word stay untouched.
    for (int k = 0, end = std::min(pixels, available); k < end; ++k) {
      if (!(m.Words[size_t(k >> 5)] >> (k & 31) & 1u)) continue;
      const int x = m.Left + k % w, y = m.Top + k / w;
      reinterpret_cast<uint32_t*>(veil.scanLine(y))[x] = value;
    }
  }
  return true;
}

// Stations without a reading get -1 to sort before real levels; the noise-reduced level is used
// only for stations that have a reading.
int DrawLevel(const TKyoshinRec& rec, bool noiseReduction) {
  if (rec.Scale == NoScale) return -1;
  return noiseReduction ? rec.NRScale : rec.Scale;
}

// Ascending order, so strong stations are painted last and stay on top of weak ones. Equal levels
// go by descending name, which keeps overlaps the same from frame to frame. The list is reordered
// in place, so its front station may change.
void SortForDrawing(TKMList& list, bool noiseReduction) {
  std::sort(list.Items.begin(), list.Items.end(), [noiseReduction](const TKyoshinRec& a, const TKyoshinRec& b) {
    const int la = DrawLevel(a, noiseReduction), lb = DrawLevel(b, noiseReduction);
    if (la != lb) return la < lb;
    return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) > 0;
  });
}

// Finds the layer pixel of a station, first in the main view and otherwise in the inset, so a
// station is never placed twice. On false, center is left unchanged.
bool StationCenter(const TKyoshinRec& rec, const TLayerParams& p, QPoint& center) {
  const QPoint d = rec.DispPoint;
  const bool inView = d.x() >= p.MapTrimRect.left() && d.x() < p.MapTrimRect.left() + p.MapTrimRect.width() &&
                      d.y() >= p.MapTrimRect.top() && d.y() < p.MapTrimRect.top() + p.MapTrimRect.height();
  if (inView) {
    const double s = p.Zoom / 2.0;
    // Offset and position are rounded separately before the subtraction. With Zoom 3, left edge
    // 101 and x 200, s is 1.5, the offset 151.5 becomes 152 and the result is 300 - 152 = 148.
    const int ox = RoundHalfEven(p.MapTrimRect.left() * s), oy = RoundHalfEven(p.MapTrimRect.top() * s);
    center = QPoint(RoundHalfEven(d.x() * s) - ox, RoundHalfEven(d.y() * s) - oy);
    return true;
  }
  // These view conditions match those under which DrawMonitorLayer paints the inset picture;
  // change both together, or stations appear without their map.
  if (p.IsInitMapPos && rec.GeoPoint.y() < InsetLatitude && !p.EEW) {
    const QPoint inInset(RoundHalfEven(d.x() * InsetScale) - InsetOffsetX, RoundHalfEven(d.y() * InsetScale) - InsetOffsetY);
    if (!InsetRect.contains(inInset)) return false;
    center = inInset;
    return true;
  }
  return false;
}

namespace {
// Opacity, pen, brush and antialiasing are changed here, so the state is saved and restored to
// keep them out of the station drawing that follows.
void DrawHomeMarker(QPainter& painter, QPoint at, int markerType, float opacity) {
  painter.save();
  painter.setOpacity(opacity);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (markerType == 0) {
    // A ring with a dot, centred on the point.
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.setBrush(QColor(230, 0, 18));
    painter.drawEllipse(QPointF(at), 7, 7);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QPointF(at), 2.5, 2.5);
  } else {
    // A pin whose tip is on the point.
    QPainterPath pin;
    const QPointF tip(at);
    pin.moveTo(tip);
    pin.cubicTo(tip + QPointF(-3, -7), tip + QPointF(-8, -11), tip + QPointF(-8, -16));
    // The arc starts at the left end of its box, where the first curve stopped, and turns
    // clockwise over the top to the right end, 8 pixels right of the tip and 16 above it.
    pin.arcTo(QRectF(tip.x() - 8, tip.y() - 24, 16, 16), 180, -180);
    pin.cubicTo(tip + QPointF(8, -11), tip + QPointF(3, -7), tip);
    painter.setPen(QPen(QColor(255, 255, 255), 1.5));
    painter.setBrush(QColor(230, 0, 18));
    painter.drawPath(pin);
    painter.setBrush(QColor(255, 255, 255));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(tip.x(), tip.y() - 16), 3, 3);
  }
  painter.restore();
}
}  // namespace

// Paints from back to front, so the order of the steps decides what covers what. A null picture is
// skipped. baseView and veilView are drawn unscaled at the origin and must already be cut to the
// target's size and pixel ratio. When stop is set, the function returns with the remaining
// stations undrawn.
void DrawMonitorLayer(QImage& target, TKMList& list, const TLayerParams& p, const QImage* baseView,
                      const QImage* veilView, const QImage* inset, const std::atomic<bool>* stop) {
  SortForDrawing(list, p.NoiseReduction);
  QPainter painter(&target);
  const QRectF whole(QPointF(0, 0), target.deviceIndependentSize());
  // Source mode replaces the pixels; a transparent fill in SourceOver mode would leave an earlier
  // picture in the target.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(whole, Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (baseView && !baseView->isNull()) painter.drawImage(QPointF(0, 0), *baseView);
  if (p.MonitorReaction && veilView && !veilView->isNull()) {
    painter.setOpacity(p.PrefMaskOpacity);
    painter.drawImage(QPointF(0, 0), *veilView);
    painter.setOpacity(1);
  }
  if (p.IsInitMapPos && !p.EEW && inset && !inset->isNull()) {
    if (inset->size() == InsetRect.size())
      painter.drawImage(InsetRect.topLeft(), *inset);
    else
      painter.drawImage(InsetRect.topLeft(), ScaleImageArea(*inset, inset->rect(), InsetRect.size()));
  }

  const double s = p.Zoom / 2.0;
  const int ox = RoundHalfEven(p.MapTrimRect.left() * s), oy = RoundHalfEven(p.MapTrimRect.top() * s);
  // The home marker has no place in the inset; outside the main view it is left out.
  if (p.DrawHomeEnabled && p.MapTrimRect.contains(p.HomeMapPos)) {
    const QPoint h(RoundHalfEven(p.HomeMapPos.x() * s) - ox, RoundHalfEven(p.HomeMapPos.y() * s) - oy);
    DrawHomeMarker(painter, h, p.MarkerType, p.DrawHomeOpacity);
  }

  painter.setPen(Qt::NoPen);
  for (const TKyoshinRec& rec : list.Items) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    const int level = rec.Scale == NoScale ? NoScale : (p.NoiseReduction ? rec.NRScale : rec.Scale);
    // The lower limit is exclusive: with NoBlueSpot 0, level 0 is hidden and level 1 is drawn.
    if (!(p.NoBlueSpot < level && level < 100)) continue;
    QPoint c;
    if (!StationCenter(rec, p, c)) continue;
    const QColor color = QColor::fromRgb(rec.Color | 0xFF000000u);
    const int x = c.x(), y = c.y();
    // Size 0 is a 2 pixel square, size 2 a 6 pixel disc, and any other value a 4 pixel square.
    // Antialiasing is on only for the disc, so the squares keep hard edges.
    switch (p.SpotSize) {
      case 0:
        painter.fillRect(QRect(x - 1, y - 1, 2, 2), color);
        break;
      case 2:
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(x - 3, y - 3, 6, 6));
        painter.setRenderHint(QPainter::Antialiasing, false);
        break;
      default:
        painter.fillRect(QRect(x - 2, y - 2, 4, 4), color);
        break;
    }
  }
}

// The settings are loaded before SetKMInfo, which reads them. The veil has the size of the whole
// map, so mask rectangles are in map pixels. An exception is logged and does not leave the
// constructor; the thread runs only after Start.
TKyoshinLayer::TKyoshinLayer(int width, int height, TMonitorQueues& queues, const QString& maskPath)
    : FWidth(width), FHeight(height), FQueues(queues) {
  try {
    FSettings = MonitorSettings();
    SetKMInfo();
    PrefMaskBitmap = std::make_shared<QImage>(MapSize, QImage::Format_ARGB32_Premultiplied);
    PrefMaskBitmap->fill(Qt::transparent);
    FMaskList = LoadMaskData(maskPath);
    WriteLog(ltInfo, QStringLiteral("TKyoshinLayer"), QStringLiteral("start thread"));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinLayer.Create"), QString::fromUtf8(e.what()));
  }
}

// The worker stops first, because it uses FKMList and publishes the two bitmaps that are released
// next.
TKyoshinLayer::~TKyoshinLayer() {
  FWorker.Stop();
  FQueues.Recycle(std::move(FKMList));
  MonitorLayerBitmap.Set(nullptr);
  IndexPanelBitmap.Set(nullptr);
  WriteLog(ltInfo, QStringLiteral("TKyoshinLayer"), QStringLiteral("end thread"));
}

// A second call while running does nothing. Both queues are watched before the thread starts.
void TKyoshinLayer::Start() {
  if (FWorker.Running()) return;
  FWorker.Watch(FQueues.DisplayQueue);
  FWorker.Watch(FQueues.PrefMaskQueue);
  FWorker.Start([this] { Execute(); });
}

// Returns the last published veil, or null when there is none. HandleMask replaces this image and
// does not alter it, so a caller on another thread may keep it.
std::shared_ptr<const QImage> TKyoshinLayer::Veil() const {
  std::lock_guard lock(FVeilLock);
  return FVeilSeen;
}

// Lays out the info panel from the widths of two sample texts. With margin 4, texts 120 and 130
// wide and rows 12 and 14 high, the panel is 138 x 34 and the time row starts at y 16.
void TKyoshinLayer::SetKMInfo() {
  try {
    const TMonitorSettings& s = *FSettings;
    const int m = s.KMInfoPanelMargin;
    // Font sizes are pixels of the 300 x 350 frame, whatever the screen's resolution.
    FIndexFont = QFont(s.IndexFontName);
    FIndexFont.setPixelSize(FramePixels(s.IndexFontSize));
    FIndexFont.setBold(s.IsIndexFontBold);
    FTimeFont = QFont(s.TimeFontName);
    FTimeFont.setPixelSize(FramePixels(s.TimeFontSize));
    FTimeFont.setBold(s.IsTimeFontBold);
    const QFontMetricsF fi(FIndexFont), ft(FTimeFont);
    const int wi = int(std::ceil(fi.horizontalAdvance(QStringLiteral("地表 0.125Hz 速度応答"))));
    const int hi = int(std::ceil(fi.height()));
    const int wt = int(std::ceil(ft.horizontalAdvance(QStringLiteral("2017/08/14 19:07:56"))));
    const int ht = int(std::ceil(ft.height()));
    FKMInfoRect = QRect(0, 0, std::max(wi, wt) + 2 * m, hi + ht + 2 * m);
    FKMIndexRect = QRect(m, m, wi, hi);
    FKMTimeRect = QRect(m, m + hi, wt, ht);
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinLayer.SetKMInfo"), QString::fromUtf8(e.what()));
  }
}

// Collects settings, view and event states once, so a whole frame is drawn with the same values.
// It also renews FSettings, which DrawInfoPanel reads.
TLayerParams TKyoshinLayer::ReadParams() {
  FSettings = MonitorSettings();
  const TMonitorSettings& s = *FSettings;
  const TMapViewState view = MapView.Get();
  TLayerParams p;
  p.SpotSize = s.SpotSize;
  p.NoBlueSpot = s.NoBlueSpot;
  // Only the size of the rate counts here, -0.2 giving 0.2; its sign picks the white or black veil
  // in HandleMask.
  const float rate = std::abs(s.ReactedBlendRate);
  p.PrefMaskOpacity = rate > 1 ? 0.1f : rate;
  p.DrawHomeEnabled = s.DrawOnMap;
  p.MarkerType = s.MarkerType;
  p.DrawHomeOpacity = s.DrawOpacity;
  p.MapTrimRect = view.MapRect;
  p.IsInitMapPos = view.CurrentMapIndex == 0;
  p.Zoom = view.MapZoom;
  p.NoiseReduction = NoiseReductionOn.load();
  p.MonitorReaction = EventStateHas(esMonitorReaction);
  p.EEW = EventStateHas(esEEW);
  p.HomeMapPos = HomeMapPos();
  return p;
}

void TKyoshinLayer::DrawInfoPanel() {
  try {
    // A panel of at least 1 x 1 keeps the painter usable if the layout rectangle is empty.
    auto panel = FPanels.Take(FKMInfoRect.size().expandedTo(QSize(1, 1)), FrameScale.load());
    const TMonitorSettings& s = *FSettings;
    // The opacity replaces whatever alpha the panel colour has: 0.5 gives 127.5, rounded to 128.
    const TAlphaColor back = (TAlphaColor(std::lround(std::clamp(s.KMInfoPanelOpacity, 0.0f, 1.0f) * 255)) << 24) |
                             (s.KMInfoPanelColor & 0x00FFFFFF);
    panel->fill(Argb(back));
    QPainter painter(panel.get());
    TAlphaColor caption = 0xFFFFFFFF;
    // The first matching state wins, so a live warning hides the colours for a replayed warning
    // and for a reaction.
    if (EventStateHas(esEEW))
      caption = 0xFFFFA500;
    else if (EventStateHas(esReplayEEW))
      caption = 0xFFFFFF00;
    else if (EventStateHas(esMonitorReaction))
      caption = 0xFF008000;
    painter.setFont(FIndexFont);
    painter.setPen(Argb(caption));
    painter.drawText(FKMIndexRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, KyoshinIndexCaption(FKyoshinIndex));
    painter.setFont(FTimeFont);
    painter.setPen(Argb(s.TimeFontColor));
    painter.drawText(FKMTimeRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     DisplayedTime().ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));
    // The painter must let go of the image before it is published and ownership passes on.
    painter.end();
    IndexPanelBitmap.Set(std::move(panel));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("TKyoshinLayer.Execute"), QString::fromUtf8(e.what()));
  }
}

void TKyoshinLayer::DrawLayer(const TLayerParams& p) {
  if (!FKMList) return;
  // Drawn in frame pixels at the main view's scale; the map pictures are cut at that resolution.
  const double scale = FrameScale.load();
  auto layer = FLayers.Take(QSize(FWidth, FHeight), scale);
  const QSize size = layer->size();
  const std::shared_ptr<const QImage> base = BaseMapBitmap.Get();
  // The cut is renewed when picture, view or size changes. FBaseSource keeps the old picture
  // alive, so a new one cannot have the same address and pass for it.
  if (base != FBaseSource || p.MapTrimRect != FBaseRect || FBaseView.size() != size) {
    FBaseView = base ? ScaleImageArea(*base, p.MapTrimRect, size) : QImage();
    FBaseView.setDevicePixelRatio(scale);
    FBaseSource = base;
    FBaseRect = p.MapTrimRect;
  }
  const bool veil = !FVeilEmpty && p.MonitorReaction;
  // The veil bitmap is repainted in place, so its address tells nothing about a change; the
  // generation counter does.
  if (veil && (FVeilGeneration != FVeilViewGeneration || p.MapTrimRect != FVeilRect || FVeilView.size() != size)) {
    FVeilView = ScaleImageArea(*PrefMaskBitmap, p.MapTrimRect, size);
    FVeilView.setDevicePixelRatio(scale);
    FVeilViewGeneration = FVeilGeneration;
    FVeilRect = p.MapTrimRect;
  }
  const std::shared_ptr<const QImage> inset = InsetBitmap.Get();
  DrawMonitorLayer(*layer, *FKMList, p, FBaseView.isNull() ? nullptr : &FBaseView, veil ? &FVeilView : nullptr,
                   inset.get(), FWorker.CancelFlag());
  MonitorLayerBitmap.Set(std::move(layer));
  MapMoved = false;
  ++FDrawn;
  // The callback runs on the drawing thread and finishes before DrawLayer returns.
  if (LayerPublished && !FKMList->Items.empty()) LayerPublished(FKMList->Items.front().DateTime);
}

// Adds a mask to the veil or ends it. Reacting areas collect in FPrefRec until pmtEnd clears them,
// and each mask repaints the veil from the full set with the current blend rate.
void TKyoshinLayer::HandleMask(std::unique_ptr<TPrefRecForMask> rec) {
  ++FVeilGeneration;
  if (rec->MaskType == pmtEnd) {
    FPrefRec.reset();
    PrefMaskBitmap->fill(Qt::transparent);
    FVeilEmpty = true;
  } else {
    FReactedBlendRate = MonitorSettings()->ReactedBlendRate;
    if (FReactedBlendRate > 1) FReactedBlendRate = 0.3f;
    if (!FPrefRec) {
      FPrefRec = std::move(rec);
    } else {
      // Areas are only switched on here: a mask with area 3 followed by one with area 7 shows
      // both.
      for (int i = 0; i < PrefAreaCount; ++i)
        if (rec->PrefRecSub[size_t(i)].Enabled) FPrefRec->PrefRecSub[size_t(i)].Enabled = true;
    }
    PrefMaskBitmap->fill(Qt::transparent);
    FVeilEmpty = true;
    // A rate of 0 leaves the veil empty, but the areas are still remembered for the next mask.
    if (FReactedBlendRate != 0) {
      // A whiter veil for a positive rate, a darker one for a negative rate; the layer draws it
      // with the rate's size as opacity.
      const TAlphaColor value = FReactedBlendRate > 0 ? 0xFFFFFFFF : 0xFF000000;
      // Both values are fully opaque, so they can be stored unchanged in the premultiplied format.
      if (!ApplyMasks(*PrefMaskBitmap, FMaskList, *FPrefRec, value))
        WriteLog(ltError, QStringLiteral("TKyoshinLayer.ApplyMask"), QStringLiteral("a mask lies outside the map"));
      FVeilEmpty = false;
    }
  }
  // The QImage copy shares its pixels until the next repaint of PrefMaskBitmap detaches it, so the
  // published veil keeps its content.
  std::lock_guard lock(FVeilLock);
  FVeilSeen = FVeilEmpty ? nullptr : std::make_shared<const QImage>(*PrefMaskBitmap);
}

// Renders before it waits, so whatever was queued before the start is drawn without a further
// wake.
void TKyoshinLayer::Execute() {
  while (FWorker.Cycle([this] {
    RenderPending();
    FWorker.Wait(TDeadline::Never(), woWork);
  })) {
  }
}

// One pass of the worker: takes everything waiting and draws at most one layer. A closed
// DisplayQueue ends the thread.
void TKyoshinLayer::RenderPending() {
  if (FQueues.DisplayQueue.IsClosed()) {
    FWorker.RequestStop();
    return;
  }
  // The newest list wins; older ones waiting behind it go back at once.
  std::unique_ptr<TKMList> list = FQueues.DisplayQueue.Pop();
  while (auto newer = FQueues.DisplayQueue.Pop()) {
    FQueues.Recycle(std::move(list));
    list = std::move(newer);
  }
  bool reactionChanged = false;
  // Every mask is applied, in order, since each may add areas or end the veil. This comes before
  // the drawing, so the new list already appears with the new veil.
  while (auto mask = FQueues.PrefMaskQueue.Pop()) {
    HandleMask(std::move(mask));
    reactionChanged = true;
  }
  // An empty list does not replace the one on display. The previous list goes back to the queues
  // before the new one takes its place.
  if (list && !list->Items.empty()) {
    FQueues.Recycle(std::move(FKMList));
    FKMList = std::move(list);
    DisplayedTimeMs = FKMList->Items.front().DateTime.Ms();
    FKyoshinIndex = FKMList->Items.front().KMIndex;
    // ReadParams must come before DrawInfoPanel, which would otherwise paint with the settings of
    // the previous frame.
    const TLayerParams p = ReadParams();
    DrawInfoPanel();
    DrawLayer(p);
  } else {
    FQueues.Recycle(std::move(list));
    // Without new data only the layer is redrawn, from the kept list; the info panel stays as it
    // is.
    if ((MapMoved.load() || reactionChanged) && FKMList) DrawLayer(ReadParams());
  }
}
