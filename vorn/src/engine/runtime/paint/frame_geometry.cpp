// A node's frame in the paint pass: its scale factors and the nested scale transform, its frame
// with flight offset and height override, the sticky ranges, the mapping through the transform,
// the 1/64-pixel grid and the size rule, and the content fit of travelling nodes. Snapping and
// the turn follow in frame_snap.cpp; `place_frame` runs them in order.
#include <algorithm>
#include <cmath>

#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/paint/frame_steps.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"

namespace vorn::runtime::paint {

namespace {

// A track may exist without running; it counts only while it holds a running slot.
bool track_running(const vorn_motion::store::AnimationStore& store, vorn_motion::props::NodeId id,
                   vorn_motion::props::PropId prop) {
  const auto t = store.find(id, prop);
  return t && store.running_slot[*t] != vorn_motion::store::NONE;
}

// 12.109 steps 1 to 3: the scale watch, the animation check and the scale motion mode.
void watch_scale(Runtime& rt, const Pass& pass, NodeWork& w, float node_scale) {
  const types::Node& node = *w.node;
  const bool live_scale = reads::has_live_binding(node, uint8_t(live::Attribute::Scale));
  // The watched value leaves out the press and loop factors. A plain scale of 1 is watched only if
  // the node already has an entry, so going from 1.2 back to 1 still registers as a change.
  std::optional<float> g;
  if (live_scale) g = node_scale * w.presented.scale_x;
  else if (node_scale != 1) g = node_scale;
  else if (rt.paint.scale_watch.contains(node.id)) g = 1.0f;
  w.recent = false;
  if (g) {
    // A first sighting and an instant frame both date the change at minus infinity, so its age is
    // infinite and `recent` starts false. Otherwise a change above 1e-5 restarts the 0.1 window on
    // the motion clock.
    ScaleWatch& watch = rt.paint.scale_watch.try_emplace(node.id, ScaleWatch{-std::numeric_limits<double>::infinity(), *g, false})
                            .first->second;
    if (rt.paint.instant_frame) {
      watch.value = *g;
      watch.since = -std::numeric_limits<double>::infinity();
    } else if (std::fabs(watch.value - *g) > 1e-5f) {
      watch.value = *g;
      watch.since = pass.motion_clock;
      watch.moved = true;
    }
    w.recent = pass.motion_clock - watch.since < 0.1;
    if (!live_scale) rt.paint.repaint_request = rt.paint.repaint_request || w.recent;
  }

  bool animating = false;
  const auto& store = rt.motion.scene.store;
  if (store.running()) {
    animating = track_running(store, node.id, vorn_motion::scene::kScale) || track_running(store, node.id, vorn_motion::scene::kPresence) ||
                (reads::has_press_handlers(node) && track_running(store, node.id, PaintProp::PressScale)) ||
                (reads::scale_animated(node) && track_running(store, node.id, PaintProp::Zoom));
  }
  if (!animating && reads::loop_tag(node) == 6 && !rt.clock.reduced_motion) {
    if (const auto t = rt.motion.loop_tracks.find(node.id); t != rt.motion.loop_tracks.end())
      w.recent = w.recent || t->second.active(w.node_time);
  }
  const uint8_t inherited = w.inh.scale_motion;
  // A live-bound scale raises the mode to at least 1 and keeps an inherited 2; other moving scales
  // give 2. A node that is neither animating nor recent passes on the mode it inherited.
  const uint8_t moving = live_scale ? std::max<uint8_t>(inherited, 1) : 2;
  w.scale_motion = animating || w.recent ? moving : inherited;
}

}  // namespace

// At s = 2 the step is 1/128 point: 10.003 becomes round(1280.384) / 128 = 10. s must not be zero,
// since it divides.
float q(float v, float s) { return std::round(v * 64 * s) / (64 * s); }

float zoom_now(const Runtime& rt, size_t k) {
  const types::Node& n = rt.tree.nodes[k];
  if (reads::scale_animated(n))
    if (auto v = paint_content::animated<float>(rt.motion.scene, n.id, PaintProp::Zoom)) return *v;
  return reads::node_scale(n);
}

void scale_and_frame(Runtime& rt, const Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const types::Inh& inh = w.inh;
  const float s = pass.s;
  const auto& p = w.presented.rect;

  // 1. Scale factors.
  float press = 1;
  if (reads::has_press_handlers(node))
    if (auto v = paint_content::animated<float>(rt.motion.scene, node.id, PaintProp::PressScale)) press = *v;
  const float node_scale = zoom_now(rt, w.index);
  float pose = 1;
  if (w.loop_found && reads::loop_tag(node) == 6)
    if (const auto t = rt.motion.loop_tracks.find(node.id); t != rt.motion.loop_tracks.end())
      if (auto beat = t->second.pose(rt.clock.reduced_motion, w.node_time)) pose = beat->factor;
  w.total_scale = w.presented.scale_x * press * node_scale * pose;
  w.scaling = std::fabs(w.total_scale - 1) > 1e-5f;
  watch_scale(rt, pass, w, node_scale);

  // 2. Layer scale and origin.
  w.layer_scale = w.total_scale * inh.scale;
  const auto fractions = reads::origin_fractions(node);
  w.origin = fractions ? std::array{p.x + (*fractions)[0] * p.width, p.y + (*fractions)[1] * p.height}
                       : std::array{w.presented.anchor.x, w.presented.anchor.y};
  w.origin = {w.origin[0] + inh.flight_offset[0], w.origin[1] + inh.flight_offset[1]};
  // Sends the node's origin through the inherited transform: origin 50 with inherited origin 20,
  // scale 2 and mapped origin 30 lands at (50 - 20) * 2 + 30 = 90.
  for (int a = 0; a < 2; ++a) w.mapped_origin[a] = (w.origin[a] - inh.origin[a]) * inh.scale + inh.mapped_origin[a];
  // A node that does not scale hands on the inherited pair, so its subtree stays under the
  // parent's transform; a scaling one hands on its own origin, and its subtree scales about that
  // point.
  w.hand_origin = w.scaling ? w.origin : inh.origin;
  w.hand_mapped = w.scaling ? w.mapped_origin : inh.mapped_origin;

  // 3. Paint overflow.
  const float L = w.layer_scale;
  w.blur_radius = w.presented.blur * L;
  w.acc_blur = inh.blur + w.blur_radius;
  w.paint_overflow = s * w.acc_blur * 3 + reads::effect_extent(node) * L * s;

  // 4. Frame.
  const auto [dx, dy] = inh.flight_offset;
  w.frame = {p.x + dx, p.y + dy, p.x + p.width + dx, p.y + p.height + dy};
  // A negative entry means no override; otherwise only the bottom edge moves.
  const float over = rt.paint.height_overrides[w.index];
  if (over >= 0) w.frame[3] = w.frame[1] + over;

  // 5. Sticky ranges.
  if (pass.sticky) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Slots 0 to 3 are vertical, 4 to 7 horizontal: first the scroller's extent, then the inset
    // limits of the parent. A vertical scroller framed 100 to 500 stores 100, 500, -inf, inf; its
    // child framed 120 to 300 with insets of 10 stores 100, 500, 130, 290. The parent's entry is
    // read here, so parents must be placed before their children.
    std::array<float, 8> P{-inf, inf, -inf, inf, -inf, inf, -inf, inf};
    if (node.parent) P = rt.paint.sticky_ranges[*node.parent];
    const auto& f = w.frame;
    const float l = node.layout_result[8], t = node.layout_result[9], r = node.layout_result[10],
                b = node.layout_result[11];
    const uint8_t axes = reads::scroll_axes(node);
    const std::array<float, 4> ys = axes & 1 ? std::array{f[1], f[3], -inf, inf} : std::array{P[0], P[1], f[1] + t, f[3] - b};
    const std::array<float, 4> xs = axes & 2 ? std::array{f[0], f[2], -inf, inf} : std::array{P[4], P[5], f[0] + l, f[2] - r};
    rt.paint.sticky_ranges[w.index] = {ys[0], ys[1], ys[2], ys[3], xs[0], xs[1], xs[2], xs[3]};
  }

  // 6. Mapping.
  const auto& O = w.hand_origin;
  const auto& F = w.hand_mapped;
  w.mapped = w.frame;
  if (!(std::fabs(L - 1) <= 1e-5f && O == F)) {
    for (int k = 0; k < 4; ++k) w.mapped[k] = (w.frame[k] - O[k % 2]) * L + F[k % 2];
  }

  // 7. Size rule and grid.
  const float W = node.layout_result[6], H = node.layout_result[7];
  auto& m = w.mapped;
  // A mapped size within 1/32 device pixel of the layout size takes the layout size, so rounding
  // in the mapping does not alter it. At s = 2, a width of 100.01 against 100 is off by 0.02
  // pixels and becomes 100.
  if (std::fabs((m[2] - m[0]) - q(W, s)) * s < 1.0f / 32) m[2] = m[0] + q(W, s);
  if (std::fabs((m[3] - m[1]) - q(H, s)) * s < 1.0f / 32) m[3] = m[1] + q(H, s);
  for (int k = 0; k < 4; ++k) {
    w.drawn[k] = s * q(m[k], s);
    w.layout_px[k] = s * q(w.frame[k], s);
  }

  // 8. Travel fit.
  w.fitted = false;
  if (w.travelling && W > 0 && H > 0 && !rt.flights.launches.is_launched(node.id)) {
    const float w1 = m[2] - m[0], h1 = m[3] - m[1];
    w.fitted = true;
    if (reads::keeps_content_size(node)) {
      w.fit_scale = 1;
      w.fit_offset = {0, (h1 - H) / 2};
    } else {
      // The larger ratio makes the content cover the frame: 100 by 100 content in a 200 by 100
      // frame gets scale 2 and offset (0, -50). The 0.001 floor matters because hand_down divides
      // by this scale.
      w.fit_scale = std::fmax(std::fmax(w1 / W, h1 / H), 0.001f);
      w.fit_offset = {(w1 - w.fit_scale * W) / 2, (h1 - w.fit_scale * H) / 2};
    }
  }
}

}  // namespace vorn::runtime::paint
