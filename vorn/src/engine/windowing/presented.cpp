/*
 * Compares the frame at hand with a recorded copy to decide whether drawing can be skipped.
 * `settle` writes or drops that copy after a present, and `unchanged` reads it before the next
 * draw. An empty `instances` means nothing is recorded, whatever the other fields still hold.
 */
#include "vorn/src/engine/windowing/presented.h"

#include <algorithm>

namespace vorn::window::presented {
namespace {

// A timer falls due before the next tick: the frame after this one will differ.
bool wake_before(const FrameFacts& frame, std::optional<Instant> next_tick) {
  return next_tick && frame.wall_wake && *frame.wall_wake <= *next_tick;
}

// Not a number differs from everything, itself included.
bool same(float a, float b) { return a == b; }

}  // namespace

bool Presented::unchanged(const FrameFacts& frame, bool forced, std::optional<Instant> next_tick) const {
  if (forced || frame.input_queued || frame.live_frame_asked || frame.frame_request) return false;
  // A custom draw is recorded without bytes to compare, so it never counts as unchanged.
  if (wake_before(frame, next_tick) || custom) return false;
  if (frame.width != width || frame.height != height || frame.format != format) return false;
  if (frame.blends_srgb != blends_srgb || !same(frame.scale, scale)) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (!same(frame.clear[i], clear[i])) return false;
  }
  if (frame.translucent != translucent || frame.pending_work) return false;
  // The sizes must match first: `std::equal` gets no end for the second range and would read past
  // a shorter one.
  if (!instances || instances->size() != frame.instances.size()) return false;
  return std::equal(instances->begin(), instances->end(), frame.instances.begin());
}

bool Presented::settle(const FrameFacts& frame, bool forced, std::optional<Instant> next_tick, bool keep, bool custom_draw) {
  const bool at_rest = frame.at_rest && !frame.input_queued && !frame.live_frame_asked && !frame.frame_request;
  if (forced || !at_rest) {
    instances.reset();
    return false;
  }
  const bool settled = !wake_before(frame, next_tick);
  // A settled frame that is not kept still reports true; only the record goes, so the next
  // `unchanged` answers false.
  if (!keep || !settled) {
    instances.reset();
    return settled;
  }
  clear = frame.clear;
  width = frame.width;
  height = frame.height;
  format = frame.format;
  scale = frame.scale;
  blends_srgb = frame.blends_srgb;
  translucent = frame.translucent;
  custom = custom_draw;
  instances = custom_draw ? std::vector<uint8_t>{} : std::vector<uint8_t>(frame.instances.begin(), frame.instances.end());
  return true;
}

}  // namespace vorn::window::presented
