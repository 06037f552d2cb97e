/*
 * Turns request log entries into tab-separated lines and back, and keeps them in a bounded list
 * that can also be appended to a file. Line() and FromLine() must agree on field order, time
 * patterns and target words. The log's methods take one mutex, so requests may be added while the
 * list is read.
 */
#include "sim/sim_request_log.h"

#include <QStringList>

namespace {

TDateTime ParseStamp(const QString& text, const QString& pattern) {
  const QDateTime dt = QDateTime::fromString(text, pattern);
  if (!dt.isValid()) return {};
  return TDateTime::FromQDateTime(dt);
}

}  // namespace

QString TSimLogEntry::Line() const {
  return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
      .arg(Arrival.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz")), QString::fromLatin1(Method),
           QString::fromUtf8(Path), Answer)
      .arg(Bytes)
      .arg(SimTargetName(Target), Stamp.IsZero() ? QStringLiteral("-") : Stamp.ToString(QStringLiteral("yyyyMMddhhmmss")));
}

std::optional<TSimLogEntry> TSimLogEntry::FromLine(const QString& line) {
  const QStringList f = line.trimmed().split(QLatin1Char('\t'));
  // A line with more or fewer than seven fields is refused, which includes a blank one.
  if (f.size() != 7) return std::nullopt;
  TSimLogEntry e;
  e.Arrival = ParseStamp(f[0], QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
  if (e.Arrival.IsZero()) return std::nullopt;
  e.Method = f[1].toLatin1();
  e.Path = f[2].toUtf8();
  e.Answer = f[3];
  e.Bytes = f[4].toLongLong();
  const QString t = f[5];
  e.Target = t == QLatin1String("image") ? TSimTarget::Image
             : t == QLatin1String("eew") ? TSimTarget::Eew
             : t == QLatin1String("ntp") ? TSimTarget::Ntp
             : t == QLatin1String("probe") ? TSimTarget::Probe
                                         : TSimTarget::Other;
  if (f[6] != QLatin1String("-")) e.Stamp = ParseStamp(f[6], QStringLiteral("yyyyMMddhhmmss"));
  // The image kind is the folder after "RealTimeImg/".
  if (const int at = e.Path.indexOf("RealTimeImg/"); at >= 0) {
    // 12 is the length of "RealTimeImg/"; "RealTimeImg/abc/x" gives "abc".
    const int from = at + 12;
    e.Kind = e.Path.mid(from, e.Path.indexOf('/', from) - from);
  }
  return e;
}

bool TSimRequestLog::SetFile(const QString& fileName) {
  std::lock_guard lock(FMutex);
  if (FFile.isOpen()) FFile.close();
  if (fileName.isEmpty()) return true;
  FFile.setFileName(fileName);
  return FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void TSimRequestLog::Add(const TSimLogEntry& entry) {
  std::lock_guard lock(FMutex);
  if (FEntries.size() >= MaxEntries) {
    // At 200,000 entries the oldest 20,000 go at once, so the costly shift of the vector is rare.
    const size_t cut = MaxEntries / 10;
    FEntries.erase(FEntries.begin(), FEntries.begin() + ptrdiff_t(cut));
    FDropped += cut;
  }
  FEntries.push_back(entry);
  if (FFile.isOpen()) {
    FFile.write(entry.Line().toUtf8() + '\n');
    FFile.flush();
  }
}

std::vector<TSimLogEntry> TSimRequestLog::Entries() const {
  std::lock_guard lock(FMutex);
  return FEntries;
}

size_t TSimRequestLog::Count() const {
  std::lock_guard lock(FMutex);
  return FDropped + FEntries.size();
}

QByteArray TSimRequestLog::Text(size_t from) const {
  std::lock_guard lock(FMutex);
  QByteArray out;
  // `from` counts from the first entry ever added. With 20,000 dropped, 25,000 means index 5,000,
  // and 100 means the oldest entry still kept.
  const size_t first = from > FDropped ? from - FDropped : 0;
  for (size_t i = first; i < FEntries.size(); ++i) out += FEntries[i].Line().toUtf8() + '\n';
  return out;
}
