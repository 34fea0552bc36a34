/*
 * Keeps work in a mutex-guarded queue that on_main fills and drain swaps out whole, running the
 * pieces unlocked so they may queue more.
 */
#include "vorn/src/services/platform/main_queue.h"

#include <deque>
#include <mutex>

namespace vorn::platform::main_queue {

namespace {
struct Queue {
  std::mutex mutex;
  std::deque<Work> work;
  std::function<void()> waker;
};
// Never destroyed: worker threads may still queue work while the process exits.
Queue& queue() {
  static Queue* q = new Queue;
  return *q;
}
// noexcept turns an escaping exception into std::terminate.
void run_one(Work& work) noexcept { work(); }
}  // namespace

void on_main(Work work) {
  Queue& q = queue();
  std::function<void()> waker;
  {
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(work));
    waker = q.waker;
  }
  // Called on a copy after the lock is released, so a waker that uses this queue does not
  // deadlock.
  if (waker) waker();
}

void set_waker(std::function<void()> waker) {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  q.waker = std::move(waker);
}

size_t drain() {
  Queue& q = queue();
  std::deque<Work> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.work);
  }
  for (Work& w : batch) run_one(w);
  return batch.size();
}

size_t pending() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  return q.work.size();
}

}  // namespace vorn::platform::main_queue
