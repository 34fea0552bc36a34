#pragma once
// A pending copy, and the shared record through which an expiring copy reports what became of
// it: written, cleared by us, replaced by something else, or refused.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/src/clipboard/content.h"

namespace vorn::clipboard {

struct SecretState {
  enum class Kind : uint8_t { Pending, Written, Cleared, Replaced, Failed };
  Kind kind = Kind::Pending;
  std::string message;  // why a write failed
  friend bool operator==(const SecretState&, const SecretState&) = default;
};

struct Slot;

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

struct ClearAfter {
  uint64_t seconds = 0;
  uint32_t nanos = 0;
  friend bool operator==(const ClearAfter&, const ClearAfter&) = default;
};

struct ClipboardWrite {
  content::ClipboardContent content;
  // Present: written as concealed plain text and taken off the board again after this long if
  // still unchanged there.
  std::optional<ClearAfter> clear_after;
  std::shared_ptr<Unwritten> completion;

  std::shared_ptr<Slot> slot() const { return completion ? completion->slot() : nullptr; }
  // Gives the write's slot its route, unless it has one already.
  void bind(Route route);

  friend bool operator==(const ClipboardWrite& a, const ClipboardWrite& b) {
    return a.content == b.content && a.clear_after == b.clear_after && a.completion == b.completion;
  }
};

}  // namespace vorn::clipboard
