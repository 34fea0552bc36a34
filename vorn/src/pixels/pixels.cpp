/*
 * Each image pairs an id from a process-wide counter with a mutex-guarded frame that its copies
 * share, so a picture set through one copy shows in all of them.
 */
#include "vorn/src/pixels/pixels.h"

#include <atomic>

#include "vorn/src/base/fatal.h"

namespace vorn::pixels {

namespace {
// Relaxed order is enough: the ids only have to differ, and fetch_add gives no value twice before
// it wraps.
std::atomic<uint64_t> g_next_id{1};
}

Pixels::Pixels() : shared_(std::make_shared<Shared>()), id_(g_next_id.fetch_add(1, std::memory_order_relaxed)) {}

Pixels Pixels::make(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
  Pixels p;
  p.set(width, height, std::move(rgba));
  return p;
}

void Pixels::set(uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
  // 64-bit arithmetic: two u32 sides times 4 cannot overflow it.
  if (uint64_t(width) * uint64_t(height) * 4 != rgba.size()) vorn::fatal("rgba must hold width * height pixels");
  std::lock_guard<std::mutex> lock(shared_->mutex);
  Frame& f = shared_->frame;
  f.width = width;
  f.height = height;
  f.rgba = std::move(rgba);
  // The version moves even when the new bytes equal the old, so each set gives a different
  // signature.
  f.version += 1;
  f.levels.reset();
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
