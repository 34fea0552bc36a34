/*
 * Holds the picture behind one mutex shared by all copies of an image, and checks byte counts
 * before anything is stored. Readers go through with_frame, while set and set_levels take the same
 * lock directly. Only set raises the version and wakes the live source.
 */
#include "vorn/src/core/pixels/pixels.h"

#include <atomic>

#include "base/src/fatal.h"
#include "vorn/src/core/live_values/live.h"

namespace vorn::pixels {

namespace {

// Relaxed order is enough, as the ids only have to differ.
std::atomic<uint64_t> g_next_id{1};

// width * height always fits 64 bits; times 4 it may not, so the byte count is divided instead.
bool holds(size_t bytes, uint32_t width, uint32_t height) {
  // With both sides 2^31 the pixel count is 2^62, and times 4 it would wrap to 0 and match an
  // empty buffer.
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  return bytes % 4 == 0 && bytes / 4 == pixels;
}

}  // namespace

std::unique_lock<std::mutex> Pixels::Shared::lock() {
  std::unique_lock<std::mutex> held(mutex);
  // The flag is read under the mutex, and with_frame's Poison sets it before its lock is released.
  if (poisoned) vorn::fatal("pixels frame left unusable by a failed thread");
  return held;
}

Pixels::Pixels()
    : shared_(std::make_shared<Shared>()),
      source_(live::Source::make()),
      id_(g_next_id.fetch_add(1, std::memory_order_relaxed)) {}

Pixels Pixels::make(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
  Pixels p;
  p.set(width, height, std::move(rgba));
  return p;
}

void Pixels::set(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
  if (!holds(rgba.size(), width, height)) vorn::fatal("rgba must hold width * height pixels");
  {
    std::unique_lock<std::mutex> lock = shared_->lock();
    Frame& f = shared_->frame;
    f.width = width;
    f.height = height;
    f.rgba = std::move(rgba);
    f.version += 1;
    // The levels were scaled from the picture just replaced.
    f.levels.reset();
  }
  // Outside the lock: a woken reader may take the frame at once.
  source_->notify();
}

void Pixels::set_levels(std::vector<Level> levels) {
  for (const Level& level : levels)
    if (!holds(level.rgba.size(), level.width, level.height)) vorn::fatal("rgba must hold width * height pixels");
  auto shared = std::make_shared<const std::vector<Level>>(std::move(levels));
  std::unique_lock<std::mutex> lock = shared_->lock();
  // An empty list is stored as null, the same state as after set.
  shared_->frame.levels = shared->empty() ? nullptr : std::move(shared);
}

std::pair<uint32_t, uint32_t> Pixels::size() const {
  return with_frame([](const Frame& f) { return std::pair{f.width, f.height}; });
}

std::pair<uint64_t, uint64_t> Pixels::signature() const {
  return {id_, with_frame([](const Frame& f) { return f.version; })};
}

bool Pixels::empty() const {
  return with_frame([](const Frame& f) { return f.width == 0 || f.height == 0; });
}

}  // namespace vorn::pixels
