#pragma once
// The decisions apply takes once per commit, before any node is visited: whether the commit
// jumps to its new state, whether the window's height must follow the content, and whether
// secret text that was shown is being hidden again.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorn-motion/src/spring.h"

namespace vorn::el::tx { class Tx; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::apply_snap {

// Bit of the runtime's per-frame events: a commit other than the first snapped.
inline constexpr uint16_t kSnappedEvent = 1u << 9;

struct SnapDecision {
  bool first_commit = false;
  bool snap = false;      // the first commit, or the transaction asks for it
  bool snap_all = false;  // `snap`, or secret text hidden again: nothing moves
  bool snapped_event = false;    // raise `kSnappedEvent`
  bool keep_converging = false;  // the scene leaves animations already heading there alone
};

// `commits` is the runtime's commit counter before this apply.
SnapDecision decide_snap(uint64_t commits, const el::tx::Tx& tx, bool reconceal);

// The window-size request apply makes when the window's height follows its content.
struct SizeRequest {
  static constexpr uint32_t kNone = 2, kSize = 1;
  uint32_t kind = kNone;
  float width = 0, height = 0;
  std::optional<vorn_motion::spring::Spring> spring;
  bool animated = false;
  uint8_t carried = 0;  // carried over from the request it replaces
};

// The height the window should take for a root laid out `root_height` points tall: the root's
// height rounded up to whole device pixels (a thousandth of a pixel of slack), at least 1 point.
// None when the root height or the pixel scale is not a finite number: no request is made then.
std::optional<float> wanted_height(float root_height, float pixel_scale);

struct HeightState {
  std::optional<float> content_height;  // the last height requested
  SizeRequest request;                  // the request made, until the runtime latches it for the window
  bool resize_pending = false;
};

struct HeightInputs {
  float root_height = 0;
  float pixel_scale = 1;
  float viewport_width = 0, viewport_height = 0;
  bool snap = false;
  bool reduced_motion = false;
  bool track_resize = false;
};

// Requests the content height when it differs from the height in force. True when a request
// was made.
bool request_fit_height(HeightState& state, const HeightInputs& in, const el::tx::Tx& tx);

// Which new nodes hide again secret text that the previous commit showed, with their ancestors
// (one flag per new node; empty when no secret text was shown). `reconceal` is whether any is set.
// `vacated` are runs (first index, count) of previous nodes whose contents moved into the new
// list, sorted: the entries they left show nothing and are not looked at.
std::vector<bool> reconcealed(std::span<const types::Node> old_nodes, std::span<const types::Node> new_nodes,
                              std::vector<bool> scratch, std::span<const std::pair<size_t, size_t>> vacated = {});

}  // namespace vorn::runtime::apply_snap
