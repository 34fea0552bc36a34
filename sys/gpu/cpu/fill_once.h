#pragma once
// Slots of a table filled on first use by whichever worker needs them first, so work a record's
// pixels share is done once, where it is used, without a pass of its own before drawing. A worker
// that finds a slot being filled by another works the value out for itself instead of waiting.
// One generation per frame: states left from earlier frames count as empty.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gpu::cpu {

class FillOnce {
 public:
  // Empties every slot; on one thread, while no worker looks at the table.
  void reset(std::size_t slots) {
    if (slots > size_ || generation_ >= 0x7FFFFFFEu) {
      states_ = std::make_unique<std::atomic<std::uint32_t>[]>(std::max(slots, size_));  // all 0
      size_ = std::max(slots, size_);
      generation_ = 0;
    }
    ++generation_;
  }

  // Asks for the slot's state ahead of its use, for tables walked in order.
  void prefetch(std::size_t slot) const {
    if (slot < size_) __builtin_prefetch(&states_[slot]);
  }

  // True when the slot holds its value: it already did, or this call ran `fill` to put it there.
  // False while another worker is filling it.
  template <class F>
  bool ready_or_fill(std::size_t slot, F fill) const {
    std::atomic<std::uint32_t>& state = states_[slot];
    const std::uint32_t ready = 2 * generation_, busy = ready + 1;
    std::uint32_t seen = state.load(std::memory_order_acquire);
    if (seen == ready) return true;
    if (seen == busy || !state.compare_exchange_strong(seen, busy, std::memory_order_acquire)) return seen == ready;
    fill();
    state.store(ready, std::memory_order_release);
    return true;
  }

 private:
  std::unique_ptr<std::atomic<std::uint32_t>[]> states_;
  std::size_t size_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace gpu::cpu
