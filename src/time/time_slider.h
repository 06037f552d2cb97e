#pragma once
// TTimeSlider: what the time slider shows and does, without widgets. It turns the trace records of
// the reaction analysis into the 150-minute chart, keeps the markers of the history and of the
// reaction episodes, draws the strip, and runs the time shift: the moment shown (the marker time),
// stepping, playing back and forth at four speeds, the past images and the replayed warning.
// GUI thread only; the producers on other threads only push to TraceQueue and SliderHistQueue.

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <memory>

#include "common/date_time.h"
#include "common/slider_records.h"
#include "eew/eew_settings.h"
#include "eew/eq_each.h"
#include "geo/color_scale.h"
#include "time/slider_bitmap.h"
#include "time/virtual_eew.h"

struct TOptionsData;

struct TSliderSettings {
  int Trace64Min = 8;
  TAlphaColor EEW = 0xFF0000FF;
  TAlphaColor Kishou = 0xFFFF0000;
  TAlphaColor Hinet = 0xFF90EE90;
  TAlphaColor Aqua = 0xFFADD8E6;
  TAlphaColor Kyoshin = 0xFFC3C3C3;
  TAlphaColor ScaleInSlider = 0xFF0000C0;
  TAlphaColor TimeLineColor = 0xFFFF0000;
  int MarkerPosTolerance = 300;  // s
  int MaxSpotError = 180;        // s
  int VirtualEEWSpan = 240;      // s

  static TSliderSettings From(const TOptionsData& o);
};

// What the time shift does outside the slider.
struct TSliderHooks {
  // The main window's slider buttons shown or hidden, the shifted time and the speed text.
  std::function<void(bool on)> SliderBtnOnOff;
  std::function<void(TDateTime time, const QString& speed)> SetShiftedTime;
  // The play state changed (the pressed button follows it).
  std::function<void(int playState)> PlayStateChanged;
  // TimeShiftOn changed: the pollers are routed again (back to live also resets the index shown).
  std::function<void(bool shifted)> TimeShiftChanged;
  // The second the display should show (zero: none, back to live).
  std::function<void(TDateTime time)> FetchPast;
  // Timer 2: play steps at this interval; 0 stops it.
  std::function<void(int intervalMs)> PlayTimer;
  // The part of the map the replayed fronts are drawn for.
  std::function<TCircleView()> View;
  // The warning colours of the replay.
  std::function<TEEWSettingsPtr()> EEWSettings;
};

enum TPlayState : int { psLive = 0, psPaused = 1, psBackward = 2, psForward = 3 };

class TTimeSlider {
 public:
  static constexpr int PlayIntervals[4] = {1000, 500, 200, 100};
  static constexpr const char* SpeedTexts[4] = {"x1", "x2", "x5", "x10"};
  // A marker time must lie between these spans before now.
  static constexpr std::chrono::seconds NewestShift{60};
  static constexpr std::chrono::seconds OldestShift{9060};

  // The tiles start at now; the two lists are opened.
  TTimeSlider(TSliderHooks hooks, std::function<TSliderSettings()> settings);
  // Ends a replay, closes and empties both lists.
  ~TTimeSlider();
  TTimeSlider(const TTimeSlider&) = delete;
  TTimeSlider& operator=(const TTimeSlider&) = delete;

  // Timer 1: one trace record, or else one marker. True when the strip changed.
  bool Tick();
  // Takes everything queued (tests, and a slider that was hidden).
  bool Drain();
  void UpdateArray(const TraceRec& rec);
  void AddToHistList(std::unique_ptr<TSliderHistRec> marker);

  const QImage& Strip() const { return FStrip; }
  TDateTime BaseTime() const { return FBaseTime; }
  TDateTime RecentTime() const { return FRecentTime; }
  int ColumnOf(TDateTime t) const { return SliderStrip::ColumnOf(t, FBaseTime); }
  TDateTime TimeAtColumn(int x) const { return SliderStrip::TimeAtColumn(x, FBaseTime); }
  const TSliderBitmap& Tile(int i) const { return FTiles[size_t(i)]; }
  const TTraceAccumulator& Accumulator() const { return FScales; }
  // The columns of the scale marks, newest first, and whether each is a full hour.
  struct TScaleMark {
    int Column;
    TDateTime Time;
    bool OnHour;
  };
  std::vector<TScaleMark> ScaleMarks() const;
  // Markers, newest first.
  const std::deque<std::unique_ptr<TSliderHistRec>>& HistoryList() const { return FHistoryList; }
  // Where a marker's triangle points (apex); column -1 when it is not on the strip.
  QPoint MarkerApex(const TSliderHistRec& marker) const;

  // The marker nearest to t within MarkerPosTolerance, or null.
  const TSliderHistRec* GetHistRec(TDateTime t) const;
  // A click in the scale band at column x: the marker there, or null.
  const TSliderHistRec* MarkerAtColumn(int x) const { return GetHistRec(TimeAtColumn(x)); }
  struct TCallout {
    QStringList Lines;
    int Width = 130;
    bool Replay = false;  // the replay button is offered
  };
  TCallout CalloutFor(const TSliderHistRec& marker) const;
  // The replay button of a marker's callout: replays its earthquake (replacing another) from its time.
  void Replay(const TSliderHistRec& marker);

  // The time shift.
  bool SetMarkerTime(TDateTime t);
  void StopShift();
  void ChartDoubleClicked(int x);
  // Scrubbing: the chart dragged to column x.
  void ChartDragged(int x);
  void SliderButtonClick(int tag);
  // Timer 2: one step of playing.
  void PlayStep();

  TDateTime MarkerTime() const { return FMarkerTime; }
  int PlayState() const { return FPlayState; }
  int PlaySpeed() const { return FPlaySpeed; }
  const TVirtualEEW* VirtualEEW() const { return FVirtualEEW.get(); }
  TDateTime CurrentTime() const { return FMarkerTime.IsZero() ? FBaseTime : FMarkerTime; }

  // Redraws the whole strip.
  void Redraw();

 private:
  void ResetBitmaps(TDateTime t);
  void ResetAllTiles(TDateTime t);
  void DrawScale(QPainter& painter) const;
  void DrawHistory(QPainter& painter) const;
  void DropOldMarkers();
  void ShowShiftedTime();
  void SetPlayState(int state);
  void Play(int state);

  TSliderHooks FHooks;
  std::function<TSliderSettings()> FSettingsSource;
  TSliderSettings FSettings;
  TColorScale FColorScale;
  QImage FStrip;
  std::array<TSliderBitmap, 4> FTiles;
  TTraceAccumulator FScales;
  TDateTime FRecentTime, FBaseTime;
  std::deque<std::unique_ptr<TSliderHistRec>> FHistoryList;
  TDateTime FMarkerTime;
  int FPlayState = psLive;
  int FPlaySpeed = 0;
  std::unique_ptr<TVirtualEEW> FVirtualEEW;
};
