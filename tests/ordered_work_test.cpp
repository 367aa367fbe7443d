/*
 * Exercises runInOrder, which produces items with a given number of workers and hands each result
 * to a consumer in index order. Uneven pauses make items finish out of order, so correct order
 * cannot come from timing alone. The tests then check the capacity limit, where an exception
 * surfaces, and how a stop request ends the run. Counters touched by producers are atomic, while
 * the consumers fill plain vectors because they run on the calling thread.
 */
#include "tl/app/run/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tl {
namespace {

// Items that take uneven times, so that later ones often finish first.
void unevenPause(std::size_t i) {
  // The pause runs from 0 to 1200 microseconds: item 6 gives 12 and waits 1200, while item 7 gives
  // 1 and waits 100, so it can overtake.
  std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 100));
}

TEST(OrderedWork, ConsumesEveryItemInOrderWithinTheCapacity) {
  for (unsigned workers : {1u, 2u, 5u, 16u}) {
    SCOPED_TRACE(workers);
    const std::size_t count = 60, capacity = workers + 2;
    std::atomic<int> inFlight{0}, mostInFlight{0};
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool consumedOnCaller = true;
    runInOrder<std::string>(
        count, workers, capacity,
        [&](std::size_t i) {
          const int now = ++inFlight;
          int seen = mostInFlight.load();
          // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
          // once this thread has stored its value or another has stored one at least as high.
          while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
          }
          unevenPause(i);
          return std::to_string(i);
        },
        [&](std::size_t i, std::string& result) {
          EXPECT_EQ(result, std::to_string(i));
          consumedOnCaller = consumedOnCaller && std::this_thread::get_id() == caller;
          order.push_back(i);
          --inFlight;  // a result is held until it has been consumed
        });
    ASSERT_EQ(order.size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(consumedOnCaller);
    EXPECT_LE(mostInFlight.load(), static_cast<int>(capacity));
    // A single worker must finish and consume each item before the next starts, although the
    // capacity of 3 would allow more.
    if (workers == 1) {
      EXPECT_EQ(mostInFlight.load(), 1);
    }
  }
}

TEST(OrderedWork, RethrowsAFailureInItsPlaceAndStops) {
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    std::vector<std::size_t> consumed;
    EXPECT_THROW(runInOrder<int>(
                     40, workers, 6,
                     [](std::size_t i) -> int {
                       unevenPause(i);
                       // Later items may already be finished when this one fails, but the
                       // exception must wait for its turn: 0 to 8 are consumed first and nothing
                       // after them.
                       if (i == 9) throw std::runtime_error("item 9");
                       return static_cast<int>(i);
                     },
                     [&](std::size_t i, int&) { consumed.push_back(i); }),
                 std::runtime_error);
    ASSERT_EQ(consumed.size(), 9u);
    EXPECT_EQ(consumed.back(), 8u);
  }
  std::atomic<std::size_t> produced{0};
  EXPECT_THROW(runInOrder<int>(
                   1000, 4, 8, [&](std::size_t) { return static_cast<int>(++produced); },
                   [](std::size_t i, int&) {
                     if (i == 2) throw std::logic_error("consumer");
                   }),
               std::logic_error);
  // Items 0, 1 and 2 have reached the consumer when it throws, and at most 8 more may have been
  // started, so no more than 11 of the 1000 are produced.
  EXPECT_LE(produced.load(), 3u + 8u);
}

// A stop asked while item 5 is consumed: what was started is still
// consumed in order, nothing more is started, and the count says how many.
TEST(OrderedWork, StopsStartingItemsOnceAskedAndConsumesTheStartedOnes) {
  for (unsigned workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    const std::size_t count = 200, capacity = workers + 2;
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> consumed;
    std::atomic<bool> stop{false};
    const std::size_t returned = runInOrder<std::size_t>(
        count, workers, capacity,
        [&](std::size_t i) {
          ++started;
          unevenPause(i);
          return i;
        },
        [&](std::size_t i, std::size_t& result) {
          EXPECT_EQ(result, i);
          consumed.push_back(i);
          // The flag is atomic because the stop check may read it from another thread.
          if (i == 5) stop = true;
        },
        {}, [&] { return stop.load(); });
    EXPECT_EQ(returned, consumed.size());
    EXPECT_EQ(consumed.size(), started.load());
    EXPECT_GE(consumed.size(), 6u);
    // Items 0 to 5 make six, and at most a full capacity may be under way by then. With 8 workers
    // that is 6 + 10 = 16 of the 200.
    EXPECT_LE(consumed.size(), 6u + capacity);
    for (std::size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], i);
  }
}

// With a count of zero neither callback may run, even though four workers are asked for.
TEST(OrderedWork, DoesNothingWithoutItems) {
  bool called = false;
  runInOrder<int>(
      0, 4, 4,
      [&](std::size_t) {
        called = true;
        return 0;
      },
      [&](std::size_t, int&) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tl
