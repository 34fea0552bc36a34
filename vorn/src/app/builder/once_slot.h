#pragma once
// A process-wide slot filled once (a handle kept for worker threads); readable from any thread.
#include <mutex>
#include <optional>

namespace vorn::app {

template <class T>
class OnceSlot {
 public:
  // False, and the slot unchanged, when it was already filled.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_.emplace(std::move(value));
    return true;
  }
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace vorn::app
