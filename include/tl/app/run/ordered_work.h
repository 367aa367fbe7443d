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
template <typename Result>
void runInOrder(std::size_t count, unsigned workers, std::size_t capacity,
                const std::function<Result(std::size_t)>& produce,
                const std::function<void(std::size_t, Result&)>& consume,
                const std::function<void(unsigned, const std::string&)>& fewerWorkers = {}) {
  const auto runAlone = [&] {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = produce(i);
      consume(i, result);
    }
  };
  if (workers <= 1 || count <= 1) {
    runAlone();
    return;
  }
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
  bool stopping = false;

  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      slotFreed.wait(lock, [&] {
        return stopping || nextToStart == count || nextToStart < nextToConsume + capacity;
      });
      if (stopping || nextToStart == count) return;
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
  auto stopAndJoin = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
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
    if (threads.empty()) {
      runAlone();
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      Slot slot;
      {
        std::unique_lock<std::mutex> lock(mutex);
        itemDone.wait(lock, [&] { return slots[i % capacity].done; });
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
}

}  // namespace tl
