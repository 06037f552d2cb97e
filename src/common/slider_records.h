#pragma once
// What the time slider reads from the rest of the program: one trace record per analysed monitor
// image and markers for its history band. The lists are closed (pushes are dropped) until the
// slider opens them, so nothing piles up while no slider reads them.

#include <QString>
#include <array>
#include <cstdint>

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
  QString Text;                     // shKyoshin: the reacting areas, comma-separated
  const TEqHistRec* ARec = nullptr;  // shOthers: the history record it marks (not owned)
};

// Both lists start closed; the slider calls Reopen() when it starts reading and Close() when it ends.
THandOverList<TraceRec>& TraceQueue();
THandOverList<TSliderHistRec>& SliderHistQueue();
