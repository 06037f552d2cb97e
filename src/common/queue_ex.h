#pragma once
// TQueueEx: a first-in-first-out queue without a lock. A user that shares one between threads
// locks around it. The queue owns its elements; popping hands the element to the caller.

#include <deque>
#include <memory>

template <class T>
class TQueueEx {
 public:
  // Appends; a null item is ignored.
  void Push(std::unique_ptr<T> item) {
    if (item) FItems.push_back(std::move(item));
  }
  // First element, or null when empty.
  std::unique_ptr<T> Pop() {
    if (FItems.empty()) return nullptr;
    auto item = std::move(FItems.front());
    FItems.pop_front();
    return item;
  }
  int Count() const { return int(FItems.size()); }

 private:
  std::deque<std::unique_ptr<T>> FItems;
};
