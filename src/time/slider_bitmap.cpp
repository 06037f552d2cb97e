/*
 * Turns times into 30-second columns and station levels into the coloured pixels of the trace
 * chart. TTraceAccumulator averages levels per row, RowValues yields them in the form SetData
 * paints into one tile column, and CopyBitmapTo places a tile on the strip. Clear must come before
 * SetData, since it fixes the hour the tile stands for. RowValues must be read before CloseBucket,
 * which zeroes the averages but keeps the run counts.
 */
#include "time/slider_bitmap.h"

#include <QPainter>
#include <cmath>

#include "geo/color_scale.h"

namespace SliderStrip {
namespace {
// Adding ms before the second modulo keeps the remainder non-negative, so times before the epoch
// round down too: -1 with ms 30000 gives -30000, not 0.
TDateTime Floor(TDateTime t, int64_t ms) { return TDateTime::FromMs(t.Ms() - ((t.Ms() % ms) + ms) % ms); }
}  // namespace

TDateTime Bucket(TDateTime t) { return Floor(t, ColumnSpan.count()); }
TDateTime HourOf(TDateTime t) { return Floor(t, 3'600'000); }
TDateTime HalfHourOf(TDateTime t) { return Floor(t, 1'800'000); }

int ColumnOf(TDateTime t, TDateTime baseTime) {
  const int64_t columnsBack = (Bucket(baseTime) - Bucket(t)).count() / ColumnSpan.count();
  if (columnsBack < 0 || columnsBack > LastColumn) return -1;
  return LastColumn - int(columnsBack);
}

TDateTime TimeAtColumn(int x, TDateTime baseTime) { return Bucket(baseTime) - ColumnSpan * (LastColumn - x); }
}  // namespace SliderStrip

TSliderBitmap::TSliderBitmap() : FBitmap(Columns, SliderStrip::Rows, QImage::Format_ARGB32) {
  FBitmap.fill(Qt::white);
}

int TSliderBitmap::ColumnOf(TDateTime t) const {
  const int64_t x = (SliderStrip::Bucket(t) - FDateTime).count() / SliderStrip::ColumnSpan.count();
  return t >= FDateTime && x < Columns ? int(x) : -1;
}

void TSliderBitmap::Clear(TDateTime hourStart, const TColorScale& scale, TAlphaColor scaleLine) {
  FDateTime = SliderStrip::HourOf(hourStart);
  FBitmap.fill(QColor::fromRgba(scale.IndexToColor(0)));
  for (int x : {0, Columns / 2})
    for (int y = 0; y < SliderStrip::Rows; ++y) FBitmap.setPixel(x, y, scaleLine);
}

void TSliderBitmap::SetData(const TValues& values, TDateTime t, const TColorScale& scale, TAlphaColor scaleLine) {
  const int x = ColumnOf(t);
  if (x < 0) return;
  // An empty row in column 0 or 60 must get the line colour back, or new data would erase the
  // marks Clear drew.
  const bool line = x == 0 || x == Columns / 2;
  for (int y = 0; y < SliderStrip::Rows; ++y) {
    const int v = values[size_t(y)];
    FBitmap.setPixel(x, y, v > 0 ? scale.IndexToColor(v) : line ? scaleLine : scale.IndexToColor(0));
  }
}

void TSliderBitmap::CopyBitmapTo(QImage& strip, TDateTime baseTime) const {
  // With the tile at 10:00 and baseTime 10:20, back is 40 and left is 259, so tile columns 0 to 40
  // land on the strip and the rest is cut off.
  const int64_t back = (SliderStrip::Bucket(baseTime) - FDateTime).count() / SliderStrip::ColumnSpan.count();
  const int64_t left = SliderStrip::LastColumn - back;
  if (left + Columns <= 0 || left > SliderStrip::LastColumn) return;
  QPainter painter(&strip);
  painter.setClipRect(0, SliderStrip::ScaleHeight, SliderStrip::Width, SliderStrip::Rows);
  painter.drawImage(QPoint(int(left), SliderStrip::ScaleHeight), FBitmap);
}

void TTraceAccumulator::Add(const std::array<uint8_t, 100>& nrScale) {
  for (size_t i = 0; i < nrScale.size(); ++i) {
    const size_t r = i / 2;
    FScales[r] += nrScale[i];
    FCounts[r] += 1;
    // Recomputed on every call, so RowValues also works in mid-bucket; levels 10 and 13 give 12.
    FCalcScales[r] = uint8_t(std::lround(double(FScales[r]) / FCounts[r]));
  }
}

void TTraceAccumulator::CloseBucket(int trace64Min) {
  for (size_t r = 0; r < FScales.size(); ++r) {
    FConCounts[r] = trace64Min >= FCalcScales[r] ? 0 : FConCounts[r] + 1;
    FScales[r] = FCounts[r] = 0;
    FCalcScales[r] = 0;
  }
}

void TTraceAccumulator::Reset() { *this = TTraceAccumulator(); }

TSliderBitmap::TValues TTraceAccumulator::RowValues(int trace64Min, int maxSpotErrorSec) const {
  TSliderBitmap::TValues values{};
  const int last = SliderStrip::Rows - 1;
  for (int r = 0; r <= last; ++r) {
    int v = FCalcScales[size_t(r)];
    // Whole buckets are compared: 90 seconds allow three high buckets, and the fourth closed one
    // triggers the replacement. Neighbours come from the raw averages, so a replaced row never
    // feeds the next.
    if (maxSpotErrorSec / 30 < FConCounts[size_t(r)]) {
      if (r == 0)
        v = FCalcScales[1];
      else if (r == last)
        v = FCalcScales[size_t(last - 1)];
      else
        v = int(std::lround((FCalcScales[size_t(r - 1)] + FCalcScales[size_t(r + 1)]) / 2.0));
    }
    values[size_t(r)] = v < trace64Min || v > 99 ? 0 : uint8_t(v);
  }
  return values;
}
