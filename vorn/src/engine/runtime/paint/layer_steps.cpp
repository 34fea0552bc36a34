// The walk's layer steps: loop wakes, the cached-layer candidate and its visual bounds, the
// node's group layer (opacity, blur, caching) and the growth of open layers over native surfaces.
#include <algorithm>
#include <bit>
#include <cmath>

#include "vorn/src/engine/runtime/paint/cache_layer.h"
#include "vorn/src/engine/runtime/paint/layer_reads.h"
#include "vorn/src/engine/runtime/paint/loop_wakes.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/view/painters/soft_edges.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::paint {

namespace {

using PaintProp::Shadow;

// An inverted span counts as empty: edges 10 and 4 give 0, not -6.
float width_of(const Bounds& b) { return std::max(b[2] - b[0], 0.0f); }
float height_of(const Bounds& b) { return std::max(b[3] - b[1], 0.0f); }

// The node's drop shadows reach, device pixels (animated geometry for the first four).
float shadow_reach(const Runtime& rt, const types::Node& node, float s) {
  float e = 0;
  const auto& list = node.visual.cold->shadows;
  for (size_t i = 0; i < list.size(); ++i) {
    // A copy, so the animated values below replace the geometry without touching the node's own
    // list.
    el::Shadow sh = list[i];
    if (i < 4 && !rt.motion.scene.store.tracks.empty())
      if (auto g = paint_content::animated<vorn_motion::value::Rect>(
              rt.motion.scene, node.id, vorn_motion::props::prop_slot(PaintProp::Shadow, i))) {
        // The animated rectangle carries shadow geometry: its width is the blur and its height the
        // spread.
        sh.x = g->x, sh.y = g->y, sh.blur = std::max(g->width, 0.0f), sh.spread = g->height;
      }
    // The farthest shadow decides; reaches are not summed. Offset (0, 4), spread 2 and blur 10 at
    // scale 2 reach (0 + 4 + 2 + 30) * 2 = 72. A negative spread does not shorten the reach.
    e = std::max(e, (std::fabs(sh.x) + std::fabs(sh.y) + std::max(sh.spread, 0.0f) + 3 * sh.blur) * s);
  }
  return std::max(e, 0.0f);
}

// Step A of the group layer: a candidate's visual bounds against the clip and the window.
// Answers whether the node stays a candidate (it fits a texture); culled nodes skip their paint.
bool visual_bounds(Runtime& rt, Pass& pass, NodeWork& w, float raster) {
  const Bounds& r = w.snapped;
  Bounds b;
  if (const auto entry = rt.paint.cache_map.find(w.node->id); entry != rt.paint.cache_map.end()) {
    // Stored bounds are relative to the node's top left corner, at the scale the content was drawn
    // with. With content scale 2 and raster 3, k is 1.5, so a stored left edge of -10 on a node at
    // 100 lands at 85. The epsilon keeps a zero scale from dividing.
    const float k = raster / std::max(entry->second.content_scale, cache_layer::kScaleEpsilon);
    const auto& sb = entry->second.bounds;
    b = {sb[0] * k + r[0], sb[1] * k + r[1], sb[2] * k + r[0], sb[3] * k + r[1]};
  } else {
    // With no entry to go by, the snapped rectangle grown by the shadow reach on all four sides
    // stands in.
    const float e = shadow_reach(rt, *w.node, raster);
    b = {r[0] - e, r[1] - e, r[2] + e, r[3] + e};
  }
  const float M = w.on_screen_margin, W = pass.window_px[0], H = pass.window_px[1];
  const auto& c = w.clip.clip;
  bool culled;
  if (w.turn) {
    const Bounds I = turn::intersect(w.inh.screen_clip, c);
    // A turned node is tested twice: unturned against the clips it shares that space with, then by
    // its turned bounding box against the turn's clip and the window. The comparisons are negated
    // so that a NaN edge in the bounds culls the node.
    culled = !(b[0] <= I[2] + M) || !(b[1] <= I[3] + M) || !(I[0] - M <= b[2]) || !(I[1] - M <= b[3]);
    if (!culled) {
      const Bounds B = turn::Turn::bbox(*w.turn, b);
      const auto& C = w.turn->clip;
      culled = !(B[2] >= std::max(C[0], 0.0f) - M) || !(std::min(C[2], W) + M >= B[0]) ||
               !(B[3] >= std::max(C[1], 0.0f) - M) || !(std::min(C[3], H) + M >= B[1]);
    }
  } else {
    // Touching still counts as visible: with margin 0 and a window 800 wide, a left edge at 800
    // stays and one at 801 is culled.
    culled = !(b[2] >= std::max(c[0], 0.0f) - M) || !(b[0] <= std::min(c[2], W) + M) ||
             !(b[3] >= std::max(c[1], 0.0f) - M) || !(b[1] <= std::min(c[3], H) + M);
  }
  if (culled) {
    // The flag goes on to the children through `inh` in open_group_layer, so a culled node takes
    // its subtree's own paint with it.
    w.skip_own_paint = true;
    return false;
  }
  // A node too large for a texture only stops being a candidate; it is still painted, since
  // skip_own_paint stays as it was.
  return std::ceil(b[2] - b[0]) <= cache_layer::kLargestSide && std::ceil(b[3] - b[1]) <= cache_layer::kLargestSide;
}

// Step B: whether the node needs a group layer of its own.
bool wants_group_layer(const NodeWork& w) {
  const types::Node& node = *w.node;
  // Reads w.cached_layer, which open_group_layer has to set before it asks.
  if (w.cached_layer) return true;
  if (layer_reads::text_fades(node)) return true;
  if (w.isolate || layer_reads::single_line_input(node)) return true;
  if (!w.visible || !w.on_screen) return false;
  const auto& f = w.clip.fades;
  // From here on only an edge fade can call for a layer, so no fade on any side ends the test.
  if (f == std::array<float, 4>{}) return false;
  if (!soft_edges::in_fade(w.snapped, w.clip.clip, f, w.clip.fade_rect)) return false;
  const auto& v = node.visual;
  const auto& cold = *v.cold;
  // Counts the kinds of paint inside the fade, not the records: five shadows are one item. Fill
  // plus text makes 2 and asks for a layer, fill alone does so only when the node has children,
  // and a node that paints nothing itself never does.
  int items = 0;
  items += v.border_width > 0 && (v.border_color.a > 0 || cold.border_bottom_color);
  items += bool(cold.fill_gradient) || bool(cold.gradient) || cold.video.has_value();
  items += v.fill.a > 0;
  items += bool(cold.shape);
  items += cold.image.has_value();
  items += !cold.shadows.empty();
  items += bool(node.text);
  return items > 1 || (items == 1 && w.has_children);
}

}  // namespace


// Copies the walk's state for this node into a loop_wakes::Node and merges what its loop asks for
// into the frame's totals. Nodes without a loop track leave at once.
void wake_loops(Runtime& rt, Pass& pass, NodeWork& w) {
  if (rt.motion.loop_tracks.empty()) return;
  const auto t = rt.motion.loop_tracks.find(w.node->id);
  if (t == rt.motion.loop_tracks.end()) return;
  loop_wakes::Node n;
  n.rect = w.snapped;
  if (auto o = paint_content::animated<vorn_motion::value::Vec2>(rt.motion.scene, w.node->id, vorn_motion::scene::kOffset))
    n.offset = {o->x, o->y};
  n.pixel_scale = pass.s;
  n.overflow = w.paint_overflow;
  n.clip = w.clip.clip;
  n.window = pass.window_px;
  if (w.turn) {
    // The closure holds its own copy of the turn, so it does not depend on `w` staying alive or
    // unchanged.
    const turn::Turn turned = *w.turn;
    n.turn = loop_wakes::TurnView{[turned](const render::Vec4& r) { return turn::Turn::bbox(turned, r); }, turned.clip,
                                  w.inh.screen_clip};
  }
  n.pre_loop_opacity = w.pre_loop_opacity;
  n.time = w.node_time;
  n.time_scale = rt.motion.scene.store.node_time_scale(w.node->id);
  n.track = &t->second;
  // Starts from what earlier nodes asked for, so add_loop_wake can keep the earliest wake and the
  // shortest tick. All three values have to be written back below, or this node's request is lost.
  loop_wakes::Wakes wakes{rt.paint.wake, rt.paint.loops_running, pass.shortest_tick};
  loop_wakes::add_loop_wake(wakes, {rt.clock.now, pass.motion_clock, rt.clock.time_scale, rt.window.visible, rt.clock.reduced_motion}, n);
  rt.paint.wake = wakes.wake;
  rt.paint.loops_running = wakes.loops_running;
  pass.shortest_tick = wakes.shortest_tick;
}

// Fills skip_own_paint, has_children and cache_candidate, which open_group_layer reads, so it has
// to run first for the same node.
void test_cache_candidate(Runtime& rt, Pass& pass, NodeWork& w) {
  w.skip_own_paint = w.inh.skip_own_paint;
  // Set before the early return because wants_group_layer needs it for uncached nodes too. The
  // node has children when the next node of the walk names it as parent.
  w.has_children = w.next && rt.tree.nodes[*w.next].parent == w.index;
  w.cache_candidate = false;
  if (!pass.cached_layers || !reads::cache_layer(*w.node)) return;
  const float raster = pass.s * w.layer_scale;
  // An index past the end of the list counts as not moving.
  const bool moving = w.index < rt.paint.subtree_moving.size() && rt.paint.subtree_moving[w.index];
  const auto e = rt.paint.cache_map.find(w.node->id);
  const bool settling = cache_layer::settle(e == rt.paint.cache_map.end() ? nullptr : &e->second, moving, raster,
                                            rt.commits.count, pass.motion_clock, rt.paint.still_settling);
  cache_layer::CandidateTest t;
  t.layer_open = pass.open_cached.has_value();
  t.travelling = w.travelling;
  t.skip_own_paint = w.skip_own_paint;
  t.settling = settling;
  t.subtree_moving = moving;
  t.width = width_of(w.snapped);
  t.height = height_of(w.snapped);
  t.opacity = w.effective_opacity;
  t.rotation = w.presented.rotation;
  if (!cache_layer::is_candidate(t)) return;
  // Comes last because it can cull: a node that fails the tests above is not culled here, whatever
  // its bounds.
  w.cache_candidate = visual_bounds(rt, pass, w, raster);
}

// Decides where the node's opacity is applied. Without a layer it goes into record_factor; with
// one it goes into the layer's style and record_factor is 1; a skipped node opens no layer at all.
void open_group_layer(Runtime& rt, Pass& pass, NodeWork& w) {
  // The node's records are finished from where its group layer sits (or would sit) on.
  w.group_mark = rt.output.instances.size();
  w.first_surface = rt.paint.surface_draws.size();
  w.cached_layer = w.cache_candidate;
  w.group_layer = false;
  // Opacities count from the innermost open group layer, which has applied those above it:
  // `record_opacity` is what the parent hands down of that.
  if (!wants_group_layer(w)) {
    // Node opacity 0.5 under an inherited 0.8 puts 0.4 on the node's records.
    w.record_factor = std::clamp(w.node_opacity * w.inh.record_opacity, 0.0f, 1.0f);
  } else if (w.skip_own_paint) {
    w.record_factor = 1;
  } else {
    const Bounds& r = w.snapped;
    render::LayerStyle style;
    // The same product as in the branch without a layer. Were record_factor not 1 afterwards, an
    // opacity of 0.4 would apply twice and show as 0.16.
    style.opacity = w.node_opacity * w.inh.record_opacity;
    style.blur = w.blur_radius * pass.s;
    // The layer's record takes the outer clip, its fades and its rounded corners here; w.clip is
    // emptied further down, so this has to happen first.
    render::Instance begin = render::Instance::begin_layer({r[0], r[1], width_of(r), height_of(r)}, w.clip.clip, style);
    begin.params[0] = w.own_mark ? 1.0f : 0.0f;
    begin.fade = render::pack_fade(w.clip.fades, w.clip.fade_rect, w.clip.clip);
    if (w.clip.rounded) render::Instance::round_clip_corners(begin, w.clip.rounded->radii);
    // Read before open_scope runs; the cache inputs and pass.open_cached both name the layer by
    // this position.
    const size_t marker = rt.output.instances.size();
    open_scope(rt, pass, w.index, begin);
    w.group_layer = true;
    // Inside the layer the clip starts afresh; the node's own rounded clip still holds for its
    // content and children.
    w.clip = turn::ClipState{};
    w.inner_clip = turn::ClipState{};
    if (w.own_rounded) {
      w.inner_clip.rounded = w.own_clip;
      w.inner_clip.clip = w.own_clip->rect;
    }
    if (w.cached_layer) {
      cache_layer::OpenInputs in;
      in.node = w.index;
      in.id = w.node->id;
      in.marker = marker;
      in.rect = {r[0], r[1], width_of(r), height_of(r)};
      in.scale = pass.s * w.layer_scale;
      in.pixel_scale = pass.s;
      in.now = pass.motion_clock;
      in.commit = rt.commits.count;
      in.instant = rt.paint.instant_frame;
      in.subtree_live = w.index < rt.paint.subtree_live.size() && rt.paint.subtree_live[w.index];
      // A node past the end of the key list uses 0. The hover value goes in by its exact bits, so
      // 0.25 and 0.5 stay distinct where a conversion to an integer would make both 0.
      in.subtree_key = cache_layer::subtree_key(w.index < rt.paint.subtree_keys.size() ? rt.paint.subtree_keys[w.index] : 0,
                                                pass.frame_seed, std::bit_cast<uint32_t>(w.inh.hover));
      in.scale_motion = w.scale_motion;
      in.glyph_counter = pass.glyphs;
      rt.paint.open_cache = cache_layer::open(rt.paint.cache_map, rt.text->atlas().resident_layers, in, rt.paint.still_settling);
      pass.open_cached = marker;
      // Reused content needs no new paint from the node or, through `inh` below, from its
      // children.
      if (rt.paint.open_cache.state == cache_layer::State::Reuse) w.skip_own_paint = true;
    }
    w.record_factor = 1;
  }
  // Open layers grow over a native surface the node shows.
  if (!w.skip_own_paint && w.node->visual.cold->video) {
    const Bounds& r = w.snapped;
    const auto& c = w.clip.clip;
    // The part of the surface inside the current clip. If the node opened its own layer above,
    // w.clip has already been reset by now.
    const float cx0 = std::max(r[0], c[0]), cy0 = std::max(r[1], c[1]);
    const float cx1 = std::min(r[2], c[2]), cy1 = std::min(r[3], c[3]);
    for (const ScopeEntry& e : pass.scopes) {
      // Records hold position and size, so the union is taken on edges and turned back: a layer at
      // x 10, width 50, and a surface from 40 to 90 give x 10, width 80.
      auto& rec = rt.output.instances[e.begin].rect;
      const float x0 = std::min(rec[0], cx0), y0 = std::min(rec[1], cy0);
      const float x1 = std::max(rec[0] + rec[2], cx1), y1 = std::max(rec[1] + rec[3], cy1);
      rec = {x0, y0, x1 - x0, y1 - y0};
    }
  }
  // Taken after the layer is opened, while group_mark was taken before it, so the two differ by
  // whatever opening the layer added.
  w.first_box = rt.output.instances.size();
  // What the subtree inherits of the node's layer.
  w.inh.skip_own_paint = w.skip_own_paint;
  if (w.cached_layer && w.group_layer) w.inh.in_cached = true;
}

// Ends the cached layer that open_group_layer started. A running recording is finished first, then
// the content is closed with its hash inputs, and last the open state is cleared.
void close_cached_layer(Runtime& rt, Pass& pass, const ScopeEntry& entry) {
  if (pass.recording) finish_recording(rt, pass);
  cache_layer::CloseTarget t{rt.output.instances, rt.paint.surface_draws, rt.paint.instance_springs, rt.paint.cache_map,
                             rt.text->atlas().resident_layers, rt.commits.count};
  cache_layer::HashInputs in;
  // Packs two settings into one number: srgb blending adds 1 and a nonzero text rendering mode
  // adds 2, so both together give 3.
  in.blend_flags = uint32_t(rt.commits.srgb_blend) + 2 * uint32_t(rt.window.text_rendering != 0);
  in.content_key = rt.tree.nodes[rt.paint.open_cache.node].visual.cold->layer_key;
  auto& atlas = rt.text->atlas();
  // Captures the atlas by reference, so the stamp is read at the time of the call; a page past the
  // count answers 0.
  in.page_stamp = [&atlas](uint32_t page) { return page < atlas.page_count() ? atlas.page(page).stamp : 0; };
  cache_layer::close_cached_layer(t, rt.paint.open_cache, in, entry.surfaces, pass.glyphs);
  // Cleared only after the close, which still works on open_cache.
  rt.paint.open_cache.state = cache_layer::State::None;
}

}  // namespace vorn::runtime::paint
