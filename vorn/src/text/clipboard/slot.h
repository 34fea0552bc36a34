#pragma once
// The shared record through which a copy reports what became of it: written, cleared by us,
// replaced by something else, or refused.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/src/text/clipboard/write.h"

namespace vorn::clipboard {

struct SecretState {
  enum class Kind : uint8_t { Pending, Written, Cleared, Replaced, Failed };
  Kind kind = Kind::Pending;
  std::string message;  // why a write failed
  friend bool operator==(const SecretState&, const SecretState&) = default;
};

// Where a later clear for a copy goes: the worker's request channel or a memory clipboard. The
// back end that first carried the write out sets it.
struct Route {
  std::function<void(std::shared_ptr<Slot>)> send_clear;
};

struct Slot {
  // A write whose slot is cancelled is not carried out; one cancelled while being written is
  // cleared right after.
  std::atomic<bool> cancelled{false};

  void set(SecretState next);
  SecretState state() const;
  // The first route wins; later ones are dropped.
  void set_route(Route route);
  std::optional<Route> route() const;

 private:
  mutable std::mutex mutex_;
  SecretState state_;
  std::optional<Route> route_;
};

// What a write's completion shares: when the last holder lets go while the slot still reads
// Pending, the write was never carried out (replaced in the same frame, dropped, skipped).
class Unwritten {
 public:
  explicit Unwritten(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  Unwritten(const Unwritten&) = delete;
  Unwritten& operator=(const Unwritten&) = delete;
  ~Unwritten();
  const std::shared_ptr<Slot>& slot() const { return slot_; }

 private:
  std::shared_ptr<Slot> slot_;
};

}  // namespace vorn::clipboard
