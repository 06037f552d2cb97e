#include "common/date_parse.h"

#include <stdexcept>

#include "common/log.h"

namespace {
// The decimal number of s[from, from + count); throws when a character is not an ASCII digit.
int Number(const QString& s, int from, int count) {
  int value = 0;
  for (int i = from; i < from + count; ++i) {
    const QChar c = s[i];
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      throw std::invalid_argument("'" + s.mid(from, count).toStdString() + "' is not a valid integer value");
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}
}  // namespace

TDateTime StrToDateTimeEx(const QString& s) {
  if (s.size() != 14) return TDateTime();
  try {
    return TDateTime::Encode(Number(s, 0, 4), Number(s, 4, 2), Number(s, 6, 2), Number(s, 8, 2), Number(s, 10, 2),
                             Number(s, 12, 2));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("StrToDateTimeEx"), QString::fromStdString(e.what()));
    return TDateTime();
  }
}

TDateTime StrToDateTimeEx2(const QString& s) {
  // The hour has two digits in the long form and one in the short form; what follows shifts by one.
  int hourDigits;
  if (s.size() == 19)
    hourDigits = 2;
  else if (s.size() == 18)
    hourDigits = 1;
  else
    return TDateTime();
  try {
    const int m = 11 + hourDigits + 1;
    return TDateTime::Encode(Number(s, 0, 4), Number(s, 5, 2), Number(s, 8, 2), Number(s, 11, hourDigits),
                             Number(s, m, 2), Number(s, m + 3, 2));
  } catch (const std::exception& e) {
    WriteLog(ltError, QStringLiteral("StrToDateTimeEx2"), QString::fromStdString(e.what()));
    return TDateTime();
  }
}
