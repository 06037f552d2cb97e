#pragma once
// The hand-over lists of the monitor path, created together by the main page and handed to every
// thread that uses them. A producer that feeds a renderer through a side list (masks, messages)
// pushes with the helpers below, which also wake the consumer.

#include "common/handover.h"
#include "common/records.h"

struct TMonitorQueues {
  THandOverList<TKMList> KMListPool;
  THandOverList<TKMList> DisplayQueue;
  THandOverList<TKMList> AnalyzeQueue;
  THandOverList<TKMList> ShindoQueue;
  THandOverList<TPrefRecForMask> PrefMaskQueue;
  THandOverList<TPrefRecForMask> InfoPrefQueue;
  THandOverList<TInfoRec> InfoQueue;

  // The renderer's worker watches DisplayQueue: a wake without a list makes it look at the masks
  // and the map view (a map move).
  void WakeRenderer() { DisplayQueue.WakeAll(); }
  // The information layer's worker watches InfoQueue.
  void WakeInfo() { InfoQueue.WakeAll(); }
  void PushPrefMask(std::unique_ptr<TPrefRecForMask> rec) {
    PrefMaskQueue.Push(std::move(rec));
    WakeRenderer();
  }
  void PushInfoPref(std::unique_ptr<TPrefRecForMask> rec) {
    InfoPrefQueue.Push(std::move(rec));
    WakeInfo();
  }
  // Returns a list to the pool (a null list is ignored).
  void Recycle(std::unique_ptr<TKMList> list) { KMListPool.Push(std::move(list)); }
};
