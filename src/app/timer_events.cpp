#include "app/timer_events.h"

#include <algorithm>

#include "common/clock.h"
#include "common/log.h"

int TTimerEventService::AddTimerEvent(std::unique_ptr<TTimerRec> rec) {
  if (!rec) return -1;
  rec->Index = FNextIndex++;
  rec->NextMs = Clock().MonotonicMs() + rec->Interval;
  FEvents.push_back(std::move(rec));
  FActive = true;
  return FEvents.back()->Index;
}

void TTimerEventService::ResetTimerEvent(int index) {
  for (auto& e : FEvents)
    if (e->Index == index) {
      e->NextMs = Clock().MonotonicMs() + e->Interval;
      break;
    }
  FActive = true;
}

void TTimerEventService::DeleteTimerEvent(int index) {
  for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it)
    if ((*it)->Index == index) {
      FEvents.erase(std::next(it).base());
      break;
    }
  FActive = !FEvents.empty();
}

bool TTimerEventService::Contains(int index) const {
  return std::any_of(FEvents.begin(), FEvents.end(), [&](const auto& e) { return e->Index == index; });
}

void TTimerEventService::Tick() {
  FActive = false;
  // Walk by index from the end: a handler may add or delete events while it runs.
  for (int i = int(FEvents.size()) - 1; i >= 0; --i) {
    if (i >= int(FEvents.size())) continue;
    TTimerRec* rec = FEvents[i].get();
    if (rec->NextMs > Clock().MonotonicMs()) continue;
    bool done = false;
    try {
      if (rec->OnNotify) rec->OnNotify(done);
    } catch (const std::exception& e) {
      // One failing handler must not silence every other timer event.
      WriteLog(ltError, QStringLiteral("TMainForm.TimerCtrlTimer"), QString::fromUtf8(e.what()));
    } catch (...) {
      WriteLog(ltError, QStringLiteral("TMainForm.TimerCtrlTimer"), QStringLiteral("unknown error"));
    }
    // The handler may have removed or replaced entries: find the record again.
    auto it = std::find_if(FEvents.begin(), FEvents.end(), [&](const auto& e) { return e.get() == rec; });
    if (it == FEvents.end()) continue;
    if (done || rec->TimerType == ttOnce)
      FEvents.erase(it);
    else
      rec->NextMs = Clock().MonotonicMs() + rec->Interval;
  }
  FActive = !FEvents.empty();
}
