// Node entry: the node's working copy of the inherited paint state, and the placements that move
// a node away from where its parent puts it: the growth shift, anchored elements beside their
// target, sticky offsets, and the lifting-out of travelling nodes from their ancestors' layers.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/paint/frame_steps.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"
#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"

namespace vorn::runtime::paint {

namespace {

using anchor::Box;

// Replaces the inherited placement with one computed from the target. Offsets are assigned, not
// added, so a growth shift that enter_node put in before is dropped for an anchored node.
void place_anchored(Runtime& rt, const Pass& pass, NodeWork& w) {
  const auto* a = anchor::anchor_of(*w.node);
  if (!a) return;
  const auto t = anchor::anchor_index(rt.tree.nodes, w.index, *a);
  if (!t) return;
  if (*t >= rt.drawn.boxes.size()) fatal("anchor target outside the paint pass's node lists");
  // The floor keeps the divisions by zoom below finite.
  const float zoom = std::max(anchor::inherited_zoom(rt.tree.nodes, w.index, [&](size_t k) { return zoom_now(rt, k); }),
                              0.001f);
  const auto [W, H] = pass.window;

  const auto& b = rt.drawn.boxes[*t];
  Box T;
  // A box of four zeros means no drawn position to use, and the target's place is computed from
  // layout and scroll state instead. Drawn boxes hold position and size: (10, 20, 30, 40) becomes
  // edges 10, 20, 40, 60.
  if (b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != 0) {
    T = {b[0], b[1], b[0] + b[2], b[1] + b[3]};
  } else {
    T = sticky::anchored_target(rt.tree.nodes, rt.scrolling.states, *t, W, H);
    if (zoom != 1) T = anchor::zoomed_rect(rt.tree.nodes, *t, rt.scrolling.states, T, W, H);
  }
  const anchor::Anchor spec = zoom != 1 ? anchor::zoomed_gap(*a, zoom) : *a;
  const float w1 = w.presented.rect.width * zoom, h1 = w.presented.rect.height * zoom;
  const auto [px, py] = anchor::anchor_position(spec, T, w1, h1, W, H);

  // The pivot: the node's edge or corner facing the target, so zooming keeps it against it.
  const uint8_t align = anchor::align(spec);
  const auto along = [&](float p, float size) { return align == 0 ? p : align == 1 ? p + size / 2 : p + size; };
  std::array<float, 2> pivot;
  if (anchor::side(spec) <= 1) {
    // Compares doubled centres to save the halving. A target from 0 to 20 and a node at 30, height
    // 10, give 20 < 70: the target lies above, so the pivot is the node's top edge, 30.
    pivot = {along(px, w1), T[1] + T[3] < 2 * py + h1 ? py : py + h1};
  } else {
    pivot = {T[0] + T[2] < 2 * px + w1 ? px : px + w1, along(py, h1)};
  }

  // The offset is measured from where the scene has the node, or from its presented rectangle when
  // the scene has no position for it.
  const auto world = rt.motion.scene.world(w.node->id);
  const std::array<float, 2> c = world ? std::array{world->x, world->y}
                                       : std::array{w.presented.rect.x, w.presented.rect.y};
  types::Inh& inh = w.inh;
  inh.snap_offset = {0, 0};
  inh.glide_layer = 0;
  if (zoom != 1) {
    // Undoes the zoom about the pivot so that the scaled node lands on px. With px 100, pivot 150
    // and zoom 2 the unscaled position is 125, and 150 + (125 - 150) * 2 is 100 again.
    inh.flight_offset = {(px - pivot[0]) / zoom + pivot[0] - c[0], (py - pivot[1]) / zoom + pivot[1] - c[1]};
    inh.scale = zoom;
    inh.origin = inh.mapped_origin = pivot;
    const auto target_parent = rt.tree.nodes[*t].parent;
    const uint8_t target_motion = target_parent ? rt.paint.inherited[*target_parent].scale_motion : 0;
    // A scale moving above the target moves this node as well, so the stronger of the two values
    // holds.
    inh.scale_motion = std::max(inh.scale_motion, target_motion);
    inh.lift = inh.scale_motion != 0 ? types::Inh::LiftTransform{} : types::Inh::LiftTransform{pivot, zoom, pivot};
  } else {
    inh.flight_offset = {px - c[0], py - c[1]};
    inh.scale = 1;
    inh.origin = inh.mapped_origin = {0, 0};
    inh.lift = {};
  }
}

// The first ancestor from `from` up that scrolls on the sticky edge's axis; growth rows passed on
// the way narrow the vertical inner range.
std::optional<size_t> fading_viewport(const Runtime& rt, size_t from, bool vertical, float& inner_y0, float& inner_y1) {
  for (std::optional<size_t> at = from; at; at = rt.tree.nodes[*at].parent) {
    const uint8_t axes = reads::scroll_axes(rt.tree.nodes[*at]);
    // Bit 1 is vertical scrolling and bit 2 horizontal. The viewport is returned before its own
    // growth override is looked at, so only rows below it narrow the range.
    if (axes & (vertical ? 1 : 2)) return at;
    if (vertical && rt.paint.height_overrides[*at] >= 0) {
      inner_y0 = std::fmax(inner_y0, rt.paint.sticky_ranges[*at][2]);
      inner_y1 = std::fmin(inner_y1, rt.paint.sticky_ranges[*at][3]);
    }
  }
  return std::nullopt;
}

// Moves the node just far enough to stay at its edge and records the distance in sticky_offsets.
// Runs after place_anchored, since it starts from the flight offset left there.
void place_sticky(Runtime& rt, NodeWork& w) {
  const auto setting = scroll::sticky_of(rt, w.index);
  if (!setting) return;
  const scroll::StickySetting& spec = *setting;
  constexpr float inf = std::numeric_limits<float>::infinity();
  const auto parent = w.node->parent;
  // Without a parent the ranges are infinite; the resulting offset is then not finite and is
  // turned into 0 below.
  std::array<float, 8> r{-inf, inf, -inf, inf, -inf, inf, -inf, inf};
  if (parent) r = rt.paint.sticky_ranges[*parent];
  const bool vertical = spec.edge != 2;
  std::optional<size_t> viewport;
  if (parent) viewport = fading_viewport(rt, *parent, vertical, r[2], r[3]);

  std::array<float, 2> d{};
  if (auto v = paint_content::animated<vorn_motion::value::Vec2>(rt.motion.scene, w.node->id, vorn_motion::scene::kOffset)) d = {v->x, v->y};
  const auto& p = w.presented.rect;
  const float over = rt.paint.height_overrides[w.index];
  // A negative override means the node keeps its presented height.
  const float h = over >= 0 ? over : p.height;
  // For a far edge the inset is measured to the node's other side: inset 30 with height 20 holds
  // the near side at 10.
  const float inset = spec.far_edge ? spec.inset - h : spec.inset;
  // The node's animated offset is taken out, so the sticky distance does not react to it.
  const float y = p.y - d[1] + w.inh.flight_offset[1], bottom = y + h;
  const float x = p.x - d[0] + w.inh.flight_offset[0], right = x + p.width;
  float off = 0;
  // With the edge at 100, inset 0 and a node from 80 to 100, the node moves 20. If its range ends
  // at 110 it moves only 10, so the end of the range pushes it out. The clamp at 0 keeps it from
  // moving the other way.
  if (spec.edge == 0) off = std::fmax(std::fmin(r[0] + inset - y, r[3] - bottom), 0.0f);
  else if (spec.edge == 1) off = std::fmin(std::fmax(r[1] - inset - bottom, r[2] - y), 0.0f);
  else off = std::fmax(std::fmin(r[4] + inset - x, r[7] - right), 0.0f);
  if (!std::isfinite(off)) off = 0;
  rt.paint.sticky_offsets[w.index] = off;
  const int axis = vertical ? 1 : 0;
  // Both offsets take the same distance, as they do for the growth shift in enter_node.
  w.inh.flight_offset[axis] += off;
  w.inh.snap_offset[axis] += off;

  // The fades of the sticky edge follow the viewport's. The fade side codes are 0 left, 1 top,
  // 3 bottom, not the sticky edge codes; the side is also the index of the edge in the fades.
  if (!viewport || !rt.paint.sticky_fade) return;
  const auto fade = rt.paint.scroll_edge_fades.find(rt.tree.nodes[*viewport].id);
  if (fade == rt.paint.scroll_edge_fades.end() || !(fade->second > 0)) return;
  const uint8_t side = spec.edge == 0 ? 1 : spec.edge == 1 ? 3 : 0;
  // *parent is valid here because a viewport is searched for only when there is a parent. The last
  // argument selects the range: 0 fills the screen fades, 1 the clip's own.
  const auto [sw, ss] = rt.paint.sticky_fade(*parent, *viewport, side, 0);
  w.inh.screen_fades[side] = sw;
  w.inh.screen_fade_rect[side] = ss;
  const auto [cw, cs] = rt.paint.sticky_fade(*parent, *viewport, side, 1);
  w.inh.fades[side] = cw;
  w.inh.fade_rect[side] = cs;
}

// A travelling node is painted outside its ancestors' layers and clips, unturned.
void lift_travelling(Runtime& rt, NodeWork& w) {
  types::Inh& inh = w.inh;
  // Picks the clip by precedence: a flying node has none, then a saved lift clip, then the screen
  // clip found above a turn, and otherwise the inherited screen clip.
  const bool flying = rt.flights.launches.is_flying(w.node->id);
  types::Inh::LiftClip clip{inh.screen_clip, inh.screen_fades, inh.screen_fade_rect};
  if (flying) {
    clip = {turn::kOpenClip, {}, inh.screen_fade_rect};
  } else if (inh.lift_clip) {
    clip = *inh.lift_clip;
  } else if (inh.turn != 0) {
    clip.clip = turn::screen_clip_of(w.node->parent, rt.paint.inherited, rt.paint.turns);
  }
  inh.screen_clip = inh.clip = clip.clip;
  inh.screen_fades = inh.fades = clip.fades;
  inh.screen_fade_rect = inh.fade_rect = clip.fade_rect;

  inh.rounded_clip.reset();
  // Dropped only now, after its value has been copied into `clip`.
  inh.lift_clip.reset();
  inh.glide_context.reset();
  inh.glide_layer = 0;
  inh.opacity = inh.record_opacity = 1;
  // The lift transform replaces the ancestors' scale and origin.
  inh.scale = inh.lift.scale;
  inh.origin = inh.lift.origin;
  inh.mapped_origin = inh.lift.mapped_origin;
  inh.blur = 0;
  inh.turn = 0;
  inh.in_cached = inh.skip_own_paint = false;
  inh.scale_motion = 0;
  // Removes the part of the offset that belongs to the ancestors left behind, then zeroes it so
  // that descendants do not subtract it again.
  inh.flight_offset = {inh.flight_offset[0] - inh.lift_offset[0], inh.flight_offset[1] - inh.lift_offset[1]};
  inh.lift_offset = {0, 0};
  // Works from the offset already reduced above, so it has to follow that step.
  const auto fix = rt.flights.launches.offset_fix(w.node->id, rt.motion.scene, {inh.flight_offset[0], inh.flight_offset[1]},
                                          rt.commits.generation);
  inh.flight_offset = {inh.flight_offset[0] + fix.x, inh.flight_offset[1] + fix.y};
}

}  // namespace

// Builds w.inh for one node. The parent's entry in `inherited` has to be complete by then, so
// parents are entered before their children; a node without a parent starts from defaults.
void enter_node(Runtime& rt, Pass& pass, NodeWork& w) {
  const auto parent = w.node->parent;
  if (parent && *parent >= rt.tree.nodes.size()) fatal("parent index outside the node list");
  w.inh = parent ? rt.paint.inherited[*parent] : types::Inh{};
  const float shift = rt.paint.growth_shifts[w.index];
  // Added before the placements, so the sticky step already sees the shifted position.
  w.inh.flight_offset[1] += shift;
  w.inh.snap_offset[1] += shift;
  place_anchored(rt, pass, w);
  if (pass.sticky) place_sticky(rt, w);
  const bool raised = w.index < rt.paint.layered.size() && rt.paint.layered[w.index];
  // A travelling node is left out here and lifted out of its ancestors' layers by the next step
  // instead.
  if (raised && !w.travelling) reopen_for_raised(rt, pass, w.index);
  if (w.travelling) lift_travelling(rt, w);
  const uint32_t tag = reads::paint_tag(*w.node);
  // Tag 0 means none of its own, and the parent's tag stays in force.
  if (tag != 0) w.inh.paint_tag = tag;
  // Snapshot of the state after all placements, before later steps change w.inh for the children.
  w.received = w.inh;
}

}  // namespace vorn::runtime::paint
