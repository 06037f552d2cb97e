/*
 * Holds, under one mutex, the joined pollers and the newest second read, and wakes the other
 * pollers when one joins, leaves or reads a newer second.
 */
#include "monitor/publication_watch.h"

#include <iterator>

#include "common/worker.h"

void TPublicationWatch::Join(int order, TWorker& worker) {
  std::lock_guard lock(FLock);
  // For an order that has already joined, only the worker pointer is replaced; no place moves, so
  // nobody is woken.
  if (!FJoined.insert_or_assign(order, &worker).second) return;
  NotifyOthers(order);
}

void TPublicationWatch::Leave(int order) {
  std::lock_guard lock(FLock);
  if (FJoined.erase(order)) NotifyOthers(order);
}

void TPublicationWatch::NotifyOthers(int order) {
  // Under the lock: a poller that has left is not woken any more.
  for (const auto& [other, worker] : FJoined)
    if (other != order) worker->Notify();
}

TAskPlace TPublicationWatch::Place(int order) const {
  std::lock_guard lock(FLock);
  const auto it = FJoined.find(order);
  if (it == FJoined.end()) return {};
  // The map iterates by ascending order: with orders 1, 4 and 6 joined, order 4 gets {1, 3}.
  return {int(std::distance(FJoined.begin(), it)), int(FJoined.size())};
}

void TPublicationWatch::Seen(TDateTime second, int order) {
  std::lock_guard lock(FLock);
  if (second <= FNewest) return;
  FNewest = second;
  NotifyOthers(order);
}

bool TPublicationWatch::Published(TDateTime second) const {
  std::lock_guard lock(FLock);
  return !FNewest.IsZero() && second <= FNewest;
}
