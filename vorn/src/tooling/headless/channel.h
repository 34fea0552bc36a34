#pragma once
// A bounded first-in first-out queue between the frame loop and the writer's threads. Sending
// blocks while the queue is full and fails once every receiver has gone; receiving waits for an
// item and answers none once every sender has gone and the queue is empty.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn::tooling::record {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // False when no receiver is left; the item is dropped.
  bool send(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return items_.size() < capacity_ || receivers_ == 0; });
    if (receivers_ == 0) return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }

  // The sending side is done: receivers drain what is queued, then see the end.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  void add_receiver() {
    std::lock_guard lock(mutex_);
    ++receivers_;
  }
  // A receiver is gone; with none left, waiting senders fail.
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    if (receivers_ > 0) --receivers_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  std::size_t capacity_;
  std::size_t receivers_ = 0;
  bool closed_ = false;
};

}  // namespace vorn::tooling::record
