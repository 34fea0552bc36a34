#pragma once
// A fixed pool of worker threads that run one indexed loop at a time; the calling thread
// takes part, so a pool of one thread runs everything inline. A worker that finishes a loop
// watches for the next one for a few tens of microseconds before it sleeps, and the caller
// watches as long for the workers to finish theirs. Between keep_awake() and let_sleep() the
// workers watch for longer (up to AWAKE_LIMIT after the last loop ended), so that a caller who plans
// between loops finds them awake. A caller that knows no loop follows soon says so (After::sleep):
// the workers then sleep as they run out of indices instead of watching for nothing.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gpu::cpu {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned size() const { return unsigned(workers_.size()) + 1; }
  // The calling thread's place in the pool, from 0 to size() - 1: 0 for any thread but the
  // pool's workers (the one that calls parallel_for), so a loop's body can tell its threads apart.
  unsigned place() const;
  // What the workers do once a loop has no indices left for them: watch for the next loop, or
  // sleep straight away where the caller knows none follows soon (its list's last).
  enum class After { watch, sleep };
  // Runs body(0) .. body(count - 1) across the pool and waits for all of them.
  void parallel_for(std::size_t count, const std::function<void(std::size_t)>& body, After after = After::watch);
  // Wakes the sleeping workers now, ahead of the loops to come, and keeps them watching for those
  // loops until let_sleep(): a thread asleep takes from tens of microseconds to milliseconds (on a
  // loaded machine) to wake, which the caller's work before its first loop then hides.
  void keep_awake();
  void let_sleep();

 private:
  void work();
  void drain();
  void wake_helpers();

  std::vector<std::thread> workers_;
  std::mutex run_mutex_;  // one loop at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* body_ = nullptr;
  std::size_t count_ = 0;
  After after_ = After::watch;  // the loop's, with mutex_ held
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> busy_{0};  // changed with mutex_ held, watched without it
  std::atomic<std::uint64_t> generation_{0};  // changed with mutex_ held, watched without it
  std::atomic<bool> stop_{false};
  std::atomic<bool> awake_{false};  // set with mutex_ held, watched without it
  std::atomic<bool> in_loop_{false};  // from a loop's start until its caller has seen it end
  std::uint64_t wakes_ = 0;         // keep_awake calls, with mutex_ held
};

}  // namespace gpu::cpu
