#pragma once
// Waiting for work that another thread does: the limit only ends a test that would hang, so it
// is generous enough for sanitizer builds on a loaded machine.

#include <chrono>
#include <thread>

template <class F>
bool Eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
