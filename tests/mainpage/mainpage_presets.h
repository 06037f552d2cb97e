/*
 * Supplies main page tests with fourteen preset views and with settings that can change while
 * other threads read them. TSettingsHolder never edits a published snapshot: Change copies the
 * current one, edits the copy and swaps the pointer under the mutex, so a reader holding an
 * earlier pointer keeps a consistent set. Install makes Get the source of the monitor settings.
 */
#pragma once
// The preset views as the settings ship them, for tests of the main page.

#include "monitor/monitor_settings.h"

inline std::vector<std::optional<TMapPosRec>> ShippedPresets() {
  struct Row {
    double lon, lat, zoom;
    // Panel positions in the order they are read below: index, shindo and scale panel, each as
    // normal then EEW, and last the EEW panel. The numbers are cast to TMapPos, so they depend on
    // the order of that enum.
    int p[7];
  };
  const Row rows[] = {
      {137.145599365234, 38.4361991882324, 1, {1, 1, 5, 3, 3, 2, 5}},
      {132.060791015625, 32.7824630737305, 1, {1, 1, 3, 5, 2, 2, 3}},
      {142.588409423828, 42.293643951416, 2, {3, 2, 7, 4, 2, 1, 3}},
      {139.050430297852, 38.4471740722656, 2, {1, 3, 5, 4, 3, 2, 1}},
      {137.899887084961, 37.2689628601074, 2, {1, 3, 5, 4, 3, 2, 1}},
      {136.346633911133, 38.4471740722656, 1.5, {3, 1, 1, 3, 2, 2, 5}},
      {137.756057739258, 37.2461204528809, 2, {1, 3, 5, 2, 3, 4, 1}},
      {137.871109008789, 33.6945838928223, 2, {4, 1, 8, 5, 1, 3, 4}},
      {135.598770141602, 35.5133361816406, 1.60000002384186, {1, 3, 5, 2, 3, 4, 1}},
      {134.965957641602, 35.9559516906738, 2, {1, 3, 5, 2, 3, 4, 1}},
      {131.629333496094, 34.5735015869141, 2, {1, 3, 5, 2, 3, 4, 1}},
      {131.370468139648, 31.7633399963379, 2, {3, 1, 7, 2, 1, 4, 3}},
      {127.746208190918, 29.3416213989258, 1.64999997615814, {1, 1, 5, 3, 3, 2, 5}},
      {127.02710723877, 28.2096767425537, 2, {1, 1, 5, 3, 3, 2, 5}},
  };
  std::vector<std::optional<TMapPosRec>> list;
  for (const Row& r : rows) {
    TMapPosRec rec;
    // The literals are floats written out in full; narrowing turns 1.60000002384186 back into
    // exactly 1.6f.
    rec.Center = QPointF(float(r.lon), float(r.lat));
    rec.Zoom = float(r.zoom);
    rec.IndexPanelInNormal = TMapPos(r.p[0]);
    rec.IndexPanelInEEW = TMapPos(r.p[1]);
    rec.ShindoPanelInNormal = TMapPos(r.p[2]);
    rec.ShindoPanelInEEW = TMapPos(r.p[3]);
    rec.ScalePanelInNormal = TMapPos(r.p[4]);
    rec.ScalePanelInEEW = TMapPos(r.p[5]);
    rec.EEWPanel = TMapPos(r.p[6]);
    list.push_back(rec);
  }
  return list;
}

#include <mutex>

// Settings that a test changes while threads read them: every change publishes a new snapshot.
class TSettingsHolder {
 public:
  TSettingsHolder() : FCurrent(std::make_shared<TMonitorSettings>()) {}
  template <class F>
  void Change(F change) {
    // The lock is held while change runs, so the callback must not call Get or Change on this
    // holder: the mutex is not recursive.
    std::lock_guard lock(FMutex);
    auto next = std::make_shared<TMonitorSettings>(*FCurrent);
    change(*next);
    FCurrent = next;
  }
  TMonitorSettingsPtr Get() const {
    std::lock_guard lock(FMutex);
    return FCurrent;
  }
  void Install() {
    // The source captures this, so the holder must outlive its use as the source.
    SetMonitorSettingsSource([this] { return Get(); });
  }

 private:
  mutable std::mutex FMutex;
  TMonitorSettingsPtr FCurrent;
};
