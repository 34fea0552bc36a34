/*
 * Finds the target of an anchored node, places the node beside it and works out the zoom it takes
 * over. Targets are looked up by key among earlier nodes, so the results depend on node order.
 * Placement handles the two axes apart: one picks the side, the other the alignment. Zoom is
 * multiplied up the target's parents, from declared values for layout or from live ones through
 * the runtime method at the end.
 */
#include "vorn/src/engine/runtime/anchor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"

namespace vorn::runtime::anchor {

const Anchor* anchor_of(const types::Node& node) {
  if (!node.cold.present() || !node.cold->anchor) return nullptr;
  return &*node.cold->anchor;
}

std::optional<size_t> anchor_index(std::span<const types::Node> nodes, size_t i, const Anchor& anchor) {
  const size_t n = std::min(i, nodes.size());
  for (size_t j = 0; j < n; ++j)
    if (nodes[j].key && *nodes[j].key == anchor.key) return j;
  return std::nullopt;
}

// A target that can't be found is no error: the node then hangs on its layout parent, which is
// empty for a root.
std::optional<size_t> step_up(std::span<const types::Node> nodes, size_t i) {
  if (const Anchor* a = anchor_of(nodes[i]); a && i > 0)
    if (auto t = anchor_index(nodes, i, *a)) return t;
  return nodes[i].parent;
}

namespace {

// The main-axis coordinate: the chosen side at the gap, flipped when it crosses the margin there
// and the other side has room.
float main_axis(uint8_t s, float near, float far, float size, float gap, float limit) {
  const bool before = s == kAbove || s == kLeft;
  float v = before ? near - size - gap : far + gap;
  // With near 30, far 50, size 40, gap 4 and limit 600, v is -14; the far side needs 94 of 592, so
  // v becomes 54. If that side had no room either, v would stay and end up at the margin.
  if (before && v < kMargin) {
    if (limit - kMargin >= size + gap + far) v = gap + far;
  } else if (!before && v + size > limit - kMargin) {
    const float flipped = near - size - gap;
    if (flipped >= kMargin) v = flipped;
  }
  return std::max(v, kMargin);
}

float cross_axis(uint8_t a, float a0, float a1, float size, float limit) {
  float c = a == kStart ? a0 : a == kCenter ? (a0 + a1 - size) * 0.5f : a1 - size;
  // Start and end alignment swap only when the other one fits; centre never swaps. With a0 320, a1
  // 380, size 100 and limit 400, start alignment would reach 420, past 392, so c becomes 280.
  if (a == kStart && c + size > limit - kMargin && a1 - size >= kMargin) c = a1 - size;
  else if (a >= kEnd && c < kMargin && limit - kMargin >= a0 + size) c = a0;
  // For an element too large for the window the upper bound falls back to kMargin, so its leading
  // edge stays at the margin.
  return std::min(std::max(limit - size - kMargin, kMargin), std::max(kMargin, c));
}

}  // namespace

std::array<float, 2> anchor_position(const Anchor& anchor, Box t, float w, float h, float W, float H) {
  const uint8_t s = side(anchor);
  if (s == kAbove || s == kBelow) {
    const float y = main_axis(s, t[1], t[3], h, anchor.distance, H);
    return {cross_axis(align(anchor), t[0], t[2], w, W), y};
  }
  const float x = main_axis(s, t[0], t[2], w, anchor.distance, W);
  return {x, cross_axis(align(anchor), t[1], t[3], h, H)};
}

float inherited_zoom(std::span<const types::Node> nodes, size_t i, const std::function<float(size_t)>& zoom_of) {
  const types::Node& node = nodes[i];
  const Anchor* a = anchor_of(node);
  // A zoom of the node's own, declared or running, takes the place of the inherited one.
  if (!a || no_zoom(*a) || node.layout_flags.zoom_running || node.zoom != 1.0f || i == 0) return 1.0f;
  const auto t = anchor_index(nodes, i, *a);
  if (!t) return 1.0f;
  float z = 1.0f;
  for (std::optional<size_t> p = nodes[*t].parent; p; p = nodes[*p].parent) {
    z *= zoom_of(*p);
    // An anchored ancestor inherits through its own target, not its layout parents, so the walk
    // continues there. A factor of 2 so far and an inherited 1.5 give 3.
    if (anchor_of(nodes[*p])) return z * inherited_zoom(nodes, *p, zoom_of);
  }
  return z;
}

float inherited_zoom_declared(std::span<const types::Node> nodes, size_t i) {
  return inherited_zoom(nodes, i, [&](size_t p) { return nodes[p].zoom; });
}

Box zoomed_rect(std::span<const types::Node> nodes, size_t t, const ScrollStates& scroll_states, Box rect, float W,
                float H) {
  std::vector<size_t> chain;
  for (std::optional<size_t> p = nodes[t].parent; p; p = nodes[*p].parent) chain.push_back(*p);
  if (chain.empty()) return rect;
  float s = 1;
  std::array<float, 2> d{0, 0}, q{0, 0};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const size_t a = *it;
    const bool anchored = anchor_of(nodes[a]) != nullptr;
    if (anchored) {
      // z below already includes what an anchored ancestor inherits through its target, so the map
      // gathered from its layout parents is dropped. This precedes the skip for zooms near 1, so
      // an unzoomed anchored ancestor resets it too.
      s = 1;
      d = {0, 0};
      q = {0, 0};
    }
    const float z = nodes[a].zoom * inherited_zoom_declared(nodes, a);
    if (std::fabs(z - 1.0f) <= 0.00001f) continue;
    const Box b = sticky::anchored_target(nodes, scroll_states, a, W, H);
    // An anchored element zooms about its top-left corner, anything else about its transform
    // origin (the centre when it names none).
    const auto& origin = nodes[a].visual.cold->origin;
    using Fractions = std::array<float, 2>;
    const Fractions f = anchored ? Fractions{0, 0} : origin.value_or(Fractions{0.5f, 0.5f});
    const std::array<float, 2> pivot{b[0] + (b[2] - b[0]) * f[0], b[1] + (b[3] - b[1]) * f[1]};
    // The map is s * (x - q) + d. d needs the old s and q, so that the new pivot lands where the
    // outer zooms put it. Zoom 2 about 100, then 1.5 about 120, gives s 3 and d 140, which takes
    // 130 to 170.
    d = {d[0] + s * (pivot[0] - q[0]), d[1] + s * (pivot[1] - q[1])};
    s *= z;
    q = pivot;
  }
  return {s * (rect[0] - q[0]) + d[0], s * (rect[1] - q[1]) + d[1], s * (rect[2] - q[0]) + d[0],
          s * (rect[3] - q[1]) + d[1]};
}

Anchor zoomed_gap(const Anchor& anchor, float z) {
  Anchor out = anchor;
  out.distance *= z;
  return out;
}

}  // namespace vorn::runtime::anchor

namespace vorn::runtime {

float Runtime::anchored_inh(size_t i) const {
  if (i >= tree.nodes.size()) return 1;
  return anchor::inherited_zoom(tree.nodes, i, [&](size_t p) {
    const types::Node& n = tree.nodes[p];
    // The live value counts only while a zoom runs and the scene has a slot for the node; failing
    // that, or with no stored value, the declared zoom is used.
    if (n.layout_flags.zoom_running && motion.scene.slot(n.id)) {
      if (const std::optional<float> live = vorn_motion::store::get<float>(motion.scene.store, n.id, vorn_motion::props::PaintProp::Zoom)) return *live;
    }
    return n.zoom;
  });
}

}  // namespace vorn::runtime
