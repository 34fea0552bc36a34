#include "sys/gpu/cpu/thread_pool.h"

#include <algorithm>
#include <chrono>

#include <immintrin.h>

namespace gpu::cpu {

namespace {
// How long a worker that finished a loop watches for the next, and the caller for the workers
// still in its loop. A frame's waves of passes come a few microseconds apart (a small pass is
// planned in 2-30 µs), and a thread put to sleep takes longer to wake again than that (tens of
// microseconds, milliseconds on a loaded machine): a chain of small blur passes would pay it twice
// at every step. Between frames the workers sleep.
constexpr auto SPIN = std::chrono::microseconds(50);
// How long a worker kept awake watches after the last loop ended (or its waking) before it sleeps all
// the same: a caller's planning between two loops takes 0.1-1.5 ms, and a list that goes on
// without loops (uploads, compute) should not hold the cores.
constexpr auto AWAKE_LIMIT = std::chrono::milliseconds(2);

// The pool a worker thread belongs to, and its place there (ThreadPool::place).
thread_local const ThreadPool* own_pool = nullptr;
thread_local unsigned own_place = 0;

// Returns once `done()` holds or the spin time is over.
template <class Done>
void watch(Done done) {
  const auto until = std::chrono::steady_clock::now() + SPIN;
  do {
    for (int i = 0; i < 32; ++i) {
      if (done()) return;
      _mm_pause();
    }
  } while (std::chrono::steady_clock::now() < until);
}
}  // namespace

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 1; i < threads; ++i) {
    workers_.emplace_back([this, i] {
      own_pool = this;
      own_place = i;
      work();
    });
  }
}

unsigned ThreadPool::place() const { return own_pool == this ? own_place : 0; }

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void ThreadPool::drain() {
  for (;;) {
    std::size_t i = next_.fetch_add(1);
    if (i >= count_) return;
    (*body_)(i);
  }
}

void ThreadPool::work() {
  std::uint64_t seen = 0, seen_wakes = 0;
  for (bool watching = false;;) {
    // Watched without the lock; the wait below, under it, decides.
    auto called = [&] { return generation_.load(std::memory_order_acquire) != seen || stop_.load(); };
    if (watching) {
      watch(called);
      // Kept awake, the worker goes on watching, giving way now and then to other threads that
      // want its core, until AWAKE_LIMIT after the caller's loop has ended. Counted from the
      // worker's own last index, the limit was used up while the threads with the loop's longest
      // tasks were still drawing, and the worker slept through the caller's planning of the next.
      auto until = std::chrono::steady_clock::now() + AWAKE_LIMIT;
      while (awake_.load(std::memory_order_acquire) && !called() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        watch(called);
        if (in_loop_.load(std::memory_order_relaxed)) until = std::chrono::steady_clock::now() + AWAKE_LIMIT;
      }
    }
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen || wakes_ != seen_wakes; });
      if (stop_) return;
      if (generation_ == seen) {  // woken by keep_awake: to watch for the loops to come
        seen_wakes = wakes_;
        watching = true;
        continue;
      }
      seen = generation_;
      seen_wakes = wakes_;
      watching = after_ == After::watch;
      // A worker that wakes after every index was taken stays out: the caller may already have
      // returned, and joining late would race with the set-up of the next loop.
      if (next_.load() >= count_) continue;
      ++busy_;
      wake_helpers();
    }
    drain();
    {
      std::lock_guard lock(mutex_);
      --busy_;
    }
    done_.notify_all();
  }
}

// With mutex_ held, by a worker that joined the loop: up to two more workers woken while the
// indices left outnumber those taking them (the workers busy and the caller), so a loop reaches
// every thread in a few steps and a short one stops early.
void ThreadPool::wake_helpers() {
  const std::size_t taken = std::min(next_.load(), count_);
  const std::size_t left = count_ - taken, hands = busy_ + 1;
  for (std::size_t i = 0; i < 2 && left > hands + i; ++i) wake_.notify_one();
}

void ThreadPool::keep_awake() {
  if (workers_.empty()) return;
  {
    std::lock_guard lock(mutex_);
    awake_ = true;
    ++wakes_;
  }
  wake_.notify_all();
}

void ThreadPool::let_sleep() { awake_.store(false, std::memory_order_release); }

void ThreadPool::parallel_for(std::size_t count, const std::function<void(std::size_t)>& body, After after) {
  if (count == 0) return;
  if (workers_.empty() || count == 1) {
    for (std::size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::lock_guard run(run_mutex_);
  {
    std::lock_guard lock(mutex_);
    body_ = &body;
    count_ = count;
    after_ = after;
    next_ = 0;
    in_loop_.store(true, std::memory_order_relaxed);
    ++generation_;
  }
  // A long loop has work for every thread: all wake at once. Otherwise one worker is woken, and
  // each that finds work wakes more while there is more left than hands on it (wake_helpers),
  // so a short loop wakes few threads and none wakes to nothing.
  if (count >= 4 * (workers_.size() + 1)) wake_.notify_all();
  else wake_.notify_one();
  drain();
  // A worker joins a loop and leaves it with mutex_ held, so the wait under the lock decides.
  watch([&] { return busy_.load(std::memory_order_acquire) == 0; });
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0 && next_ >= count_; });
  body_ = nullptr;
  in_loop_.store(false, std::memory_order_relaxed);
}

}  // namespace gpu::cpu
