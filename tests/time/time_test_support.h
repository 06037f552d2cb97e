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
  TOffsetGuard() : FTime(TimeOffsetMs.load()), FKyoshin(KyoshinOffsetMs.load()) {}
  ~TOffsetGuard() {
    TimeOffsetMs = FTime;
    KyoshinOffsetMs = FKyoshin;
  }

 private:
  int64_t FTime;
  int64_t FKyoshin;
};

