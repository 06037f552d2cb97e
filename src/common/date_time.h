#pragma once
// TDateTime: a point on the Japan-time calendar as whole milliseconds since 1899-12-30 00:00.
// The zero value means "no time", as the day-count form does; conversions to and from that form
// are given for the formulas and files that speak in days.

#include <QDateTime>
#include <QString>
#include <chrono>
#include <compare>
#include <cstdint>

class TDateTime {
 public:
  static constexpr int64_t MsPerDay = 86'400'000;

  constexpr TDateTime() = default;
  static constexpr TDateTime FromMs(int64_t ms) { return TDateTime(ms); }
  // Day count with the fraction as the time of day (1.5 = 1899-12-31 12:00); rounded to the millisecond.
  static TDateTime FromDays(double days);
  // Zero when the parts do not form a real date and time (month 13, 30 February, hour 24 ...).
  static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int ms = 0);
  // The clock-face fields of a QDateTime, whatever its time zone setting.
  static TDateTime FromQDateTime(const QDateTime& dt);

  constexpr int64_t Ms() const { return FMs; }
  double Days() const { return double(FMs) / double(MsPerDay); }
  constexpr bool IsZero() const { return FMs == 0; }

  // Clock-face fields as a QDateTime in UTC, so that no time-zone rule touches them.
  QDateTime ToQDateTime() const;
  struct Parts {
    int year, month, day, hour, minute, second, ms;
  };
  Parts Decode() const;
  // Qt date-time pattern, for example "yyyyMMddhhmmss" or "yyyy/MM/dd hh:mm:ss".
  QString ToString(const QString& pattern) const;

  constexpr TDateTime TruncSecond() const { return TDateTime(FloorDiv(FMs, 1000) * 1000); }
  constexpr TDateTime TruncDay() const { return TDateTime(FloorDiv(FMs, MsPerDay) * MsPerDay); }

  constexpr auto operator<=>(const TDateTime&) const = default;
  constexpr TDateTime operator+(std::chrono::milliseconds d) const { return TDateTime(FMs + d.count()); }
  constexpr TDateTime operator-(std::chrono::milliseconds d) const { return TDateTime(FMs - d.count()); }
  constexpr std::chrono::milliseconds operator-(TDateTime o) const {
    return std::chrono::milliseconds(FMs - o.FMs);
  }
  TDateTime& operator+=(std::chrono::milliseconds d) { FMs += d.count(); return *this; }

 private:
  constexpr explicit TDateTime(int64_t ms) : FMs(ms) {}
  static constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
  int64_t FMs = 0;
};
