#pragma once
// Hand-over lists: lock-protected first-in-first-out lists that own their elements. Passing an
// element through a list passes its ownership. One lock per list, held for one operation.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

template <class T>
class THandOverList {
 public:
  // Appends; a null item, or any item after Close(), is dropped.
  void Push(std::unique_ptr<T> item) {
    if (!item) return;
    {
      std::lock_guard lock(FMutex);
      if (FClosed) return;
      FItems.push_back(std::move(item));
      Tell();
    }
    FCv.notify_one();
  }
  // First element, or null when empty.
  std::unique_ptr<T> Pop() {
    std::lock_guard lock(FMutex);
    return TakeFront();
  }
  // Waits for an element; null once the list is closed and empty, or when WakeAll() is called
  // while cancel is set.
  std::unique_ptr<T> WaitPop(const std::atomic<bool>* cancel = nullptr) {
    std::unique_lock lock(FMutex);
    FCv.wait(lock, [&] { return !FItems.empty() || FClosed || (cancel && cancel->load()); });
    return TakeFront();
  }
  // Like WaitPop, giving up after the timeout.
  template <class Rep, class Period>
  std::unique_ptr<T> WaitPopFor(std::chrono::duration<Rep, Period> timeout, const std::atomic<bool>* cancel = nullptr) {
    std::unique_lock lock(FMutex);
    FCv.wait_for(lock, timeout, [&] { return !FItems.empty() || FClosed || (cancel && cancel->load()); });
    return TakeFront();
  }
  int Count() const {
    std::lock_guard lock(FMutex);
    return int(FItems.size());
  }
  // Wakes every waiter so that it can look at its cancel flag.
  void WakeAll() {
    {
      std::lock_guard lock(FMutex);
      Tell();
    }
    FCv.notify_all();
  }
  // Later pushes are dropped; waiters return once the list is empty.
  void Close() {
    {
      std::lock_guard lock(FMutex);
      FClosed = true;
      Tell();
    }
    FCv.notify_all();
  }
  void Reopen() {
    std::lock_guard lock(FMutex);
    FClosed = false;
  }
  bool IsClosed() const {
    std::lock_guard lock(FMutex);
    return FClosed;
  }
  // Called on every Push, WakeAll and Close, under the list's lock so that clearing it (nullptr)
  // is safe against a push in progress: the consumer's worker uses it to wake (TWorker::Watch).
  // It must not touch the list.
  void SetOnChange(std::function<void()> onChange) {
    std::lock_guard lock(FMutex);
    FOnChange = std::move(onChange);
  }

 private:
  void Tell() {
    if (FOnChange) FOnChange();
  }
  std::unique_ptr<T> TakeFront() {
    if (FItems.empty()) return nullptr;
    auto item = std::move(FItems.front());
    FItems.pop_front();
    return item;
  }
  mutable std::mutex FMutex;
  std::condition_variable FCv;
  std::deque<std::unique_ptr<T>> FItems;
  bool FClosed = false;
  std::function<void()> FOnChange;
};

// The free helpers tolerate a missing list.
template <class T>
void PushToList(THandOverList<T>* list, std::unique_ptr<T> item) {
  if (list) list->Push(std::move(item));
}
template <class T>
std::unique_ptr<T> PopFromList(THandOverList<T>* list) {
  return list ? list->Pop() : nullptr;
}
template <class T>
int CountOfList(const THandOverList<T>* list) {
  return list ? list->Count() : 0;
}
