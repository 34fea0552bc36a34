#pragma once
// The last settled frame of a window: a frame a timer alone asks for that would equal it is not
// drawn, and a window whose frame settled stops pacing.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::window::presented {

using Instant = std::chrono::steady_clock::time_point;

// What the runtime and the surface say about the frame about to be drawn (or just drawn).
struct FrameFacts {
  bool input_queued = false;        // queued input actions
  bool live_frame_asked = false;    // the window is visible and a live data source asked for a frame
  bool frame_request = false;       // a window-frame request is pending
  bool pending_work = false;        // native draws or a second list queued, text or atlas work pending
  bool at_rest = true;              // no commit, relayout or open effects either (for settling)
  std::optional<Instant> wall_wake;  // the runtime's next timer wake
  uint32_t width = 0, height = 0;
  uint32_t format = 0;  // the surface format's value (block and channel included)
  bool blends_srgb = false;
  float scale = 1;
  std::array<float, 4> clear{};
  bool translucent = false;
  std::span<const uint8_t> instances;  // the paint list's bytes
};

struct Presented {
  std::optional<std::vector<uint8_t>> instances;  // none: nothing recorded
  std::array<float, 4> clear{};
  uint32_t width = 0, height = 0, format = 0;
  float scale = 1;
  bool blends_srgb = false, translucent = false, custom = false;

  // True when the frame about to be drawn would equal the recorded one. `forced`: the frame
  // clock asked for another frame; `next_tick`: the next display tick, when known.
  bool unchanged(const FrameFacts& frame, bool forced, std::optional<Instant> next_tick) const;
  // After a present: whether the window settled; records the frame when it did and `keep` says
  // so, forgets it otherwise.
  bool settle(const FrameFacts& frame, bool forced, std::optional<Instant> next_tick, bool keep, bool custom_draw);
};

}  // namespace vorn::window::presented
