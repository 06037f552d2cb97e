#pragma once
// Helpers of the settings tests: a log that can be read back, and AppDir pointed at a folder.

#include <QString>
#include <vector>

#include "common/globals.h"
#include "common/log.h"

// Opens the log queue for the test's lifetime and reads back what was written.
class TLogCapture {
 public:
  TLogCapture() {
    LogQueue().Reopen();
    Take();
  }
  ~TLogCapture() {
    Take();
    LogQueue().Close();
  }
  std::vector<TLogRec> Take() {
    std::vector<TLogRec> out;
    while (auto rec = LogQueue().Pop()) out.push_back(*rec);
    return out;
  }
  // Number of lines with this place (Message1) among those written since the last call.
  int CountPlace(const QString& place) {
    int n = 0;
    for (const TLogRec& rec : Take())
      if (rec.Message1 == place) ++n;
    return n;
  }
};

class TScopedAppDir {
 public:
  explicit TScopedAppDir(const QString& dir) : saved_(AppDir) { AppDir = dir; }
  ~TScopedAppDir() { AppDir = saved_; }

 private:
  QString saved_;
};
