#include "monitor/kyoshin_reader.h"

#include <algorithm>
#include <cmath>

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

void TAskTiming::SetSafetyDelay(int safetyDelayMs) {
  FSafetyDelayMs = std::max(0, safetyDelayMs);
  FAimMs = std::clamp(FAimMs, -FSafetyDelayMs / 2, FSafetyDelayMs / 2);
  FRetryMs = std::clamp(FRetryMs, std::min(1, FSafetyDelayMs / 4), FSafetyDelayMs / 4);
}

void TAskTiming::Learn(int notFoundBefore) {
  FAimMs += notFoundBefore > 0 ? AimStepMs : -AimStepMs;
  if (notFoundBefore == 1) FRetryMs -= ShrinkStepMs;
  if (notFoundBefore > 1) FRetryMs += GrowStepMs;
  SetSafetyDelay(FSafetyDelayMs);
}

void TAskTiming::LearnMissing() {
  FAimMs += AimStepMs;
  FRetryMs += GrowStepMs;
  SetSafetyDelay(FSafetyDelayMs);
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
