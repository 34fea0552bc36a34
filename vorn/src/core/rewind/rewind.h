#pragma once
// The shared handle to a window's rewind tape: the runtime records into it once a frame, and
// whoever holds another clone reads it, on any thread, under the same mutex.
#include <memory>
#include <mutex>

#include "vorn/src/core/rewind/tape.h"

namespace vorn::rewind {

class Rewind {
 public:
  explicit Rewind(tape::Tape tape) : shared_(std::make_shared<Shared>(std::move(tape))) {}

  // Mutable access to the tape for as long as the guard lives.
  class Guard {
   public:
    tape::Tape& operator*() const { return *tape_; }
    tape::Tape* operator->() const { return tape_; }

   private:
    friend class Rewind;
    Guard(std::mutex& mutex, tape::Tape& tape) : lock_(mutex), tape_(&tape) {}
    std::unique_lock<std::mutex> lock_;
    tape::Tape* tape_;
  };

  Guard lock() const { return Guard(shared_->mutex, shared_->tape); }

  // Two handles of the same tape.
  friend bool operator==(const Rewind& a, const Rewind& b) { return a.shared_ == b.shared_; }

 private:
  struct Shared {
    explicit Shared(tape::Tape t) : tape(std::move(t)) {}
    std::mutex mutex;
    tape::Tape tape;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorn::rewind
