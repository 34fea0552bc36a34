#pragma once
// Anchored elements: placed against another element (their target, named by key) on one side of
// its box, flipped to the other side when there is no room, and kept 8 points inside the window.
// An anchored element lives outside its target's subtree, so it takes over the zoom of the
// target's ancestors.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/a11y.h"
#include "vorn/src/engine/runtime/node_states.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::anchor {

using el::anchor::Anchor;
using Box = std::array<float, 4>;  // left, top, right, bottom in window points
using ScrollStates = FxHashMap<vorn_motion::props::NodeId, types::ScrollState>;

inline constexpr float kMargin = 8;

enum Side : uint8_t { kAbove = 0, kBelow = 1, kLeft = 2, kRight = 3 };
enum Align : uint8_t { kStart = 0, kCenter = 1, kEnd = 2 };

// The anchor's settings bytes, in order: shrink to fit beside the target, no inherited zoom,
// alignment along the side, side.
inline bool fit_beside(const Anchor& a) { return a.settings[0] != 0; }
inline bool no_zoom(const Anchor& a) { return a.settings[1] != 0; }
inline uint8_t align(const Anchor& a) { return a.settings[2]; }
inline uint8_t side(const Anchor& a) { return a.settings[3]; }

// The node's anchor, when it has one.
const Anchor* anchor_of(const types::Node& node);

// The first of the nodes before `i` whose key is the anchor's key; only earlier nodes are final
// when node `i` is placed.
std::optional<size_t> anchor_index(std::span<const types::Node> nodes, size_t i, const Anchor& anchor);
// What an anchored node hangs on: its target, else its parent.
std::optional<size_t> step_up(std::span<const types::Node> nodes, size_t i);

// The top-left corner of a w×h element anchored to `target` in a W×H window.
std::array<float, 2> anchor_position(const Anchor& anchor, Box target, float w, float h, float W, float H);

// The zoom node `i` inherits from its target's ancestors, reading each ancestor's zoom through
// `zoom_of` (declared in layout, animated in paint).
float inherited_zoom(std::span<const types::Node> nodes, size_t i, const std::function<float(size_t)>& zoom_of);
// The layout reading: declared zooms.
float inherited_zoom_declared(std::span<const types::Node> nodes, size_t i);

// `rect` of node `t` mapped through the zooms of t's ancestors, composed from the outside in.
Box zoomed_rect(std::span<const types::Node> nodes, size_t t, const ScrollStates& scroll_states, Box rect, float W,
                float H);
// The anchor with its gap scaled by `z`.
Anchor zoomed_gap(const Anchor& anchor, float z);

}  // namespace vorn::runtime::anchor
