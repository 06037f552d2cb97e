#pragma once

#include "support/log_capture.h"
// Helpers of the settings tests: a log that can be read back, and AppDir pointed at a folder.

#include <QString>
#include <vector>

#include "common/globals.h"
#include "common/log.h"

class TScopedAppDir {
 public:
  explicit TScopedAppDir(const QString& dir) : FSaved(AppDir) { AppDir = dir; }
  ~TScopedAppDir() { AppDir = FSaved; }

 private:
  QString FSaved;
};
