#pragma once
// An unbounded channel with many senders and one receiver. The receiver may also watch an
// eventfd that every send signals, to wait on it beside a socket.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace vorn::clipboard {

template <class T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() {
    if (event_fd_ >= 0) ::close(event_fd_);
  }

  // False once the receiver has closed the channel: the value is dropped.
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      queue_.push_back(std::move(value));
      if (event_fd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(event_fd_, &one, sizeof one);
      }
    }
    ready_.notify_one();
    return true;
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    return pop();
  }

  // Waits until a value arrives or the deadline passes (no deadline: without a limit).
  std::optional<T> receive_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    if (deadline) ready_.wait_until(lock, *deadline, [&] { return !queue_.empty(); });
    else ready_.wait(lock, [&] { return !queue_.empty(); });
    return pop();
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
  }

  // The eventfd that sends signal, made on first use; reading it is the receiver's business.
  int event_fd() {
    std::lock_guard lock(mutex_);
    if (event_fd_ < 0) {
      event_fd_ = ::eventfd(queue_.empty() ? 0 : 1, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    return event_fd_;
  }

 private:
  std::optional<T> pop() {
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    return value;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  bool closed_ = false;
  int event_fd_ = -1;
};

}  // namespace vorn::clipboard
