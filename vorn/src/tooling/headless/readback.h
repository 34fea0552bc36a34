#pragma once
// Reading rendered frames back without stalling the frame loop: three GPU buffers in a ring.
// Each captured frame's copy is recorded into the encoder that drew it, its mapping is asked
// for once that encoder is submitted, and the pixels come back later, in capture order, as
// tight RGBA rows. The loop waits only when all three buffers are still in flight.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/src/fatal.h"
#include "sys/gpu/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"

namespace vorn::tooling::record {

// Drops the row padding a texture-to-buffer copy needs: `height` rows of 4 x `width` bytes.
std::vector<std::uint8_t> unpad(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                                std::uint32_t padded_row);

struct Slot {
  gpu::Buffer buffer;
  // Shared with the completion callback of the buffer's latest map request, which may run on
  // another thread.
  std::shared_ptr<std::atomic<bool>> ready;
};

template <class T>
class Readback {
 public:
  static constexpr std::size_t kSlots = 3;

  struct Entry {
    T tag;
    std::size_t slot = 0;
    bool submitted = false;  // its map request was made
  };
  using Frame = std::pair<T, std::vector<std::uint8_t>>;

  // A slot's buffer is made by its first capture: a run that captures one frame (a snapshot)
  // makes and fills one frame-sized buffer, not three.
  Readback(const gpu::Device& device, const render::Offscreen& offscreen)
      : device_(device), width_(offscreen.width), height_(offscreen.height), padded_row_(offscreen.bytes_per_row) {
    for (std::size_t i = 0; i < kSlots; ++i) {
      Slot slot;
      slot.ready = std::make_shared<std::atomic<bool>>(false);
      slots_.push_back(std::move(slot));
    }
  }

  // Hands back the oldest capture when every slot is in flight, so a copy can follow.
  std::vector<Frame> make_room(const gpu::Device& device) {
    std::vector<Frame> out;
    if (pending_.size() >= slots_.size()) {
      if (auto frame = pop(device, true)) out.push_back(std::move(*frame));
    }
    return out;
  }

  // Records the copy of the whole target into the next slot, inside the encoder that drew it.
  void copy(gpu::CommandEncoder& encoder, const render::Offscreen& offscreen, T tag) {
    if (pending_.size() >= slots_.size()) vorn::fatal("Readback::make_room first");
    const std::size_t c = next_;
    next_ = (c + 1) % slots_.size();
    if (!slots_[c].buffer) {
      slots_[c].buffer = device_.create_buffer({"readback ring", std::uint64_t(padded_row_) * height_,
                                                gpu::BufferUsage::COPY_DST | gpu::BufferUsage::MAP_READ, false});
    }
    offscreen.copy_to(encoder, slots_[c].buffer);
    pending_.push_back(Entry{std::move(tag), c, false});
  }

  // Asks for the mapping of every copy recorded since the last call; call after submitting.
  void submitted() {
    for (Entry& entry : pending_) {
      if (entry.submitted) continue;
      Slot& slot = slots_[entry.slot];
      slot.ready->store(false);  // a reused slot still says true from its previous frame
      slot.buffer.map_async(gpu::MapMode::Read, [flag = slot.ready](gpu::MapStatus status) {
        if (status != gpu::MapStatus::Success) vorn::fatal("map readback");
        flag->store(true);
      });
      entry.submitted = true;
    }
  }

  // The oldest captures already readable, in order, without waiting.
  std::vector<Frame> ready(const gpu::Device& device) {
    device.poll();
    std::vector<Frame> out;
    while (auto frame = pop(device, false)) out.push_back(std::move(*frame));
    return out;
  }

  // Every capture still in flight, in order, waiting for each.
  std::vector<Frame> finish(const gpu::Device& device) {
    std::vector<Frame> out;
    while (auto frame = pop(device, true)) out.push_back(std::move(*frame));
    return out;
  }

  std::optional<Frame> pop(const gpu::Device& device, bool block) {
    if (pending_.empty()) return std::nullopt;
    const Entry& oldest = pending_.front();
    if (!oldest.submitted) vorn::fatal("Readback::submitted after submitting the copy");
    Slot& slot = slots_[oldest.slot];
    if (!slot.ready->load()) {
      if (!block) return std::nullopt;
      // The CPU queue finishes its work inside submit, so one poll delivers every callback; a
      // poll that delivers nothing while the map is still owed means the device lost it.
      while (!slot.ready->load()) {
        if (device.poll() == 0 && !slot.ready->load()) vorn::fatal("poll");
      }
    }
    Entry entry = std::move(pending_.front());
    pending_.pop_front();
    std::span<const std::uint8_t> view = slot.buffer.mapped_range();
    if (view.size() < std::size_t(padded_row_) * height_) vorn::fatal("mapped range");
    std::vector<std::uint8_t> pixels = unpad(view, width_, height_, padded_row_);
    slot.buffer.unmap();
    return Frame{std::move(entry.tag), std::move(pixels)};
  }

  std::size_t in_flight() const { return pending_.size(); }
  std::uint32_t padded_row() const { return padded_row_; }

 private:
  gpu::Device device_;
  std::vector<Slot> slots_;
  std::deque<Entry> pending_;
  std::size_t next_ = 0;
  std::uint32_t width_ = 0, height_ = 0, padded_row_ = 0;
};

}  // namespace vorn::tooling::record
