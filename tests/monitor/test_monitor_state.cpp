#include <gtest/gtest.h>

#include <thread>

#include "monitor/monitor_state.h"

// The renderer reads the home position while the settings page moves it: it must never see the
// x of one position with the y of another.
TEST(HomeMapPos, ReadersSeeOnlyWholePositions) {
  std::atomic<bool> done{false};
  std::atomic<bool> writing{false};
  std::thread writer([&] {
    writing = true;
    for (int i = 0; !done; ++i) SetHomeMapPos(i % 2 ? QPoint(1, 1) : QPoint(2, 2));
  });
  while (!writing) std::this_thread::yield();
  int torn = 0;
  for (int i = 0; i < 50'000'000 && torn == 0; ++i) {
    const QPoint p = HomeMapPos();
    torn += p.x() != p.y();
  }
  done = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}
