/*
 * Creates each list on first use, closes it before a caller can see it, and keeps it for the whole
 * process.
 */
#include "common/slider_records.h"

namespace {
template <class T>
THandOverList<T>& ClosedList() {
  static THandOverList<T>* list = [] {
    auto* l = new THandOverList<T>();
    l->Close();
    return l;
  }();
  return *list;
}
}  // namespace

THandOverList<TraceRec>& TraceQueue() { return ClosedList<TraceRec>(); }
THandOverList<TSliderHistRec>& SliderHistQueue() { return ClosedList<TSliderHistRec>(); }
