#pragma once
// The time slider's strip: 300 columns of 30 seconds (the last 150 minutes) under a 16-pixel scale
// band; its 50-row trace chart is kept as four one-hour tiles (TSliderBitmap) that move one place
// older at each new hour, so nothing per second outlives its column.

#include <QImage>
#include <array>
#include <chrono>
#include <cstdint>

#include "common/date_time.h"
#include "common/records.h"

class TColorScale;

namespace SliderStrip {
constexpr int Width = 300;
constexpr int Height = 66;
constexpr int ScaleHeight = 16;  // the scale band (0, 0)-(300, 16); the chart band below it
constexpr int Rows = 50;
constexpr int LastColumn = Width - 1;
constexpr std::chrono::milliseconds ColumnSpan{30'000};
constexpr std::chrono::minutes Span{150};

// t rounded down to its 30-second column, to its hour and to its half hour.
TDateTime Bucket(TDateTime t);
TDateTime HourOf(TDateTime t);
TDateTime HalfHourOf(TDateTime t);
// The column of t on a strip whose column 299 holds baseTime; -1 when it falls outside 0..299.
int ColumnOf(TDateTime t, TDateTime baseTime);
// The time of a column (the start of its 30 seconds).
TDateTime TimeAtColumn(int x, TDateTime baseTime);
}  // namespace SliderStrip

// One hour of the trace chart: 120 columns of 30 s, one row per chart row.
class TSliderBitmap {
 public:
  static constexpr int Columns = 120;
  using TValues = std::array<uint8_t, SliderStrip::Rows>;

  TSliderBitmap();

  // Empties the tile for the hour that starts at hourStart: level-0 colour, the hour and
  // half-hour lines (columns 0 and 60) in the scale colour.
  void Clear(TDateTime hourStart, const TColorScale& scale, TAlphaColor scaleLine);
  // Writes the column of t (levels 0..99; 0 draws the background). A time outside the hour
  // writes nothing.
  void SetData(const TValues& values, TDateTime t, const TColorScale& scale, TAlphaColor scaleLine);
  // Copies the tile into the chart band of strip at its columns for baseTime (what falls outside
  // the strip is left out).
  void CopyBitmapTo(QImage& strip, TDateTime baseTime) const;

  TDateTime DateTime() const { return FDateTime; }
  const QImage& Bitmap() const { return FBitmap; }
  // The column of t inside this hour, or -1.
  int ColumnOf(TDateTime t) const;

 private:
  TDateTime FDateTime;
  QImage FBitmap;
};

// The accumulator of the current 30-second bucket, one entry per chart row (stations 2r, 2r+1).
class TTraceAccumulator {
 public:
  // Adds one image's noise-reduced levels.
  void Add(const std::array<uint8_t, 100>& nrScale);
  // Ends the bucket: each row counts how many buckets in a row its average stayed above trace64Min.
  void CloseBucket(int trace64Min);
  void Reset();
  // The values to draw: a row that stayed high longer than maxSpotErrorSec (an instrument fault)
  // takes its neighbours' average; values below trace64Min or above 99 draw as 0.
  TSliderBitmap::TValues RowValues(int trace64Min, int maxSpotErrorSec) const;

  int CalcScale(int row) const { return FCalcScales[size_t(row)]; }
  int ConCount(int row) const { return FConCounts[size_t(row)]; }

 private:
  std::array<int32_t, SliderStrip::Rows> FScales{};
  std::array<int32_t, SliderStrip::Rows> FCounts{};
  std::array<uint8_t, SliderStrip::Rows> FCalcScales{};
  std::array<int32_t, SliderStrip::Rows> FConCounts{};
};
