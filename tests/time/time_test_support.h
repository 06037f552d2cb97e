#pragma once
// Helpers of the time tests.

#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>

#include "common/globals.h"
#include "common/log.h"
#include "support/eventually.h"
#include "support/log_capture.h"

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

