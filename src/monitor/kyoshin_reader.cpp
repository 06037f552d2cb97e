#include "monitor/kyoshin_reader.h"

#include <algorithm>
#include <cmath>

namespace {
// A tracker that stays where it should still runs one way now and then; a run longer than it
// makes by chance more than once in a hundred means the publications moved.
int BoostAfter(double q) { return int(std::ceil(std::log(0.01) / std::log(std::max(q, 1 - q)))); }
}  // namespace

QString ReplaceBaseUrl(const QString& templ, const QString& base) {
  QString s = templ;
  return s.replace(QStringLiteral("(BaseURL)"), base, Qt::CaseInsensitive);
}

QString KyoshinImageUrl(const QString& templ, TDateTime imageTime, TKyoshinIndex index, const QString& lmoniId) {
  QString s = templ;
  s.replace(QStringLiteral("(date)"), imageTime.ToString(QStringLiteral("yyyyMMdd")), Qt::CaseInsensitive);
  s.replace(QStringLiteral("(datetime)"), imageTime.ToString(QStringLiteral("yyyyMMddhhmmss")), Qt::CaseInsensitive);
  s.replace(QStringLiteral("[KyoshinType]"), KyoshinIndexName(index), Qt::CaseInsensitive);
  if (!lmoniId.isNull()) s.replace(QStringLiteral("[lmoniID]"), lmoniId, Qt::CaseInsensitive);
  return s;
}

TImageTiming NextImageTiming(TDateTime correctedNow, std::chrono::milliseconds kyoshinOffset, bool enabled,
                             int aimMs) {
  using std::chrono::milliseconds;
  const TDateTime t = (correctedNow - kyoshinOffset - milliseconds(aimMs)).TruncSecond();
  TImageTiming timing;
  timing.ImageTime = t + milliseconds(enabled ? 1000 : 60000);
  timing.AccessTime = timing.ImageTime + kyoshinOffset + milliseconds(aimMs);
  return timing;
}

TAskTiming::TAskTiming(int safetyDelayMs, int requests) : FRequests(RequestsWithin(requests)) {
  // Before any answer: the measured delay is that of a late publication, so the requests before
  // the last of a lone poller spread over the half safety delay before it.
  const double span = std::max(0, safetyDelayMs) / 2.0;
  for (int k = 0; k < FRequests - 1; ++k) FTrackers[size_t(k)].AtMs = -span + span * k / (FRequests - 2);
  SetSafetyDelay(safetyDelayMs);
  FSpacingMs = Spacing();
}

void TAskTiming::SetSafetyDelay(int safetyDelayMs) {
  FSafetyDelayMs = std::max(0, safetyDelayMs);
  Clamp();
}

void TAskTiming::Shift(double ms) {
  for (int k = 0; k < FRequests - 1; ++k) FTrackers[size_t(k)].AtMs += ms;
  Clamp();
}

void TAskTiming::SetPlace(TAskPlace place) {
  place.Count = std::max(1, place.Count);
  place.Index = std::clamp(place.Index, 0, place.Count - 1);
  if (place == FPlace) return;
  // The publications as the trackers have learnt them: spread evenly along the line through them.
  const int top = FRequests - 2;
  const double q0 = Quantile(0), t0 = FTrackers[0].AtMs;
  const double perQuantile = (FTrackers[size_t(top)].AtMs - t0) / (Quantile(top) - q0);
  FPlace = place;
  for (int k = 0; k <= top; ++k) {
    FTrackers[size_t(k)].AtMs = t0 + (Quantile(k) - q0) * perQuantile;
    FTrackers[size_t(k)].Run = 0;
  }
  Clamp();
  FSpacingMs = Spacing();
}

void TAskTiming::Clamp() {
  double floor = -MaxEarlyMs;
  for (int k = 0; k < FRequests - 1; ++k) {
    TTracker& t = FTrackers[size_t(k)];
    t.AtMs = std::clamp(t.AtMs, floor, double(FSafetyDelayMs));
    floor = t.AtMs;  // in order
  }
}

double TAskTiming::Quantile(int k) const {
  return double(k * FPlace.Count + FPlace.Index + 1) / ((FRequests - 1) * FPlace.Count + 1);
}

double TAskTiming::Spacing() const {
  return (FTrackers[size_t(FRequests - 2)].AtMs - FTrackers[0].AtMs) / ((FRequests - 2) * FPlace.Count);
}

int TAskTiming::AskMs(int k) const {
  const int last = FRequests - 1;
  if (k < last) return int(std::lround(FTrackers[size_t(k)].AtMs));
  const double latest = FTrackers[size_t(last - 1)].AtMs;
  // The shares above this poller's last tracker, the others' trackers in all but the last.
  const double shares = FPlace.Count - FPlace.Index - 1 + EndStretch + FStepMs / 2;
  return int(std::lround(std::min(latest + FSpacingMs * shares + MarginMs, double(FSafetyDelayMs))));
}

void TAskTiming::Learn(int notFoundBefore) {
  // Large steps while little is known, small ones (little noise) once the trackers have settled.
  const double step = FStepMs;
  FLearnt = std::min(FLearnt + 1, 1'000'000);
  FStepMs = std::max(StepMs, FirstStepMs / (1 + FLearnt / double(SettleImages)));
  for (int k = 0; k < FRequests - 1; ++k) {
    TTracker& t = FTrackers[size_t(k)];
    const double q = Quantile(k);
    const bool there = k >= notFoundBefore;  // published by request k
    const int dir = there ? -1 : 1;
    t.Run = (t.Run * dir > 0 ? t.Run + dir : dir);
    // A missed image is the costly mistake: it moves the trackers several steps at once.
    const int runBoost = 1 << std::min(10, std::max(0, std::abs(t.Run) - BoostAfter(q)));
    const double boost = std::min(MaxBoost, std::max(runBoost, notFoundBefore >= FRequests ? MissBoost : 1));
    t.AtMs += step * boost * (there ? -(1 - q) : q);
  }
  Clamp();
  // The spacing that places the last request widens at once and narrows a step at a time: a
  // tracker running fast towards another does not pull the last request early.
  FSpacingMs = std::max(Spacing(), FSpacingMs - step);
}

void TAverageCells::Reset() {
  FSelected = 0;
  for (TCell& c : FCells) c = TCell{};
}

void TAverageCells::Switch() {
  for (TCell& c : FCells) {
    c.Sum[FSelected] = 0;
    c.Count[FSelected] = 0;
  }
  FSelected = 1 - FSelected;
}

void TAverageCells::Add(int station, int scale) {
  TCell& c = FCells[size_t(station)];
  c.Sum[0] += scale;
  c.Sum[1] += scale;
  c.Count[0] += 1;
  c.Count[1] += 1;
}

float TAverageCells::Average(int station, float fallback) const {
  const TCell& c = FCells[size_t(station)];
  if (c.Count[FSelected] == 0) return fallback;
  return float(c.Sum[FSelected]) / float(c.Count[FSelected]);
}

TReadResult ReadStations(const QImage& source, TKMList& list, TDateTime imageTime, TKyoshinIndex index,
                         const TColorScale& scale, TAverageCells& averages, const TReadParams& params,
                         const std::atomic<bool>* stop) {
  // Palette pictures are read through their colour table; others as 32-bit pixels.
  const bool indexed = source.format() == QImage::Format_Indexed8;
  const QImage image = indexed || source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32);
  const int width = image.width(), height = image.height();
  const uchar* bits = image.constBits();
  const qsizetype bpl = image.bytesPerLine();
  const QList<QRgb> table = indexed ? image.colorTable() : QList<QRgb>();
  int grey = 0;
  // Quiet images repeat a few colours; remember the last lookup.
  TAlphaColor lastColor = 0;
  int lastLevel = -1;
  for (TKyoshinRec& rec : list.Items) {
    if (stop && stop->load(std::memory_order_relaxed)) return TReadResult::Stopped;
    const QPoint p = rec.ScanPoint;
    if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height) return TReadResult::OutsideImage;
    TAlphaColor color;
    if (indexed) {
      const uchar i = bits[p.y() * bpl + p.x()];
      color = i < table.size() ? table[i] : 0u;
    } else {
      color = reinterpret_cast<const uint32_t*>(bits + p.y() * bpl)[p.x()];
    }
    rec.DateTime = imageTime;
    rec.KMIndex = index;
    rec.Color = color;
    rec.Scale = NoScale;
    if (TColorScale::IsGray(color)) {
      if (++grey > params.MaxColorError) return TReadResult::TooManyGrey;
      // No reading: nothing of an earlier use of this list may remain.
      rec.NRScale = 0;
      rec.Reacted = false;
      rec.PrefReacted = false;
      const bool known = rec.Index >= 0 && rec.Index < averages.Size();
      rec.Average = known ? averages.Average(rec.Index, 0) : 0;
      continue;
    }
    int level;
    if (color == lastColor && lastLevel >= 0) {
      level = lastLevel;
    } else {
      level = scale.ColorToNearestIndex(color);
      lastColor = color;
      lastLevel = level;
    }
    rec.Scale = uint8_t(level);
    if (params.PlainLevels) {
      rec.NRScale = uint8_t(level);
      rec.Average = float(level);
      rec.Reacted = false;
      rec.PrefReacted = false;
      continue;
    }
    float average = float(level);
    if (rec.Index >= 0 && rec.Index < averages.Size()) {
      if (!params.FreezeAverages) averages.Add(rec.Index, level);
      // A station without quiet samples yet compares with its own level.
      average = averages.Average(rec.Index, float(level));
    }
    rec.Average = average;
    const int threshold = params.ReactedByInc ? int(std::nearbyint(average)) + params.Threshold : params.Threshold;
    if (level >= threshold && level >= params.NRMin) {
      rec.NRScale = uint8_t(level);
      rec.Reacted = true;
    } else {
      rec.NRScale = 0;
      rec.Reacted = false;
    }
    rec.PrefReacted = false;
  }
  return TReadResult::Ok;
}

TRoute RouteFor(TKyoshinType type, bool switchOn, bool shownIsMine, bool timeShiftOn) {
  if (type == ktKyoshinA || type == ktKyoshinB) {
    const bool display = shownIsMine && !timeShiftOn;
    if (display) return switchOn ? TRoute::DisplayAndCopy : TRoute::Display;
    return switchOn ? TRoute::Queue : TRoute::Pool;
  }
  return timeShiftOn ? TRoute::Pool : TRoute::Display;
}
