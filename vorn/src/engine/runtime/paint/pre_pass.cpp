// Before the walk: which hover groups have a partly transparent child this frame (so the group is
// painted as one layer), and the inputs that tell a cached layer whether it can be reused: what
// in each cached subtree moves or must be painted every frame, a key of its interaction state,
// and one seed of the window-wide state every cached layer depends on.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/src/fx_hash.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/props.h"
#include "vorn/src/engine/runtime/paint/steps.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::paint {

namespace {

// Widens the float's exact bit pattern for hashing, so any change of representation changes the
// hash, with no rounding or tolerance.
uint64_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// The presence word goes in first, so an absent string and a present but empty one hash
// differently.
void write_opt(FxState& h, const std::optional<std::string>& s) {
  h.add(s ? 1 : 0);
  if (s) h.write_str(*s);
}

// Works out each group child's own opacity ahead of the walk, from the same factors
// `settle_opacity` applies, and marks the parent. `settle_opacity` then isolates both a marked
// node and the children of a marked node. Opacity inherited from further up is not counted here.
void mark_translucent_groups(Runtime& rt, const Pass& pass) {
  const size_t n = pass.n;
  rt.paint.translucent_marks.assign(n, 0);
  const size_t ordered = rt.paint.order.size();
  for (size_t k = 0; k < n; ++k) {
    // An empty or shorter order falls back to the document index.
    const size_t i = k < ordered ? rt.paint.order[k] : k;
    const types::Node& node = rt.tree.nodes[i];
    const float parent_hover = node.parent ? rt.paint.inherited[*node.parent].hover : 0.0f;
    // Stored before any child is visited, because children read it as `parent_hover`; this needs
    // parents to come before their children in the order.
    rt.paint.inherited[i].hover = own_hover(rt, node, parent_hover);
    if (!node.parent || !reads::hover_group(rt.tree.nodes[*node.parent])) continue;
    const auto presented = rt.motion.scene.presented(node.id);
    if (!presented) continue;
    float a = presented->opacity;
    const auto pair = reads::group_hover_pair(node);
    if (pair || reads::group_rest_animated(node)) {
      auto [rest, hover] = pair.value_or(std::array<float, 2>{1, 1});
      if (auto r = paint_content::animated<float>(rt.motion.scene, node.id, PaintProp::GroupRest)) rest = *r;
      // With a pair of 0.4 and 1, a parent hover of 0.5 gives 0.4 + 0.6 * 0.5 = 0.7, so an
      // otherwise opaque child marks its group.
      a *= rest + (hover - rest) * parent_hover;
    }
    if (reads::value_loop(node))
      if (const auto t = rt.motion.loop_tracks.find(node.id); t != rt.motion.loop_tracks.end())
        a *= t->second.sample_at(rt.clock.reduced_motion, rt.motion.scene.store.node_time(node.id), rt.clock.now);
    // One partly transparent child is enough, hence the OR. Children that are fully opaque or
    // practically invisible leave the mark alone.
    rt.paint.translucent_marks[*node.parent] |= uint8_t(0.001f < a && a < 1);
  }
}

uint64_t frame_seed(const Runtime& rt, const Pass& pass) {
  FxState h;
  write_opt(h, rt.pointer.hovered);
  // The count precedes the entries, so a list's length is part of the hash as well as its
  // contents.
  h.add(rt.pointer.within.size());
  for (const auto& p : rt.pointer.within) h.write_str(p);
  write_opt(h, rt.focus.path);
  h.add(uint64_t(rt.paint.focus_visible) | uint64_t(rt.paint.hover_focus) << 8);
  // What the view set through its context for painting, and how glyphs are weighted.
  for (const auto& c : {rt.measure.paint_defaults.foreground, rt.measure.paint_defaults.second}) {
    h.add(c ? 1 : 0);
    if (c) h.write(&*c, sizeof(*c));
  }
  h.add(rt.commits.srgb_blend);
  h.add(rt.window.text_rendering);
  h.add(bits(pass.s));
  h.add(pass.selection.size());
  for (const auto& [node, start, end] : pass.selection) {
    h.add(node);
    h.add(start);
    h.add(end);
  }
  // These maps have no dependable iteration order, so each entry is hashed alone and the hashes
  // are summed with wraparound; equal contents then give an equal seed.
  uint64_t unordered = 0;
  for (const auto& [id, st] : rt.scrolling.states) {
    FxState e;
    e.add(id.value);
    e.add(std::bit_cast<uint64_t>(st.offset_y));
    e.add(std::bit_cast<uint64_t>(st.offset_x));
    e.add(uint64_t(st.stuck));
    e.add(bits(st.velocity_y));
    unordered += e.finish();
  }
  for (const auto& [path, offset] : rt.measure.single_line_scrolls) {
    FxState e;
    e.write_str(path);
    e.add(bits(offset));
    unordered += e.finish();
  }
  const uint64_t mixed = (std::rotl(h.finish(), 5) ^ unordered) * 0x9e3779b97f4a7c15ull;
  return std::rotl(mixed, 5);
}

// Whether node `i` moves or changes by itself this frame.
bool moving(const Runtime& rt, size_t i) {
  const types::Node& node = rt.tree.nodes[i];
  const auto id = node.id;
  if (vorn_motion::store::is_node_animating(rt.motion.scene.store, id)) return true;
  if ((rt.paint.sticky_present && scroll::sticky_of(rt, i)) || anchor::anchor_of(node)) return true;
  // Under reduced motion an active loop does not count as movement.
  if (!rt.clock.reduced_motion)
    if (const auto t = rt.motion.loop_tracks.find(id); t != rt.motion.loop_tracks.end() && t->second.active(rt.motion.scene.store.node_time(id)))
      return true;
  if (const auto g = rt.motion.grow_tracks.find(id); g != rt.motion.grow_tracks.end()) {
    const growth::GrowTrack& t = g->second;
    // Growth counts as settled only when both tests fail: within 1/128 of the target and no faster
    // than 0.5. A gap of 0.005 at velocity 0.2 is settled; the same gap at velocity 2 still moves.
    if (std::fabs(t.current - t.target) > 0.0078125f || std::fabs(t.velocity) > 0.5f) return true;
  }
  if (const auto sc = rt.scrolling.states.find(id); sc != rt.scrolling.states.end() && sc->second.velocity_y > 0) return true;
  if (rt.subtree_exiting(i)) return true;
  const std::optional<std::string_view> key = node.key ? std::optional<std::string_view>(*node.key) : std::nullopt;
  for (const auto& f : rt.flights.text)
    if (f.departs(node.path, key) || f.lands(node.path, key)) return true;
  const auto& cold = *node.visual.cold;
  // A node with an effect, image or video counts as moving on every frame, whether or not its
  // content changed.
  if (cold.effect || cold.image || cold.video) return true;
  return false;
}

// Two sweeps over document order, both relying on a parent's index being lower than its
// children's: forward to hand the cached flag down, then backward to gather each subtree's results
// upward.
void cache_inputs(Runtime& rt, Pass& pass) {
  const size_t n = pass.n;
  // The lists are zeroed each time because the backward sweep accumulates into them with OR and
  // addition.
  rt.paint.in_cached.assign(n, 0);
  rt.paint.subtree_moving.assign(n, 0);
  rt.paint.subtree_live.assign(n, 0);
  rt.paint.subtree_keys.assign(n, 0);
  pass.frame_seed = frame_seed(rt, pass);
  for (size_t i = 0; i < n; ++i) {
    const auto p = rt.tree.nodes[i].parent;
    rt.paint.in_cached[i] = reads::cache_layer(rt.tree.nodes[i]) ? 1 : p ? rt.paint.in_cached[*p] : 0;
  }
  for (size_t i = n; i-- > 0;) {
    if (!rt.paint.in_cached[i]) continue;
    const types::Node& node = rt.tree.nodes[i];
    const bool any_live = reads::has_live_binding(node, std::nullopt);
    bool live = false;
    // Offset and scale bindings on the cached node itself do not make its own layer live, while
    // any other binding does. Below it, every binding counts.
    if (reads::cache_layer(node)) {
      for (const auto& b : node.cold->live)
        live = live || (b.attribute != live::Attribute::Offset && b.attribute != live::Attribute::Scale);
    } else {
      live = any_live;
    }
    // OR rather than assignment, since the children have already added their results to this
    // entry.
    rt.paint.subtree_moving[i] |= uint8_t(moving(rt, i));
    rt.paint.subtree_live[i] |= uint8_t(live);
    const bool linked = node.text && !node.text->rare->links.empty();
    const bool interactive = node.visual.hover_color.a > 0 || reads::hover_tracking(node) ||
                             node.visual.press_color.a > 0 || (node.handlers->press_scale.has_value()) || linked;
    if (interactive) {
      FxState h;
      // The id keeps equal states on different nodes apart: hover moving from one node to its
      // sibling changes the sum even though the amounts merely swap.
      h.add(node.id.value);
      for (const auto prop : {PaintProp::Hover, PaintProp::Press, PaintProp::PressScale})
        h.add(bits(paint_content::animated<float>(rt.motion.scene, node.id, prop).value_or(0.0f)));
      // A cached layer holding a link redraws when the link's look changes.
      if (linked) {
        const links::LinkStates states = rt.link_states(i);
        for (const std::optional<uint32_t>& word : {states.hovered, states.pressed, states.focused}) {
          h.add(word.has_value());
          h.add(word.value_or(0));
        }
      }
      rt.paint.subtree_keys[i] += h.finish();
    }
    if (const auto up = node.parent) {
      // A raised node makes its parent's subtree count as moving, even when the node itself is
      // still. The size check covers a `layered` list shorter than the tree.
      const bool raised = i < rt.paint.layered.size() && rt.paint.layered[i];
      rt.paint.subtree_keys[*up] += rt.paint.subtree_keys[i];
      rt.paint.subtree_moving[*up] |= uint8_t(rt.paint.subtree_moving[i] || raised);
      // Passes up `any_live` as well, so an offset or scale binding that a cached node ignores for
      // itself still makes an enclosing cached layer live.
      rt.paint.subtree_live[*up] |= uint8_t(rt.paint.subtree_live[i] || any_live);
    }
  }
}

}  // namespace

// Must run before the walk, which reads these lists. Without the matching flag they are emptied,
// so no values from an earlier frame linger; `settle_opacity` treats an index past the end of the
// marks as unmarked.
void pre_pass(Runtime& rt, Pass& pass) {
  if (pass.hover_groups && pass.n > 0) mark_translucent_groups(rt, pass);
  else rt.paint.translucent_marks.clear();
  if (pass.cached_layers) {
    cache_inputs(rt, pass);
  } else {
    rt.paint.in_cached.clear();
    rt.paint.subtree_moving.clear();
    rt.paint.subtree_live.clear();
    rt.paint.subtree_keys.clear();
  }
}

}  // namespace vorn::runtime::paint
