#pragma once
// The hand-over lists of the monitor path, created together by the main page and handed to every
// thread that uses them. A producer that feeds a renderer through a side list (masks, messages)
// pushes with the helpers below, which also wake the consumer.

#include <atomic>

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

  // The renderer waits on DisplayQueue; these wake it for a mask or a map move.
  std::atomic<bool> RendererWake{false};
  // The information layer waits on InfoQueue; this wakes it for a label record.
  std::atomic<bool> InfoWake{false};

  void WakeRenderer() {
    RendererWake = true;
    DisplayQueue.WakeAll();
  }
  void WakeInfo() {
    InfoWake = true;
    InfoQueue.WakeAll();
  }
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
