#include "app/timer_events.h"

#include <algorithm>

#include "common/globals.h"
#include "common/log.h"

using std::chrono::milliseconds;

int TTimerEventService::AddTimerEvent(std::unique_ptr<TTimerRec> rec) {
  if (!rec) return -1;
  rec->Index = nextIndex_++;
  rec->NextTime = CorrectedNow() + milliseconds(rec->Interval);
  events_.push_back(std::move(rec));
  active_ = true;
  return events_.back()->Index;
}

void TTimerEventService::ResetTimerEvent(int index) {
  for (auto& e : events_)
    if (e->Index == index) {
      e->NextTime = CorrectedNow() + milliseconds(e->Interval);
      break;
    }
  active_ = true;
}

void TTimerEventService::DeleteTimerEvent(int index) {
  for (auto it = events_.rbegin(); it != events_.rend(); ++it)
    if ((*it)->Index == index) {
      events_.erase(std::next(it).base());
      break;
    }
  active_ = !events_.empty();
}

bool TTimerEventService::Contains(int index) const {
  return std::any_of(events_.begin(), events_.end(), [&](const auto& e) { return e->Index == index; });
}

void TTimerEventService::Tick() {
  active_ = false;
  // Walk by index from the end: a handler may add or delete events while it runs.
  for (int i = int(events_.size()) - 1; i >= 0; --i) {
    if (i >= int(events_.size())) continue;
    TTimerRec* rec = events_[i].get();
    const TDateTime now = CorrectedNow();
    if (rec->NextTime > now) continue;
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
    auto it = std::find_if(events_.begin(), events_.end(), [&](const auto& e) { return e.get() == rec; });
    if (it == events_.end()) continue;
    if (done || rec->TimerType == ttOnce)
      events_.erase(it);
    else
      rec->NextTime = CorrectedNow() + milliseconds(rec->Interval);
  }
  active_ = !events_.empty();
}
