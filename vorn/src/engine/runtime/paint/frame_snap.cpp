// The end of the geometry step: pixel snapping through the glide keeper, the turn of rotated
// nodes with their turned layer, and the node's screen box and scale in the per-node lists.
#include <algorithm>
#include <cmath>

#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/paint/frame_steps.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"

namespace vorn::runtime::paint {

namespace {

// The scale is compared with a tolerance, but the two origins must match exactly.
bool identity_transform(const NodeWork& w) {
  return std::fabs(w.layer_scale - 1) <= 1e-5f && w.hand_origin == w.hand_mapped;
}

}  // namespace

void snap_frame(Runtime& rt, const Pass& pass, NodeWork& w) {
  const types::Node& node = *w.node;
  const types::Inh& inh = w.inh;
  const float s = pass.s;
  // 4. Eligibility: allowed, and inside a cached layer or near enough to what is visible.
  w.snap_allowed = !inh.snap_off && !reads::no_snap(node) && w.presented.rotation == 0;
  // The margin includes blur and effects, so a box just outside the clip still counts when its
  // overflow reaches in.
  const float m = w.paint_overflow + 2;
  const auto& d = w.drawn;
  const auto& c = w.clip.clip;
  const bool meets = std::max(d[0], d[2]) >= std::max(c[0], 0.0f) - m && std::min(c[2], pass.window_px[0]) + m >= d[0] &&
                     std::max(d[1], d[3]) >= std::max(c[1], 0.0f) - m && std::min(c[3], pass.window_px[1]) + m >= d[1];
  const bool eligible = w.snap_allowed && (inh.in_cached || meets);

  // 5. Glide layer: a node that scales, or an anchored one under a transform, moves its subtree
  // as one layer.
  const bool identity = identity_transform(w);
  const bool anchored = anchor::anchor_of(node) != nullptr;
  const pixel_snap::Offset offset{inh.snap_offset[0] * s, inh.snap_offset[1] * s};
  w.glide_layer = inh.glide_layer;
  // This runs before the eligibility return, so a scaling node that is itself out of view still
  // gives its subtree a glide layer.
  if (w.snap_allowed && (w.scaling || (anchored && !identity)))
    w.glide_layer = rt.paint.glides.layer(node.id, w.drawn, w.layout_px, offset, inh.in_cached || reads::own_layer(node));

  // 6, 7. Snapping.
  w.snapped = w.drawn;
  w.snapped_flag = 0;
  w.moving = false;
  w.glide_context.reset();
  // An ineligible node keeps its unsnapped box, flag 0 and no glide context; its stored snap state
  // is left as it was.
  if (!eligible) return;
  const auto rest = rt.motion.scene.rest(node.id);
  w.moving = !identity || rest.has_value();
  std::optional<pixel_snap::SnapState> prev;
  if (const auto it = rt.paint.snap_states.find(node.id); it != rt.paint.snap_states.end()) prev = it->second;
  std::pair<pixel_snap::Rect, std::optional<pixel_snap::SnapState>> answer;
  if (identity && !rest) {
    answer = rt.paint.glides.at_rest(node.id, w.drawn, offset, prev);
  } else {
    const auto& p = w.presented.rect;
    std::optional<std::array<float, 4>> rest_box;
    if (rest) rest_box = std::array{rest->x, rest->y, rest->width, rest->height};
    const auto target = pixel_snap::motion({p.x, p.y, p.width, p.height}, rest_box, anchored,
                                           rt.paint.height_overrides[w.index] >= 0, s);
    answer = rt.paint.glides.snapped(node.id, target, w.drawn, identity ? w.drawn : w.layout_px, offset, w.layer_scale,
                               w.glide_layer, prev);
  }
  const auto same_state = [](const pixel_snap::SnapState& a, const pixel_snap::SnapState& b) {
    return a.rest == b.rest && a.rest_snapped == b.rest_snapped && a.live == b.live && a.shown == b.shown &&
           a.fraction == b.fraction;
  };
  // Gaining, losing or altering a state counts as a change; having none both before and after does
  // not.
  w.snap_changed = answer.second ? !prev || !same_state(*prev, *answer.second) : prev.has_value();
  if (answer.second) rt.paint.snap_states.insert_or_assign(node.id, *answer.second);
  else if (prev) rt.paint.snap_states.erase(node.id);
  w.snapped = answer.first;
  w.snapped_flag = 1;
  w.glide_context = types::Inh::GlideContext{1, answer.first};
}

void turn_frame(Runtime& rt, Pass& pass, NodeWork& w) {
  const float s = pass.s;
  const float a = w.presented.rotation;
  const bool turns = std::isfinite(a) && std::fabs(a) > 1e-6f && !w.travelling;
  w.turn.reset();
  w.turn_index = w.inh.turn;
  // An inherited turn is composed even when the node does not turn itself, because its screen box
  // must go through it. Index 0 stands for no turn.
  if (turns || w.inh.turn != 0) {
    const auto& b = w.snapped;
    const std::array<float, 4> rect{b[0], b[1], std::max(b[2] - b[0], 0.0f), std::max(b[3] - b[1], 0.0f)};
    const std::array<float, 2> pivot{w.mapped_origin[0] * s, w.mapped_origin[1] * s};
    const auto parent = w.node->parent;
    // Reads the state the parent stored in hand_down, so the parent's record must be complete by
    // now; a root starts from the open clip.
    turn::Bounds clip = turn::intersect(parent ? rt.paint.inherited[*parent].clip : turn::kOpenClip, w.clip.clip);
    if (w.clip.rounded) clip = turn::intersect(clip, w.clip.rounded->rect);
    std::tie(w.turn, w.turn_index) = turn::compose_turn(rt.paint.turns, w.inh.turn, turns, a, rect, pivot, clip);
    if (turns) {
      if (!w.inh.skip_own_paint)
        turn::open_turned_layer(rt.output.instances, pass.scopes, w.index, rect, a, pivot, w.clip, rt.paint.surface_draws.size());
      // The turned layer was opened with the old clip, so the node and its subtree start unclipped
      // inside it. Resetting before that call would lose the clip.
      w.clip = turn::ClipState{};
      w.inh.clip = w.inh.fade_rect = turn::kOpenClip;
      w.inh.fades = {};
    }
  }

  // The node's screen box (through the turn in force) and its scale.
  const auto& d = w.drawn;
  // Starts from `drawn`, not the snapped box, and gives an inverted box zero size. The stored
  // result is x, y, width, height in points.
  turn::Bounds box{d[0], d[1], std::max(d[2], d[0]), std::max(d[3], d[1])};
  if (w.turn) box = turn::Turn::bbox(*w.turn, box);
  w.screen_box = box;
  rt.drawn.boxes[w.index] = {box[0] / s, box[1] / s, (box[2] - box[0]) / s, (box[3] - box[1]) / s};
  if (!w.fitted) rt.drawn.scales[w.index] = w.layer_scale;
}

// The inherited clip is copied first because snap_frame tests visibility against it and turn_frame
// may replace it. The steps feed each other: scale_and_frame fills `drawn` and `mapped_origin`,
// snap_frame derives `snapped` from `drawn`, and turn_frame turns `snapped` about the mapped
// origin.
void place_frame(Runtime& rt, Pass& pass, NodeWork& w) {
  w.clip = {w.inh.clip, w.inh.fades, w.inh.fade_rect, w.inh.rounded_clip};
  scale_and_frame(rt, pass, w);
  snap_frame(rt, pass, w);
  turn_frame(rt, pass, w);
}

}  // namespace vorn::runtime::paint
