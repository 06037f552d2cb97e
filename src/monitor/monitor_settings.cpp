/*
 * Hands out settings snapshots from the installed source, or one shared default object when there
 * is none or it returns null.
 */
#include "monitor/monitor_settings.h"

#include <mutex>

namespace {
std::mutex sourceMutex;
std::function<TMonitorSettingsPtr()>& Source() {
  static std::function<TMonitorSettingsPtr()> source;
  return source;
}
TMonitorSettingsPtr Defaults() {
  static const TMonitorSettingsPtr defaults = std::make_shared<const TMonitorSettings>();
  return defaults;
}
}  // namespace

TMonitorSettingsPtr MonitorSettings() {
  std::function<TMonitorSettingsPtr()> source;
  {
    // Only the copy is locked, so a replaced source may still be running after
    // SetMonitorSettingsSource() returns.
    std::lock_guard lock(sourceMutex);
    source = Source();
  }
  if (source) {
    if (TMonitorSettingsPtr s = source()) return s;
  }
  return Defaults();
}

void SetMonitorSettingsSource(std::function<TMonitorSettingsPtr()> source) {
  std::lock_guard lock(sourceMutex);
  Source() = std::move(source);
}
