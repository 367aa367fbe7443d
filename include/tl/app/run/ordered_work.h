// Items worked on by several threads, handed on one at a time in their own
// order: the photographs of a batch run are decoded, detected and encoded
// on worker threads while one thread prints, shows and saves them in list
// order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tl {

// Calls produce(i) for every i in [0, count) on `workers` threads and
// consume(i, result) on the calling thread for i = 0, 1, 2, ... in order.
// No more than `capacity` results (at least `workers`) exist at a time,
// being produced or waiting to be consumed, so memory does not grow with
// `count`. With one worker everything runs on the calling thread: produce(0),
// consume(0), produce(1), ... An exception from produce(i) is rethrown on
// the calling thread in place of consume(i); one from consume stops the
// work. Either way no worker outlives the call.
//
// When the system cannot start as many threads as asked for, the work goes
// on with those that started, or on the calling thread alone when none
// did; `fewerWorkers(started, reason)` is then called once, on the calling
// thread, before any consume.
//
// Once `stopRequested` (when given) returns true, no further item is
// started; the items already started are produced and consumed in order,
// and the call returns. Returns the number of items consumed.
template <typename Result>
std::size_t runInOrder(std::size_t count, unsigned workers, std::size_t capacity,
                       const std::function<Result(std::size_t)>& produce,
                       const std::function<void(std::size_t, Result&)>& consume,
                       const std::function<void(unsigned, const std::string&)>& fewerWorkers = {},
                       const std::function<bool()>& stopRequested = {}) {
  const auto stopping = [&] { return stopRequested && stopRequested(); };
  const auto runAlone = [&] {
    std::size_t i = 0;
    for (; i < count && !stopping(); ++i) {
      Result result = produce(i);
      consume(i, result);
    }
    return i;
  };
  if (workers <= 1 || count <= 1) return runAlone();
  if (capacity < workers) capacity = workers;

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };
  std::vector<Slot> slots(capacity);  // item i lives in slot i % capacity
  std::mutex mutex;
  std::condition_variable slotFreed, itemDone;
  std::size_t nextToStart = 0, nextToConsume = 0;
  // Items from `end` on are never started: `count`, or fewer once a stop
  // is seen, whoever sees it first.
  std::size_t end = count;
  bool ending = false;
  // Under the lock.
  const auto seeStop = [&] {
    if (end > nextToStart && stopping()) {
      end = nextToStart;
      itemDone.notify_all();
    }
  };

  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      slotFreed.wait(lock, [&] {
        return ending || nextToStart == end || nextToStart < nextToConsume + capacity;
      });
      if (!ending) seeStop();
      if (ending || nextToStart == end) return;
      const std::size_t i = nextToStart++;
      lock.unlock();
      Slot finished;
      try {
        finished.result.emplace(produce(i));
      } catch (...) {
        finished.failure = std::current_exception();
      }
      finished.done = true;
      lock.lock();
      slots[i % capacity] = std::move(finished);
      itemDone.notify_all();
    }
  };

  std::vector<std::thread> threads;
  std::size_t consumed = 0;
  auto stopAndJoin = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ending = true;
    }
    slotFreed.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  };

  try {
    const std::size_t threadCount = workers < count ? workers : count;
    for (std::size_t t = 0; t < threadCount; ++t) {
      try {
        threads.emplace_back(work);
      } catch (const std::system_error& error) {
        if (fewerWorkers) fewerWorkers(static_cast<unsigned>(threads.size()), error.what());
        break;
      }
    }
    if (threads.empty()) return runAlone();
    for (std::size_t i = 0;; ++i) {
      Slot slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        seeStop();
        itemDone.wait(lock, [&] { return i >= end || slots[i % capacity].done; });
        if (i >= end) {
          consumed = i;
          break;
        }
        slot = std::move(slots[i % capacity]);
        slots[i % capacity] = Slot();
      }
      if (slot.failure) std::rethrow_exception(slot.failure);
      consume(i, *slot.result);
      slot = Slot();  // the result is gone before its slot is reused
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++nextToConsume;
      }
      slotFreed.notify_all();
    }
  } catch (...) {
    stopAndJoin();
    throw;
  }
  stopAndJoin();
  return consumed;
}

}  // namespace tl
