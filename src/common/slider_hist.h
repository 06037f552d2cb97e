#pragma once
// Markers for the time slider: one per history entry and per reaction episode. The slider takes
// them from SliderHistQueue, which stays closed (pushes are dropped) until the slider opens it.
// A history marker holds its record weakly: the record belongs to the history list, and a marker
// that outlives it (the list dropped the record, or the program is closing) finds it gone.

#include <QString>
#include <cstdint>
#include <memory>

#include "common/date_time.h"
#include "common/handover.h"
#include "common/records.h"

enum TSliderHistKind : uint8_t { shEEW, shKyoshin, shOthers };

struct TSliderHistRec {
  TSliderHistKind AKind = shOthers;
  TDateTime DateTime;
  QString Text;                         // shKyoshin: the reacting areas
  std::weak_ptr<const TEqHistRec> ARec;  // shOthers: the history record it marks
};

THandOverList<TSliderHistRec>& SliderHistQueue();
