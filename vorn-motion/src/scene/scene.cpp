// The scene object: lookup, clock and switches, the frame turn, sibling order and removal.
#include "vorn-motion/src/scene/scene.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/src/fatal.h"

namespace vorn_motion::scene {

Scene::Scene() = default;
Scene::~Scene() = default;

// Exact comparison: the smallest inset or feather, and also a NaN, makes the mask count as
// present.
bool Mask::is_none(const Mask& mask) {
  for (size_t i = 0; i < 4; ++i) {
    if (mask.insets[i] != 0.0f || mask.feathers[i] != 0.0f) return false;
  }
  return true;
}

// The table is indexed by property id and needs one entry per own property, because a missing one
// would silently read as 0. Ids from `kOwnProps` up share 64.
uint32_t motion_kind_bits(PropId prop) {
  static constexpr uint32_t kBits[kOwnProps] = {4, 3, 1, 18, 1, 16, 8, 64, 32, 1, 20, 3};
  return prop.value < kOwnProps ? kBits[prop.value] : 64u;
}

// Rounds to steps of 1/64 device pixel. At scale 1, 10.01 * 64 = 640.64 rounds to 641, which gives
// 10.015625. The scale must not be zero; `set_pixel_scale` keeps it at 1 or more.
float snap(float v, float pixel_scale) {
  const float s = pixel_scale * 64.0f;
  return std::round(v * s) / s;
}

// Snaps both edges and derives the size from them, so two rectangles that share an edge still
// share it afterwards. The size may therefore differ from the size snapped alone: in grid steps, x
// = 0.4 and width = 0.4 give edges 0 and 1, hence width 1, not 0.
value::Rect snap_rect(const value::Rect& r, float pixel_scale) {
  const float x0 = snap(r.x, pixel_scale), y0 = snap(r.y, pixel_scale);
  const float x1 = snap(r.x + r.width, pixel_scale), y1 = snap(r.y + r.height, pixel_scale);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Checks only the range, not whether the node is live, so a freed slot still answers.
Node& Scene::node_at(uint32_t slot) {
  if (slot >= nodes.size()) vorn::fatal("index out of bounds: no slot " + std::to_string(slot) + " in the scene");
  return nodes[slot];
}

const Node& Scene::node_at(uint32_t slot) const {
  if (slot >= nodes.size()) vorn::fatal("index out of bounds: no slot " + std::to_string(slot) + " in the scene");
  return nodes[slot];
}

bool Scene::own_running(const Node& node, PropId prop) const {
  const auto track = own_track(node, prop);
  return track && store.running_slot[*track] != store::NONE;
}

// The handle is cached even when the value did not change, since callers read `props` right after
// a write to find the track. `dirty` is only ever raised here, never cleared.
void Scene::note_change(uint32_t slot, PropId prop, const store::Changed& result) {
  Node& node = node_at(slot);
  if (prop.value < kOwnProps) node.props[prop.value] = result.track;
  if (result.changed) node.dirty = true;
}

std::optional<uint32_t> Scene::slot(NodeId id) const {
  const auto it = index.find(id);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::optional<std::pair<Phase, uint32_t>> Scene::phase(NodeId id) const {
  const auto s = slot(id);
  if (!s) return std::nullopt;
  return std::pair{nodes[*s].phase, nodes[*s].exit_serial};
}

std::optional<value::Rect> Scene::rest(NodeId id) const {
  const auto s = slot(id);
  if (!s || !rests[*s].moving) return std::nullopt;
  return snap_rect(rests[*s].target, store.pixel_scale);
}

std::optional<value::Rect> Scene::world(NodeId id) const {
  const auto s = slot(id);
  if (!s) return std::nullopt;
  return snap_rect(nodes[*s].world, store.pixel_scale);
}

std::optional<Presented> Scene::presented(NodeId id) const {
  const auto s = slot(id);
  if (!s) return std::nullopt;
  return nodes[*s].presented;
}

std::optional<std::span<const float>> Scene::values(uint32_t slot, PropId prop) const {
  if (prop.value >= kOwnProps)
    vorn::fatal("index out of bounds: the scene caches no property " + std::to_string(prop.value));
  const auto& handle = node_at(slot).props[prop.value];
  if (!handle) return std::nullopt;
  return store.values_of(handle->index, handle->generation);
}

std::optional<TrackSample> Scene::sample(TrackId track) const {
  TrackSample out;
  if (!store.sample_exact(track.index, track.generation, out.values, out.velocities)) return std::nullopt;
  return out;
}

float Scene::set_pixel_scale(float s) {
  // NaN needs its own test because `std::max(NaN, 1)` would return the NaN.
  const float scale = std::isnan(s) ? 1.0f : std::max(s, 1.0f);
  if (scale != store.pixel_scale) {
    store.pixel_scale = scale;
    for (Node& node : nodes) node.dirty = node.dirty || node.live;
  }
  return scale;
}

void Scene::set_reduced_motion(bool on) {
  store.reduced_motion = on;
  for (Node& node : nodes) node.dirty = node.dirty || node.live;
}

void Scene::trace_name(NodeId id, std::optional<std::string_view> name) {
  if (!trace) return;
  const auto s = slot(id);
  if (!s) return;
  if (trace->name(id, name)) nodes[*s].dirty = true;
}

void Scene::trace_namespace(NodeId id, std::optional<std::pair<std::string_view, std::string_view>> ns) {
  if (!trace) return;
  const auto s = slot(id);
  if (!s) return;
  if (trace->set_namespace(id, ns)) nodes[*s].dirty = true;
}

// `order` serves as its own queue: the roots go in first, then each entry appends its children
// while the loop is still reading. Roots A and B with C under A give A, B, C. The loop goes by
// index because `push_back` may move the storage.
void Scene::rebuild_order() {
  order.clear();
  for (uint32_t at = first_root; at != NONE; at = nodes[at].next_sibling) order.push_back(at);
  for (size_t i = 0; i < order.size(); ++i) {
    for (uint32_t at = nodes[order[i]].first_child; at != NONE; at = nodes[at].next_sibling) order.push_back(at);
  }
  order_dirty = false;
}

SceneFrame Scene::frame() {
  store.tick();
  // Drops the ids the previous frame handed out and keeps those removed since. With `reported` 2
  // and three ids in the list, the third stays and is reported by this frame.
  removed.erase(removed.begin(), removed.begin() + static_cast<std::ptrdiff_t>(std::min(reported, removed.size())));

  // Presence animations that came to rest end enters and exits.
  finishing.clear();
  for (const store::MotionEvent& event : store.events) {
    const auto* settled = std::get_if<store::Settled>(&event);
    if (settled == nullptr || settled->prop != kPresence) continue;
    const auto s = slot(settled->node);
    if (!s) continue;
    Node& node = nodes[*s];
    if (node.phase == Phase::Entering) {
      node.phase = Phase::Present;
      node.dirty = true;
    } else if (node.phase == Phase::Exiting && node.exit_serial == node.presence_serial) {
      finishing.push_back(*s);
    }
  }

  // An exit that can no longer be seen ends early.
  for (const TrackId& id : store.touched_last) {
    if (!store.valid(id)) continue;
    const store::Meta& meta = store.meta[id.index];
    if (meta.prop != kPresence) continue;
    const auto s = slot(meta.node);
    if (!s) continue;
    const Node& node = nodes[*s];
    if (node.phase != Phase::Exiting || node.exit_serial != node.presence_serial) continue;
    // The settled events above may already have listed this slot.
    if (std::find(finishing.begin(), finishing.end(), *s) != finishing.end()) continue;
    const float p = store.value[store.base[id.index]];
    const float drawn = node.hidden.opacity + (node.shown.opacity - node.hidden.opacity) * p;
    // For example, with hidden opacity 0 and shown opacity 1, progress 0.003 draws 0.003, which is
    // below 1/255 (about 0.0039), so the exit ends now.
    if (drawn < 1.0f / 255.0f) finishing.push_back(*s);
  }

  // Every track that moved or was set re-presents its node.
  for (const TrackId& id : store.touched_last) {
    if (!store.valid(id)) continue;
    const store::Meta& meta = store.meta[id.index];
    const auto s = slot(meta.node);
    if (!s) continue;
    Node& node = nodes[*s];
    node.dirty = true;
    // Refreshes the cached handle, so a track that was set in the store directly is found from the
    // node too.
    if (meta.prop.value < kOwnProps) node.props[meta.prop.value] = id;
  }

  // Flights whose node and ancestors stopped moving land on their laid rectangle.
  for (size_t i = 0; i < paths.size();) {
    const uint32_t s = paths[i];
    Node& node = nodes[s];
    if (own_running(node, kTravel) || ancestor_moving(s)) {
      // The flight goes on, so its stored ancestor origin is refreshed in case an ancestor was
      // laid out anew.
      node.path->ancestors = ancestors_origin(s);
      ++i;
      continue;
    }
    // Copied before `end_path` resets the path. The index does not advance on this branch, because
    // erasing the slot moves the next one into its place.
    const value::Rect laid = node.path ? node.path->laid : node.rest;
    end_path(s);  // takes the slot out of `paths`
    track_set(s, laid);
    nodes[s].dirty = true;
  }

  if (order_dirty) rebuild_order();
  // Records presented between frames open the new list, and clearing `pending` keeps them from
  // being reported twice.
  frame_list.assign(pending.begin(), pending.end());
  pending.clear();
  present_dirty();

  // Runs after presenting and before `reported` is taken, so the ids removed here belong to this
  // frame's result. The live check matters because removing a parent also removes its subtree,
  // which may hold a later entry of `finishing`.
  for (const uint32_t s : finishing) {
    if (nodes[s].live) remove_now(s);
  }
  reported = removed.size();

  const bool animating = store.running();
  if (trace) {
    trace->frame(frame_list, removed, store.events, store.time, intents);
    intents.clear();
  }
  return {frame_list, removed, store.events, animating};
}

void Scene::present() {
  if (order_dirty) rebuild_order();
  const size_t start = frame_list.size();
  present_dirty();
  // Copies only the records added by this call; earlier entries of `frame_list` were already
  // handed to the trace or to `pending`.
  if (trace) pending.insert(pending.end(), frame_list.begin() + static_cast<std::ptrdiff_t>(start), frame_list.end());
}

void Scene::remove_now(uint32_t root) {
  // Called for its range check alone, since the walk below indexes `nodes` directly.
  node_at(root);
  // Depth first without recursion: children before their parent, siblings in link order.
  uint32_t at = root;
  // Each turn goes down to a leaf, unlinks it and steps back to its parent. For a root R with
  // children A and B, and C under A, the order is C, A, B, R. Unlinking moves the parent's
  // `first_child` on to the next sibling, which is what makes the walk advance and end.
  while (true) {
    while (nodes[at].first_child != NONE) at = nodes[at].first_child;
    Node& node = nodes[at];
    const uint32_t parent = node.parent;

    if (node.prev_sibling != NONE) nodes[node.prev_sibling].next_sibling = node.next_sibling;
    else if (parent != NONE) nodes[parent].first_child = node.next_sibling;
    else first_root = node.next_sibling;
    if (node.next_sibling != NONE) nodes[node.next_sibling].prev_sibling = node.prev_sibling;
    else if (parent != NONE) nodes[parent].last_child = node.prev_sibling;
    else last_root = node.prev_sibling;

    if (const auto it = std::find(paths.begin(), paths.end(), at); it != paths.end()) paths.erase(it);
    store::remove_node(store, node.id);
    index.erase(node.id);
    // Counted once per removed node, whatever its phase, so callers holding an answer for the old
    // count must look again.
    ++presence_lost;
    node.live = false;
    node.dirty = false;
    node.first_child = node.last_child = node.next_sibling = node.prev_sibling = NONE;
    node.presented.reset();
    node.path.reset();
    free.push_back(at);
    removed.push_back(node.id);
    order_dirty = true;

    if (at == root) break;
    at = parent;  // its next child, if any, is now its first
  }
}

void Scene::unmount(NodeId id) {
  if (const auto s = slot(id)) remove_now(*s);
}

}  // namespace vorn_motion::scene
