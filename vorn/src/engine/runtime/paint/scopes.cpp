// Layer scopes: each open scope is closed exactly when the walk leaves the subtree of the node
// that opened it, innermost first, so begin and end records nest in the instance list. A raised
// node, painted after everything else, reopens its ancestors' turned layers and rounded clips.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/paint/node_reads.h"
#include "vorn/src/engine/runtime/paint/steps.h"

namespace vorn::runtime::paint {

void open_scope(Runtime& rt, Pass& pass, size_t owner, const render::Instance& begin) {
  // The list sizes are read before the push, so entry.begin is the index of the begin record
  // itself.
  pass.scopes.push_back({owner, rt.output.instances.size(), rt.paint.surface_draws.size()});
  rt.output.instances.push_back(begin);
}

void close_top(Runtime& rt, Pass& pass) {
  // Copied out because the pop destroys the stack's entry while its positions are still needed to
  // close the layer.
  const ScopeEntry entry = pass.scopes.back();
  pass.scopes.pop_back();
  if (entry.owner >= rt.tree.nodes.size()) fatal("layer scope owned by a node outside the node list");
  // A cached layer is recognised by the index of its begin record and has its own closing step,
  // which replaces end_layer. Clearing open_cached stops a later scope from being taken for it.
  if (pass.open_cached && *pass.open_cached == entry.begin) {
    close_cached_layer(rt, pass, entry);
    pass.open_cached.reset();
    return;
  }
  render::end_layer(rt.output.instances, rt.paint.surface_draws, rt.paint.instance_springs, entry.begin, entry.surfaces);
}

void close_all(Runtime& rt, Pass& pass) {
  while (!pass.scopes.empty()) close_top(rt, pass);
}

namespace {

// The search starts at the parent, so a node does not count as its own ancestor.
bool is_ancestor(const std::vector<types::Node>& nodes, size_t owner, size_t node) {
  for (auto p = nodes[node].parent; p; p = nodes[*p].parent)
    if (*p == owner) return true;
  return false;
}

bool is_travelling(const Runtime& rt, vorn_motion::props::NodeId id) {
  return !rt.flights.travel_rects.empty() &&
         std::any_of(rt.flights.travel_rects.begin(), rt.flights.travel_rects.end(), [&](const auto& t) { return t.first == id; });
}

bool is_raised(const Runtime& rt, size_t i) { return i < rt.paint.layered.size() && rt.paint.layered[i]; }

// The ancestor's clip corner radii, device pixels, before they are fitted to the rectangle.
std::array<float, 4> clip_radii(const Runtime& rt, size_t a) {
  const types::Node& node = rt.tree.nodes[a];
  const auto& cold = *node.visual.cold;
  // An explicit set of clip radii wins. Next, a node whose own radii are all zero uses the single
  // clip radius on each corner. Otherwise the presented radii are used, so the clip follows an
  // animation, with the node's own as fallback.
  if (cold.clip_radii) return *cold.clip_radii;
  const auto& own = node.visual.radii;
  if (own == std::array<float, 4>{}) return {*cold.clip_radius, *cold.clip_radius, *cold.clip_radius, *cold.clip_radius};
  if (auto p = rt.motion.scene.presented(node.id)) return p->radii;
  return own;
}

}  // namespace

void close_left_scopes(Runtime& rt, Pass& pass, NodeWork& w) {
  const bool travelling = is_travelling(rt, w.node->id);
  // Stored on the node's work because note_walked reads it later to reject a recording.
  w.travelling = travelling;
  // A travelling or raised node is painted outside its ancestors' layers, so even scopes that
  // enclose it in the tree are closed. For other nodes the loop below stops at the first scope
  // owned by an ancestor.
  if (travelling || is_raised(rt, w.index)) close_all(rt, pass);
  while (!pass.scopes.empty() && !is_ancestor(rt.tree.nodes, pass.scopes.back().owner, w.index)) close_top(rt, pass);
}

void reopen_for_raised(Runtime& rt, Pass& pass, size_t node) {
  std::vector<size_t>& chain = rt.paint.chain;
  chain.clear();
  // Parents are collected from the nearest outwards and then visited in reverse, so the outermost
  // scope opens first and the records nest as in the tree.
  for (auto p = rt.tree.nodes[node].parent; p; p = rt.tree.nodes[*p].parent) chain.push_back(*p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const size_t a = *it;
    const types::Inh& handed = rt.paint.inherited[a];
    const auto up = rt.tree.nodes[a].parent;
    const uint32_t above = up ? rt.paint.inherited[*up].turn : 0;
    // A descendant inherits its ancestor's turn number, so a layer is opened only where the number
    // differs from the parent's. With turns 0, 1, 1 down the chain, only the second node opens
    // one.
    if (handed.turn != 0 && handed.turn != above && handed.turn <= rt.paint.turns.size()) {
      const turn::Turn& t = rt.paint.turns[handed.turn - 1];
      render::Instance begin = render::Instance::begin_layer(t.rect, t.clip, render::LayerStyle{});
      begin.border = {0, t.angle, t.pivot[0], t.pivot[1]};
      open_scope(rt, pass, a, begin);
    }
    if (!reads::clips_content(rt.tree.nodes[a])) continue;
    const bool in_turn = handed.turn != 0 && a < rt.paint.turned_rects.size();
    std::array<float, 4> box;
    if (in_turn) {
      // Turned rectangles are stored as edges and drawn boxes as origin and size, so the former
      // are converted to the latter form.
      const auto& r = rt.paint.turned_rects[a].rect;
      box = {r[0], r[1], r[2] - r[0], r[3] - r[1]};
    } else {
      box = a < rt.drawn.boxes.size() ? rt.drawn.boxes[a] : std::array<float, 4>{};
    }
    for (float& v : box) v *= pass.s;
    const render::Vec4 edges{box[0], box[1], box[0] + box[2], box[1] + box[3]};
    render::Instance begin = render::Instance::begin_layer(box, edges, render::LayerStyle{});
    const float limit = std::min(box[2], box[3]) / 2;
    const bool continuous = reads::continuous_corners(rt.tree.nodes[a]);
    render::Vec4 radii = clip_radii(rt, a);
    for (float& r : radii) {
      // Radii are limited to half the shorter side. For a 100 by 40 pixel box, a radius of 12 at
      // scale 1 and pixel scale 2 becomes 24 and is cut to 20; continuous corners are then marked
      // by the sign, as -20.
      r = std::min(std::max(r, 0.0f) * handed.scale * pass.s, limit);
      if (continuous) r = -r;
    }
    render::Instance::round_clip_corners(begin, radii);
    open_scope(rt, pass, a, begin);
  }
}

}  // namespace vorn::runtime::paint
