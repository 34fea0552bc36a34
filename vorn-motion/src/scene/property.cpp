// Scene property operations that need no value type: base values, tracks, resting and landing.
#include <algorithm>
#include <array>

#include "vorn-motion/src/scene/scene.h"

namespace vorn_motion::scene {

// Gives the lanes a property has while it has no track, which ensure_prop uses to seed a new one.
std::optional<std::array<float, store::MAX_LANES>> Scene::base_lanes(uint32_t slot, PropId prop) const {
  const Node& node = node_at(slot);
  std::array<float, store::MAX_LANES> lanes{};
  switch (prop.value) {
    case 0: lanes[0] = node.opacity; break;
    case 1: value::Animatable<value::Rect>::write_lanes(node.rest, lanes); break;
    case 2: case 4: case 5: case 8: break;  // zeros
    case 3: case 10: lanes[0] = 1; break;
    case 6: value::Animatable<value::Corners>::write_lanes(node.radius, lanes); break;
    case 7: value::Animatable<value::Color>::write_lanes(node.fill, lanes); break;
    default: return std::nullopt;  // "scroll", "travel" and the runtime's properties have none
  }
  return lanes;
}

bool Scene::has_track(uint32_t slot, PropId prop) const {
  const Node& node = node_at(slot);
  // The scene's own properties are judged by the cached handle alone. A track that exists only in
  // the store gives false here, and ensure_prop then adopts it.
  if (prop.value < kOwnProps) return node.props[prop.value].has_value();
  return store.find(node.id, prop).has_value();
}

void Scene::ensure_prop(uint32_t slot, PropId prop, uint8_t kind) {
  if (has_track(slot, prop)) return;
  const auto lanes = base_lanes(slot, prop);
  if (!lanes) return;
  const NodeId id = nodes[slot].id;
  if (const auto track = store.find(id, prop)) {  // a track the node had not cached yet
    nodes[slot].props[prop.value] = store.id_of(*track);
    return;
  }
  // Only the lanes the property uses are passed on, 2 for an offset and 4 for a frame. The index
  // is in range because base_lanes has already turned away ids beyond the table.
  const std::span<const float> base(lanes->data(), kOwnWidth[prop.value]);
  note_change(slot, prop, store::set_lanes_changed(store, id, prop, kind, base));
}

void Scene::track_set(uint32_t slot, const value::Rect& rect) {
  note_change(slot, kFrame, store::set_changed(store, node_at(slot).id, kFrame, 0, rect));
}

void Scene::intent(NodeId id, uint32_t bits, float seconds) {
  if (trace) intents.push_back({id, bits, seconds});
}

bool Scene::is_resting_at(NodeId id, const value::Rect& rect) const {
  const auto s = slot(id);
  if (!s) return false;
  const Node& node = nodes[*s];
  if (node.phase != Phase::Present || node.path) return false;
  // Edge by edge: a node that once animated would otherwise never count as resting.
  if (!value::edges_match(*frame_edges(id), rect)) return false;
  // An empty running list answers for the whole scene without checking this node's tracks.
  return store.running_list.empty() || !store::is_node_animating(store, id);
}

// Edges are relative to the parent: the current frame lanes if there is a track, else the rest
// rectangle.
std::optional<std::array<float, 4>> Scene::frame_edges(NodeId id) const {
  const auto s = slot(id);
  if (!s) return std::nullopt;
  std::array<float, 4> edges{};
  if (const auto lanes = values(*s, kFrame)) {
    std::copy(lanes->begin(), lanes->begin() + 4, edges.begin());
  } else {
    value::Animatable<value::Rect>::write_lanes(nodes[*s].rest, edges);
  }
  return edges;
}

void Scene::land_frame(NodeId id, const value::Rect& rect) {
  const auto s = slot(id);
  if (!s) return;
  Node& node = nodes[*s];
  const value::Rect old = node.rest;
  const bool same = rect.x == old.x && rect.y == old.y && rect.width == old.width && rect.height == old.height;
  // An unchanged rectangle still has to land while a flight or a frame animation is running, as
  // the node isn't drawn there yet.
  if (same && !node.path && !store::is_animating(store, id, kFrame)) return;
  // Trailing riders are adjusted while the old rest rectangle is still in place, using the change
  // in width.
  if (rect.width != old.width) rebase_trailing(*s, rect.width - old.width);
  end_path(*s);
  nodes[*s].rest = rect;
  // The track is written as well as `rest`, because present_node prefers frame lanes over the rest
  // rectangle.
  track_set(*s, rect);
  nodes[*s].dirty = true;
}

}  // namespace vorn_motion::scene
