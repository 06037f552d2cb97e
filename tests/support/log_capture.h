#pragma once
// TLogCapture: while it lives, WriteLog records stay in LogQueue for the test to read (no TLog
// thread writes them). Not for use while a TLog exists.

#include <vector>

#include "common/log.h"

class TLogCapture {
 public:
  TLogCapture() {
    Drain();
    LogQueue().Reopen();
  }
  ~TLogCapture() {
    LogQueue().Close();
    Drain();
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  // Every record queued since the last call.
  std::vector<TLogRec> Take() {
    std::vector<TLogRec> records;
    while (auto rec = LogQueue().Pop()) records.push_back(*rec);
    return records;
  }

 private:
  static void Drain() {
    while (LogQueue().Pop()) {
    }
  }
};
