#pragma once
// What the time slider reads from the rest of the program: one trace record per analysed monitor
// image and markers for its history band (one per history entry and per reaction episode). The
// lists are closed (pushes are dropped) until the slider opens them, so nothing piles up while no
// slider reads them. A history marker holds its record weakly: the record belongs to the history
// list, and a marker that outlives it (the list dropped it, or the program is closing) finds it gone.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "common/date_time.h"
#include "common/handover.h"
#include "common/records.h"

// The trace stations' levels of one image, by their Trace64Index (0..99).
struct TraceRec {
  static constexpr int Stations = 100;
  TDateTime DateTime;
  std::array<uint8_t, Stations> Scale{};
  std::array<uint8_t, Stations> NRScale{};
};

enum TSliderHistKind : uint8_t { shEEW, shKyoshin, shOthers };

// One marker of the slider's history band.
struct TSliderHistRec {
  TSliderHistKind AKind = shOthers;
  TDateTime DateTime;
  QString Text;                          // shKyoshin: the reacting areas, comma-separated
  std::weak_ptr<const TEqHistRec> ARec;  // shOthers: the history record it marks
};

// Both lists start closed; the slider calls Reopen() when it starts reading and Close() when it ends.
THandOverList<TraceRec>& TraceQueue();
THandOverList<TSliderHistRec>& SliderHistQueue();
