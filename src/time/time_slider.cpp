/*
 * Feeds the strip image from two queues and moves the display between live and past time. Each
 * Tick takes one item: a trace record advances FBaseTime, shifts the hourly tiles and redraws,
 * while a marker joins FHistoryList and redraws. Columns are counted from FBaseTime. Entering,
 * stepping and playing the time shift all go through SetMarkerTime, and StopShift leads back to
 * live; both keep FPlayState, FMarkerTime and the global TimeShiftOn in step and tell the outside
 * through FHooks.
 */
#include "time/time_slider.h"

#include <QFont>
#include <QPainter>
#include <QPolygon>
#include <cmath>

#include "common/globals.h"
#include "common/log.h"
#include "monitor/monitor_state.h"
#include "options/options.h"

using namespace std::chrono_literals;
namespace ss = SliderStrip;

TSliderSettings TSliderSettings::From(const TOptionsData& o) {
  TSliderSettings s;
  s.Trace64Min = o.TimeSlider.Trace64Min();
  s.EEW = o.TimeSlider.EEW();
  s.Kishou = o.TimeSlider.kishouChou();
  s.Hinet = o.TimeSlider.Hinet();
  s.Aqua = o.TimeSlider.Aqua();
  s.Kyoshin = o.TimeSlider.Kyoshin();
  s.ScaleInSlider = o.TimeSlider.ScaleInSlider();
  s.TimeLineColor = o.TimeSlider.TimeLineColor();
  s.MarkerPosTolerance = o.TimeSlider.MarkerPosTolerance();
  s.MaxSpotError = o.TimeSlider.MaxSpotError();
  s.VirtualEEWSpan = o.TimeSlider.ViertualEEWSpan();
  return s;
}

TTimeSlider::TTimeSlider(TSliderHooks hooks, std::function<TSliderSettings()> settings)
    : FHooks(std::move(hooks)),
      FSettingsSource(std::move(settings)),
      FStrip(ss::Width, ss::Height, QImage::Format_ARGB32) {
  FSettings = FSettingsSource ? FSettingsSource() : TSliderSettings();
  FStrip.fill(Qt::white);
  ResetAllTiles(CorrectedNow());
  TraceQueue().Reopen();
  SliderHistQueue().Reopen();
}

TTimeSlider::~TTimeSlider() {
  FVirtualEEW.reset();
  if (FPlayState != psLive) TimeShiftOn = false;
  TraceQueue().Close();
  SliderHistQueue().Close();
  while (TraceQueue().Pop()) {
  }
  while (SliderHistQueue().Pop()) {
  }
}

// Trace records go first; a marker is taken only when none waits. The settings are read again each
// time, so a changed option shows with the next item. True means an item was taken, even a record
// that UpdateArray then leaves out as late.
bool TTimeSlider::Tick() {
  bool drew = false;
  try {
    if (FSettingsSource) FSettings = FSettingsSource();
    if (auto rec = TraceQueue().Pop()) {
      UpdateArray(*rec);
      drew = true;
    } else if (auto marker = SliderHistQueue().Pop()) {
      AddToHistList(std::move(marker));
      drew = true;
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.Timer1Timer"), ExceptionText(std::current_exception()));
  }
  return drew;
}

bool TTimeSlider::Drain() {
  bool drew = false;
  while (Tick()) drew = true;
  return drew;
}

// Tile 0 gets the hour of t, each further tile the hour before: 14:20 gives 14, 13, 12 and 11
// o'clock. Four are needed, as 150 minutes back from 14:20 is 11:50.
void TTimeSlider::ResetAllTiles(TDateTime t) {
  for (size_t i = 0; i < FTiles.size(); ++i)
    FTiles[i].Clear(ss::HourOf(t) - std::chrono::hours(i), FColorScale, FSettings.ScaleInSlider);
}

void TTimeSlider::ResetBitmaps(TDateTime t) {
  try {
    // Whole hours from the newest tile to t, the difference being in milliseconds. Below 1 the
    // newest tile still serves; from 4 on no tile is worth keeping.
    const int64_t h = (ss::HourOf(t) - FTiles[0].DateTime()).count() / 3'600'000;
    if (h < 1) return;
    if (h >= int64_t(FTiles.size())) {
      ResetAllTiles(t);
      return;
    }
    // Tile i becomes tile i + h; the tiles that fall off are cleared and come back as the newest.
    std::rotate(FTiles.rbegin(), FTiles.rbegin() + h, FTiles.rend());
    // With h = 2, tiles A B C D have become C D A B; C is cleared for the hour of t and D for the
    // hour before.
    for (int i = 0; i < h; ++i)
      FTiles[size_t(i)].Clear(ss::HourOf(t) - std::chrono::hours(i), FColorScale, FSettings.ScaleInSlider);
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.ResetBitmaps"), ExceptionText(std::current_exception()));
  }
}

void TTimeSlider::UpdateArray(const TraceRec& rec) {
  try {
    const TDateTime t = ss::Bucket(rec.DateTime);
    // A record older than the bucket being filled (late, or the clock stepped back) is left out.
    if (!FBaseTime.IsZero() && t < FBaseTime) return;
    // The first record comes through here too, as the base time is still zero. The old bucket is
    // closed before this record is added, or the record would count towards it.
    if (t > FBaseTime) {
      if (FBaseTime.IsZero())
        ResetAllTiles(t);
      else
        ResetBitmaps(t);
      FScales.CloseBucket(FSettings.Trace64Min);
      DropOldMarkers();
    }
    // Both times move before the drawing below, which places columns by them.
    FRecentTime = rec.DateTime;
    FBaseTime = t;
    FScales.Add(rec.NRScale);
    for (TSliderBitmap& tile : FTiles)
      if (tile.ColumnOf(FRecentTime) >= 0)
        tile.SetData(FScales.RowValues(FSettings.Trace64Min, FSettings.MaxSpotError), FRecentTime, FColorScale,
                     FSettings.ScaleInSlider);
    Redraw();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.UpdateArray"), ExceptionText(std::current_exception()));
  }
}

void TTimeSlider::AddToHistList(std::unique_ptr<TSliderHistRec> marker) {
  try {
    if (!marker) return;
    FHistoryList.push_front(std::move(marker));
    DropOldMarkers();
    Redraw();
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.AddToHistList"), ExceptionText(std::current_exception()));
  }
}

void TTimeSlider::DropOldMarkers() {
  // Markers arrive roughly newest first; any marker older than the span goes, wherever it sits.
  const TDateTime oldest = CorrectedNow() - ss::Span;
  // This frees markers, so a pointer got from GetHistRec must not be kept past the next record or
  // marker.
  std::erase_if(FHistoryList, [&](const auto& m) { return m->DateTime < oldest; });
}

std::vector<TTimeSlider::TScaleMark> TTimeSlider::ScaleMarks() const {
  std::vector<TScaleMark> marks;
  if (FBaseTime.IsZero()) return marks;
  // A base time of 14:20 gives 14:00, 13:30, 13:00, 12:30 and 12:00. A sixth mark would be at
  // least 150 minutes back.
  const TDateTime first = ss::HalfHourOf(FBaseTime);
  for (int i = 0; i < 5; ++i) {
    const TDateTime t = first - std::chrono::minutes(30 * i);
    const int column = ColumnOf(t);
    if (column < 0) break;
    marks.push_back({column, t, ss::HourOf(t) == t});
  }
  return marks;
}

void TTimeSlider::DrawScale(QPainter& painter) const {
  try {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const TScaleMark& m : ScaleMarks()) {
      if (m.OnHour)
        painter.drawText(QRect(m.Column - 20, 1, 40, 12), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         m.Time.ToString(QStringLiteral("hh:mm")));
      painter.fillRect(QRect(m.Column, 13, 1, 3), Qt::black);
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.DrawScale"), ExceptionText(std::current_exception()));
  }
}

// Gives two rows of triangles, each 7 pixels high: shOthers markers from y 1 to 8, the other kinds
// from 9 to 16, so the rows do not cover each other.
QPoint TTimeSlider::MarkerApex(const TSliderHistRec& marker) const {
  return QPoint(ColumnOf(marker.DateTime), marker.AKind == shOthers ? 8 : 16);
}

void TTimeSlider::DrawHistory(QPainter& painter) const {
  try {
    const TDateTime oldest = CorrectedNow() - ss::Span;
    painter.setPen(Qt::NoPen);
    // Back to front, so that the marker added last lies on top.
    for (auto it = FHistoryList.rbegin(); it != FHistoryList.rend(); ++it) {
      const TSliderHistRec& m = **it;
      // The list is pruned only when a bucket or a marker arrives, but a time shift can redraw in
      // between.
      if (m.DateTime < oldest) continue;
      const QPoint apex = MarkerApex(m);
      if (apex.x() < 0) continue;
      TAlphaColor color = 0;
      switch (m.AKind) {
        case shEEW: color = FSettings.EEW; break;
        case shKyoshin: color = FSettings.Kyoshin; break;
        case shOthers: {
          // The marker holds its earthquake weakly; once that record is gone there is no site to
          // take a colour from.
          const auto rec = m.ARec.lock();
          if (!rec) continue;
          color = rec->EqHistSite == asHinet ? FSettings.Hinet : rec->EqHistSite == asKisho ? FSettings.Kishou : FSettings.Aqua;
          break;
        }
      }
      const int c = apex.x(), y = apex.y();
      painter.setBrush(QColor::fromRgba(color));
      painter.drawPolygon(QPolygon({QPoint(c + 1, y), QPoint(c - 3, y - 7), QPoint(c + 5, y - 7)}));
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.DrawHistory"), ExceptionText(std::current_exception()));
  }
}

// Layers from back to front: white, tiles from oldest to newest, scale, markers, time line. The
// painter is ended in between so that none is active on FStrip while the tiles write to it.
void TTimeSlider::Redraw() {
  QPainter painter(&FStrip);
  painter.fillRect(QRect(0, 0, ss::Width, ss::Height), Qt::white);
  painter.end();
  for (auto it = FTiles.rbegin(); it != FTiles.rend(); ++it) it->CopyBitmapTo(FStrip, FBaseTime);
  painter.begin(&FStrip);
  DrawScale(painter);
  DrawHistory(painter);
  if (FPlayState != psLive && !FMarkerTime.IsZero()) {
    const int x = ColumnOf(FMarkerTime);
    if (x >= 0) painter.fillRect(QRect(x, ss::ScaleHeight, 1, ss::Rows), QColor::fromRgba(FSettings.TimeLineColor));
  }
}

// bestMs starts at the tolerance (300 s is 300000 ms) and shrinks with each nearer marker, so
// CalloutFor runs only for markers that can still win. A marker exactly at the tolerance is found
// only if it can be replayed.
const TSliderHistRec* TTimeSlider::GetHistRec(TDateTime t) const {
  const TSliderHistRec* best = nullptr;
  int64_t bestMs = int64_t(FSettings.MarkerPosTolerance) * 1000;
  bool bestReplays = false;
  for (const auto& m : FHistoryList) {
    const int64_t d = std::abs((m->DateTime - t).count());
    // Sources report one earthquake at the same time: of equally near markers, one that can be
    // replayed is offered.
    const bool replays = d <= bestMs && CalloutFor(*m).Replay;
    if (d < bestMs || (d == bestMs && replays && !bestReplays)) {
      bestMs = d;
      best = m.get();
      bestReplays = replays;
    }
  }
  return best;
}

// The Replay flag must follow the same rule as the test in Replay: Hi-net and JMA earthquakes
// only. When the earthquake record is gone, the callout has no lines, the default width and no
// button.
TTimeSlider::TCallout TTimeSlider::CalloutFor(const TSliderHistRec& marker) const {
  TCallout c;
  try {
    switch (marker.AKind) {
      case shEEW:
        c.Lines = {QStringLiteral("緊急地震速報"), QString(), QString()};
        break;
      case shKyoshin:
        c.Lines = {QStringLiteral("微小地震検知"), marker.DateTime.ToString(QStringLiteral("hh:mm:ss")),
                   QString(marker.Text).replace(QLatin1Char(','), QLatin1Char(' '))};
        break;
      case shOthers: {
        const auto rec = marker.ARec.lock();
        if (!rec) break;
        const bool hinet = rec->EqHistSite == asHinet, jma = rec->EqHistSite == asKisho;
        c.Lines = {hinet ? QStringLiteral("Hi-net地震情報") : jma ? QStringLiteral("気象庁地震情報") : QStringLiteral("AQUA地震情報"),
                   rec->OccurDateTime.ToString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') + rec->EpiCenterName,
                   QStringLiteral("深さ: ") + rec->Depth + QStringLiteral("  M") + rec->Magnitude};
        if (hinet || jma) {
          c.Width = 160;
          c.Replay = true;
        }
        break;
      }
    }
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TTimeSliderForm.SetToolTipContents"), ExceptionText(std::current_exception()));
  }
  return c;
}

// Tests the record again, since it can expire between opening the callout and the click. The
// replay is made before SetMarkerTime, which hands it the time to show; one of the same earthquake
// is kept and only moved.
void TTimeSlider::Replay(const TSliderHistRec& marker) {
  if (marker.AKind != shOthers) return;
  const auto rec = marker.ARec.lock();
  if (!rec || (rec->EqHistSite != asHinet && rec->EqHistSite != asKisho)) return;
  const TDateTime t = marker.DateTime;
  // Another earthquake's replay gives way to this one.
  if (FVirtualEEW && !FVirtualEEW->IsOf(*rec)) FVirtualEEW.reset();
  if (!FVirtualEEW)
    FVirtualEEW = std::make_unique<TVirtualEEW>(*rec, FHooks.EEWSettings ? FHooks.EEWSettings() : nullptr,
                                                FSettings.VirtualEEWSpan, ReplayPanelBitmap, ReplayLayerBitmap);
  SetMarkerTime(t);
}

bool TTimeSlider::SetMarkerTime(TDateTime t) {
  const TDateTime now = CorrectedNow();
  // Both limits are excluded: at 12:00:00, t must lie after 09:29:00 and before 11:59:00. A
  // refused time changes nothing, and PlayStep takes the refusal as the end of the range.
  if (!(now - OldestShift < t && t < now - NewestShift)) return false;
  FMarkerTime = t;
  // Only leaving live raises the flag and pauses. A running play state is kept, so PlayStep can
  // come through here at each step.
  if (FPlayState == psLive) {
    TimeShiftOn = true;
    SetPlayState(psPaused);
    if (FHooks.SliderBtnOnOff) FHooks.SliderBtnOnOff(true);
    if (FHooks.TimeShiftChanged) FHooks.TimeShiftChanged(true);
  }
  ShowShiftedTime();
  if (FHooks.FetchPast) FHooks.FetchPast(t);
  if (FVirtualEEW) FVirtualEEW->SetTime(t, FHooks.View ? FHooks.View() : TCircleView{});
  Redraw();
  return true;
}

// The speed text is empty unless playing, so this is called after the state or speed has changed.
void TTimeSlider::ShowShiftedTime() {
  if (FHooks.SetShiftedTime)
    FHooks.SetShiftedTime(FMarkerTime, FPlayState == psBackward || FPlayState == psForward
                                           ? QString::fromLatin1(SpeedTexts[FPlaySpeed])
                                           : QString());
}

void TTimeSlider::SetPlayState(int state) {
  FPlayState = state;
  if (FHooks.PlayStateChanged) FHooks.PlayStateChanged(state);
}

void TTimeSlider::StopShift() {
  FVirtualEEW.reset();
  if (FHooks.PlayTimer) FHooks.PlayTimer(0);
  FMarkerTime = TDateTime();
  EventStateExclude(esReplayEEW);
  // The pollers are routed after the flag is down, so that the live display resumes.
  TimeShiftOn = false;
  // Read before SetPlayState overwrites it, so that TimeShiftChanged(false) is sent only if a
  // shift was on.
  const bool wasShifted = FPlayState != psLive;
  SetPlayState(psLive);
  if (FHooks.FetchPast) FHooks.FetchPast(TDateTime());
  if (wasShifted && FHooks.TimeShiftChanged) FHooks.TimeShiftChanged(false);
  if (FHooks.SliderBtnOnOff) FHooks.SliderBtnOnOff(false);
  Redraw();
}

void TTimeSlider::ChartDoubleClicked(int x) {
  // Ends playing and any replay first; if the column's time is then refused, the display stays
  // live.
  StopShift();
  SetMarkerTime(TimeAtColumn(x));
}

void TTimeSlider::ChartDragged(int x) {
  if (x < 0 || x > ss::LastColumn) return;
  const TDateTime t = TimeAtColumn(x);
  // Mouse moves within one column give the same bucket; without this test each would call
  // FetchPast again.
  if (ss::Bucket(FMarkerTime) != t) SetMarkerTime(t);
}

// The same direction again takes the next speed: 1000, 500, 200, 100 ms, then 1000 again. Changing
// direction, or playing after a pause, starts at 1000. Each shot moves one second, so 100 ms plays
// ten times as fast.
void TTimeSlider::Play(int state) {
  if (FPlayState == state)
    FPlaySpeed = (FPlaySpeed + 1) % 4;
  else
    FPlaySpeed = 0;
  SetPlayState(state);
  ShowShiftedTime();
  if (FHooks.PlayTimer) FHooks.PlayTimer(PlayIntervals[FPlaySpeed]);
}

void TTimeSlider::SliderButtonClick(int tag) {
  if (FPlayState == psLive) return;
  switch (tag) {
    case 0: Play(psBackward); break;
    case 4: Play(psForward); break;
    case 1:
    case 3:
      if (FPlayState == psPaused) SetMarkerTime(FMarkerTime + (tag == 1 ? -1s : 1s));
      break;
    case 2:
      if (FHooks.PlayTimer) FHooks.PlayTimer(0);
      SetPlayState(psPaused);
      ShowShiftedTime();
      break;
    case 5: StopShift(); break;
    default: break;
  }
}

void TTimeSlider::PlayStep() {
  if (FPlayState != psBackward && FPlayState != psForward) return;
  // Forward play above x1 gains on the clock: at x2 from 120 s back it reaches the 60 s limit
  // after about a minute and pauses there.
  if (!SetMarkerTime(FMarkerTime + (FPlayState == psBackward ? -1s : 1s))) {
    if (FHooks.PlayTimer) FHooks.PlayTimer(0);
    SetPlayState(psPaused);
    ShowShiftedTime();
  }
}
