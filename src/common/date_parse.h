#pragma once
// Strict parsers of the two time texts that the feeds and pages use. Zero means "not a time".

#include <QString>

#include "common/date_time.h"

// "yyyymmddhhnnss", exactly 14 characters.
TDateTime StrToDateTimeEx(const QString& s);
// "yyyy/mm/dd hh:nn:ss" (19 characters) or "yyyy/mm/dd h:nn:ss" (18 characters, one-digit hour).
// The separators are not checked: "2020-01-14T18:14:56" reads the same.
TDateTime StrToDateTimeEx2(const QString& s);
