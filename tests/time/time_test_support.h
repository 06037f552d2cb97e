#pragma once
// Helpers of the time tests.

#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>

#include "common/globals.h"
#include "common/log.h"
#include "support/eventually.h"

// Opens the log queue for the life of a scope and hands out what was written.
class TLogCapture {
 public:
  TLogCapture() { LogQueue().Reopen(); }
  ~TLogCapture() {
    while (LogQueue().Pop()) {
    }
    LogQueue().Close();
  }
  // "Message1|Message2" of every line written since the last call.
  QStringList Take() {
    QStringList out;
    while (auto rec = LogQueue().Pop()) out << rec->Message1 + QLatin1Char('|') + rec->Message2;
    return out;
  }
};

// Puts the clock offsets back as they were.
class TOffsetGuard {
 public:
  TOffsetGuard() : time_(TimeOffsetMs.load()), kyoshin_(KyoshinOffsetMs.load()) {}
  ~TOffsetGuard() {
    TimeOffsetMs = time_;
    KyoshinOffsetMs = kyoshin_;
  }

 private:
  int64_t time_;
  int64_t kyoshin_;
};

