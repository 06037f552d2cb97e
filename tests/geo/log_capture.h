#pragma once
// Collects the log and debug lines written while it lives (the queues are otherwise closed
// without a log thread or a debug window).

#include <QStringList>

#include "common/globals.h"
#include "common/log.h"

class TLogCapture {
 public:
  explicit TLogCapture(bool debug = false) : oldDebug_(DebugMode.load()) {
    DebugMode = debug;
    LogQueue().Reopen();
    DebugQueue().Reopen();
  }
  ~TLogCapture() {
    LogQueue().Close();
    DebugQueue().Close();
    while (LogQueue().Pop()) {
    }
    while (DebugQueue().Pop()) {
    }
    DebugMode = oldDebug_;
  }
  // "Message1:Message2" of each error line so far.
  QStringList Errors() {
    while (auto rec = LogQueue().Pop())
      if (rec->LogType == ltError) errors_ << rec->Message1 + ":" + rec->Message2;
    return errors_;
  }
  QStringList DebugLines() {
    while (auto rec = DebugQueue().Pop()) debug_ << rec->Text;
    return debug_;
  }
  // The number after "label" in the debug lines, or NaN.
  double DebugValue(const QString& label) {
    for (const QString& line : DebugLines())
      if (line.startsWith(label)) return line.mid(label.size()).toDouble();
    return std::numeric_limits<double>::quiet_NaN();
  }

 private:
  bool oldDebug_;
  QStringList errors_;
  QStringList debug_;
};
