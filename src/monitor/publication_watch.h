#pragma once
// TPublicationWatch: what the pollers of one site learn together. They ask for different kinds of
// the same second, and the site publishes every kind of a second at once. So each enabled poller
// takes a place among them and their requests interleave over the publication window
// (TAskTiming), and the first image of a second that comes wakes the others to ask for theirs at
// once. A poller whose kind comes later than the others' still keeps its own requests.

#include <map>
#include <mutex>

#include "common/date_time.h"
#include "monitor/kyoshin_reader.h"

class TWorker;

class TPublicationWatch {
 public:
  // An enabled poller joins with its order (its TKyoshinType) and the worker to wake; the others
  // are woken (TWorker::Notify) to take their new places.
  void Join(int order, TWorker& worker);
  void Leave(int order);
  // The poller's place among those joined: {0, 1} for one that has not joined.
  TAskPlace Place(int order) const;
  // The poller of this order read an image of second: the others are woken when it is the newest.
  void Seen(TDateTime second, int order);
  // An image of this second or a later one has come.
  bool Published(TDateTime second) const;

 private:
  void NotifyOthers(int order);

  mutable std::mutex FLock;
  std::map<int, TWorker*> FJoined;
  TDateTime FNewest;
};
