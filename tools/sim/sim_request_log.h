#pragma once
// The simulator's request log: one entry per request (HTTP or NTP) with its arrival time, what was
// asked and how it was answered. Kept in memory for the control endpoint and tests, and appended
// to a file when one is given, one tab-separated line per entry:
//   arrival (yyyy/MM/dd hh:mm:ss.zzz, Japan time)  method  path  answer  bytes  target  stamp
// answer is the HTTP status or "reset", "stall", "truncated", "ntp", "ntp-drop" ...; target is
// image, probe (an image asked for with "Pragma: no-cache"), eew, ntp or other; stamp is the
// image or document second asked for (yyyyMMddhhmmss) or "-".

#include <QByteArray>
#include <QFile>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

#include "common/date_time.h"
#include "sim/sim_faults.h"

struct TSimLogEntry {
  TDateTime Arrival;
  QByteArray Method;
  QByteArray Path;
  QString Answer;
  int64_t Bytes = 0;
  TSimTarget Target = TSimTarget::Other;
  TDateTime Stamp;  // zero when the path names no second
  QByteArray Kind;  // image kind word of monitor images (read back from the path)

  QString Line() const;
  static std::optional<TSimLogEntry> FromLine(const QString& line);
};

class TSimRequestLog {
 public:
  static constexpr size_t MaxEntries = 200'000;
  // fileName empty: memory only. False when the file cannot be opened.
  bool SetFile(const QString& fileName);
  void Add(const TSimLogEntry& entry);
  std::vector<TSimLogEntry> Entries() const;
  size_t Count() const;
  // All lines (each ending in "\n"), starting at entry `from`.
  QByteArray Text(size_t from = 0) const;

 private:
  mutable std::mutex FMutex;
  std::vector<TSimLogEntry> FEntries;
  size_t FDropped = 0;  // entries removed from the front to keep the cap
  QFile FFile;
};
