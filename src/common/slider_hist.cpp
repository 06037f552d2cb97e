#include "common/slider_hist.h"

THandOverList<TSliderHistRec>& SliderHistQueue() {
  static THandOverList<TSliderHistRec>* queue = [] {
    auto* q = new THandOverList<TSliderHistRec>;  // lives for the whole process, like the log's
    q->Close();
    return q;
  }();
  return *queue;
}
