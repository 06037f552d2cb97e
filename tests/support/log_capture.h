#pragma once
// TLogCapture: while it lives, WriteLog and WriteDebug records stay in their queues for the test
// to read (no TLog thread writes them). Not for use while a TLog exists.

#include <QStringList>
#include <limits>
#include <vector>

#include "common/globals.h"
#include "common/log.h"

class TLogCapture {
 public:
  // debug: DebugMode is on while the capture lives, so WriteDebug lines are kept too.
  explicit TLogCapture(bool debug = false) : FOldDebug(DebugMode.load()) {
    Drain();
    DebugMode = debug;
    LogQueue().Reopen();
    DebugQueue().Reopen();
  }
  ~TLogCapture() {
    LogQueue().Close();
    DebugQueue().Close();
    Drain();
    DebugMode = FOldDebug;
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  // Every record queued since the last call.
  std::vector<TLogRec> Take() {
    std::vector<TLogRec> records;
    while (auto rec = LogQueue().Pop()) records.push_back(*rec);
    return records;
  }
  // The same as "Message1|Message2" lines.
  QStringList TakeLines() {
    QStringList lines;
    for (const TLogRec& rec : Take()) lines << rec.Message1 + QLatin1Char('|') + rec.Message2;
    return lines;
  }
  // Number of records with this place (Message1) among those queued since the last call.
  int CountPlace(const QString& place) {
    int n = 0;
    for (const TLogRec& rec : Take()) n += rec.Message1 == place ? 1 : 0;
    return n;
  }
  // "Message1:Message2" of every error record so far.
  QStringList Errors() {
    for (const TLogRec& rec : Take())
      if (rec.LogType == ltError) FErrors << rec.Message1 + QLatin1Char(':') + rec.Message2;
    return FErrors;
  }
  // Every debug line so far.
  QStringList DebugLines() {
    while (auto rec = DebugQueue().Pop()) FDebug << rec->Text;
    return FDebug;
  }
  // The number after label in the debug lines, or NaN.
  double DebugValue(const QString& label) {
    for (const QString& line : DebugLines())
      if (line.startsWith(label)) return line.mid(label.size()).toDouble();
    return std::numeric_limits<double>::quiet_NaN();
  }

 private:
  static void Drain() {
    while (LogQueue().Pop()) {
    }
    while (DebugQueue().Pop()) {
    }
  }
  bool FOldDebug;
  QStringList FErrors;
  QStringList FDebug;
};
