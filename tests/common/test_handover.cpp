/*
 * Tests THandOverList, a queue that passes owned items between threads: pushing gives the
 * unique_ptr away, popping returns it, and null means that nothing came. The free functions also
 * accept a null list, and WaitPop blocks until an item, a cancel or closing ends the wait.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/handover.h"

using namespace std::chrono_literals;

TEST(HandOverList, FirstInFirstOutAndOwnership) {
  THandOverList<int> list;
  PushToList(&list, std::make_unique<int>(1));
  PushToList(&list, std::make_unique<int>(2));
  PushToList(&list, std::unique_ptr<int>());  // null changes nothing
  EXPECT_EQ(CountOfList(&list), 2);
  EXPECT_EQ(*PopFromList(&list), 1);
  EXPECT_EQ(*PopFromList(&list), 2);
  EXPECT_EQ(PopFromList(&list), nullptr);
  EXPECT_EQ(CountOfList(&list), 0);
}

TEST(HandOverList, MissingListIsTolerated) {
  THandOverList<int>* missing = nullptr;
  PushToList(missing, std::make_unique<int>(1));
  EXPECT_EQ(PopFromList(missing), nullptr);
  EXPECT_EQ(CountOfList(missing), 0);
}

TEST(HandOverList, WaitPopWakesOnPushCancelAndClose) {
  THandOverList<int> list;
  auto got = std::async(std::launch::async, [&] { return list.WaitPop(); });
  list.Push(std::make_unique<int>(7));
  EXPECT_EQ(*got.get(), 7);

  std::atomic<bool> cancel{false};
  auto cancelled = std::async(std::launch::async, [&] { return list.WaitPop(&cancel); });
  // The flag must be set before WakeAll: a waiter woken earlier would find it false and go on
  // waiting.
  cancel = true;
  list.WakeAll();
  EXPECT_EQ(cancelled.get(), nullptr);

  list.Push(std::make_unique<int>(8));
  list.Close();
  list.Push(std::make_unique<int>(9));  // dropped after closing
  EXPECT_EQ(*list.WaitPop(), 8) << "a closed list still hands out what it holds";
  // Closed and empty, so it returns null instead of waiting.
  EXPECT_EQ(list.WaitPop(), nullptr);
}

TEST(HandOverList, ManyProducersOneConsumerLoseNothing) {
  THandOverList<int> list;
  constexpr int perProducer = 5000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p)
    producers.emplace_back([&] {
      for (int i = 0; i < perProducer; ++i) list.Push(std::make_unique<int>(1));
    });
  int sum = 0;
  // Each item is worth 1, so the sum counts items; a wait that runs out gives null and is simply
  // repeated.
  while (sum < 3 * perProducer)
    if (auto v = list.WaitPopFor(1s)) sum += *v;
  for (auto& t : producers) t.join();
  EXPECT_EQ(sum, 3 * perProducer);
  EXPECT_EQ(list.Count(), 0);
}
