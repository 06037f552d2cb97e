#pragma once
// The bridge from the settings model to the monitor: the monitor's settings snapshot and the
// base-map colours, built from a snapshot of the settings.

#include "monitor/monitor_settings.h"
#include "options/options.h"

TMonitorSettingsPtr MonitorSettingsFrom(const TOptionsData& o);
TDrawMapRec DrawMapRecFrom(const TOptionsData& o);
// Makes MonitorSettings() follow Options() (each new settings snapshot gives a new monitor snapshot).
void UseOptionsForMonitor();
