/*
 * Converts between the millisecond count and calendar fields by way of Julian day numbers.
 * Decoding and formatting both go through ToQDateTime, and FromQDateTime goes through Encode, so
 * each direction has one place that does the arithmetic.
 */
#include "common/date_time.h"

#include <cmath>

namespace {
// Adding 25569 days gives 2440588, the Julian day of 1970-01-01.
constexpr qint64 BaseJulianDay = 2415019;  // 1899-12-30
}

TDateTime TDateTime::FromDays(double days) { return TDateTime(int64_t(std::llround(days * MsPerDay))); }

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int ms) {
  const QDate date(year, month, day);
  if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      ms < 0 || ms > 999)
    return {};
  const int64_t days = date.toJulianDay() - BaseJulianDay;
  return TDateTime(days * MsPerDay + ((hour * 60 + minute) * 60 + second) * 1000LL + ms);
}

TDateTime TDateTime::FromQDateTime(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  // An invalid QDateTime yields year 0 and hour -1, which Encode rejects with the zero value.
  return Encode(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime TDateTime::ToQDateTime() const {
  // Rounds down, so times before the base date keep a non-negative time of day: -1 ms becomes day
  // -1 and 86,399,999 ms.
  const int64_t day = FloorDiv(FMs, MsPerDay);
  const int msOfDay = int(FMs - day * MsPerDay);
  return QDateTime(QDate::fromJulianDay(BaseJulianDay + day), QTime::fromMSecsSinceStartOfDay(msOfDay),
                   Qt::UTC);
}

TDateTime::Parts TDateTime::Decode() const {
  const QDateTime dt = ToQDateTime();
  const QDate d = dt.date();
  const QTime t = dt.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

QString TDateTime::ToString(const QString& pattern) const { return ToQDateTime().toString(pattern); }
