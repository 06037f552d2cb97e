/*
 * Replaces unwanted characters one by one, then strips leading dots, so "../a" becomes "_a".
 */
#include "common/safe_file_name.h"

QString SafeFileName(const QString& name, const QString& fallback) {
  QString out;
  for (const QChar c : name) {
    // The cap also counts leading dots that are removed below.
    if (out.size() >= 100) break;
    const bool ok = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
                                          c == QLatin1Char('.'));
    out += ok ? c : QLatin1Char('_');
  }
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  return out.isEmpty() ? fallback : out;
}
