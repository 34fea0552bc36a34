// Layout travel: animating a node's frame to a new laid-out rectangle, flights in world
// coordinates, matched geometry between two nodes, and children riding a parent's trailing edge.
#include <algorithm>
#include <cmath>

#include "vorn-motion/src/scene/scene.h"

namespace vorn_motion::scene {
namespace {

using value::Rect;

// Lane order of the "frame" property: left, top, right, bottom. A rectangle at (10, 20) sized 30
// by 40 gives {10, 20, 40, 60}.
std::array<float, 4> edges_of(const Rect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

bool is_instant_curve(const curve::Anim& a) { return std::holds_alternative<curve::Instant>(a.curve); }

// Progress velocity of a flight whose two edges start at `v0` and `v1` with distances d0 and d1 to go:
// the least-squares fit of one progress rate to both edges.
float progress_velocity(float d0, float d1, float v0, float v1) {
  // With distances 100 and 50 and speeds 200 and 100, this gives (20000 + 5000) / 12500 = 2 units
  // of progress per second. When both edges are already there the divisor is near zero, and the
  // result is 0 instead of a huge or undefined rate.
  const float q = d0 * d0 + d1 * d1;
  return q < 0.000001f ? 0.0f : (d0 * v0 + d1 * v1) / q;
}

}  // namespace

// Setting `edges` or `travel` makes the whole animation count as not instant, even if the curves
// inside are instant.
bool LayoutAnim::is_instant() const {
  return is_instant_curve(x) && is_instant_curve(y) && !edges && !travel &&
         (!sizes || (is_instant_curve(sizes->width) && is_instant_curve(sizes->height)));
}

// Shortens only the spring on x, for example from 0.5 to 0.39, and leaves y alone. Curves on x
// that are not springs pass through unchanged.
LayoutAnim LayoutAnim::width_leads() const {
  LayoutAnim out = *this;
  if (const auto* s = std::get_if<spring::Spring>(&x.curve)) out.x.curve = s->with_duration(s->duration * 0.78f);
  return out;
}

// Adds up the rest positions of the ancestors, not their drawn ones, and leaves out the node
// itself. Parents resting at x = 10 and x = 5 give 15; a root gives zero.
value::Vec2 Scene::ancestors_origin(uint32_t slot) const {
  value::Vec2 sum;
  for (uint32_t at = node_at(slot).parent; at != NONE; at = nodes[at].parent) {
    sum.x += nodes[at].rest.x;
    sum.y += nodes[at].rest.y;
  }
  return sum;
}

// Looks at the whole chain up to the root, because motion of a distant ancestor carries the node
// as well. `frame()` keeps a flight from landing while this holds.
bool Scene::ancestor_moving(uint32_t slot) const {
  static constexpr PropId kCarry[] = {kFrame, kTravel, kOffset, kPresence, kScale, kOpacity, kBlur};
  for (uint32_t at = node_at(slot).parent; at != NONE; at = nodes[at].parent) {
    for (const PropId prop : kCarry) {
      if (own_running(nodes[at], prop)) return true;
    }
  }
  return false;
}

void Scene::set_frame_lanes(uint32_t slot, const std::array<float, 4>& edges) {
  note_change(slot, kFrame, store::set_lanes_changed(store, nodes[slot].id, kFrame, 0, edges));
  // Marked dirty even if the store reports no change.
  nodes[slot].dirty = true;
}

void Scene::set_frame_drawn(NodeId id, const Rect& rect, const LayoutAnim& anim, const DrawnOffset& offset) {
  if (const auto found = slot(id)) set_frame_drawn_at(*found, rect, anim, offset);
}

// Tries the cases in order: nothing to do, an instant change that stops motion, a flight in world
// coordinates, and finally the "frame" track animated relative to the parent. The last case also
// takes over from a flight in progress.
void Scene::set_frame_drawn_at(uint32_t s, const Rect& rect, const LayoutAnim& anim, const DrawnOffset& offset) {
  const NodeId id = node_at(s).id;
  {
    const Node& node = nodes[s];
    // A frame track may still be showing something other than the rest rectangle, so equality with
    // `rest` is not enough to stop here.
    if (rect == node.rest && !node.path && !own_track(node, kFrame)) return;
  }
  // Must run before `rest` is replaced, since the shift is the difference from the old width.
  if (rect.width != nodes[s].rest.width) rebase_trailing(s, rect.width - nodes[s].rest.width);

  Node& node = nodes[s];
  const auto frame = own_track(node, kFrame);
  const bool frame_running = frame && store.running_slot[*frame] != store::NONE;
  if (anim.is_instant() && !node.path && same_target_guard && frame_running) {
    const auto heading = store.lane_targets_4(*frame);
    const auto wanted = edges_of(rect);
    bool same = true;
    for (size_t i = 0; i < 4; ++i) same = same && std::fabs(heading[i] - wanted[i]) <= 0.001f;
    if (same) return;  // already on its way there
  }
  // Only for a node in flight or with a running frame. An instant change to a still node goes on
  // to the common retargeting below.
  if (anim.is_instant() && (node.path || frame_running)) {
    end_path(s);
    nodes[s].rest = rect;
    track_set(s, rect);
    nodes[s].dirty = true;
    return;
  }
  // The node is already laid there, so an animation toward it is left to finish with the curve it
  // has.
  if (rect == node.rest && !node.path) return;

  intent(id, motion_kind_bits(kFrame), curve::planned_duration(anim.x.curve));

  // With reduced motion the flight is skipped and the change is made by the frame track instead.
  if (anim.travel && !store.reduced_motion) {
    // A node in flight is sampled from its path, so a new flight starts at the drawn place and
    // speed.
    const DualRect drawn = node.path ? path_dual(s, *node.path, node.path->ancestors) : world_dual(s);
    std::array<float, 4> from{}, velocities{};
    const float d[4] = {offset.dx, offset.dy, offset.dx, offset.dy};
    const float dv[4] = {offset.dvx, offset.dvy, offset.dvx, offset.dvy};
    for (size_t i = 0; i < 4; ++i) {
      from[i] = drawn.edges[i].value + d[i];
      velocities[i] = drawn.edges[i].velocity + dv[i];
    }
    // `start_path` reads its destination from `rest`, so this has to come first.
    nodes[s].rest = rect;
    start_path(s, from, velocities, anim);
    return;
  }

  if (node.path) {
    // Leave the flight without a jump: continue from the drawn place and speed, relative to the parent.
    DualRect drawn = world_dual(s);
    if (node.parent != NONE) {
      const DualRect parent_world = world_dual(node.parent);
      // Taking off the parent's origin and its velocity turns world edges into the parent-relative
      // ones the frame track holds.
      const DualPoint origin = origin_from(node.parent, parent_world);
      for (size_t i = 0; i < 4; ++i) {
        const Dual& o = i % 2 == 0 ? origin.x : origin.y;
        drawn.edges[i].value -= o.value;
        drawn.edges[i].velocity -= o.velocity;
      }
      if (node.ride_trailing) {
        // How much wider the parent is drawn than laid comes off both x edges. A parent laid 200
        // wide and drawn at 260 takes 60 from each, so the child's width stays the same.
        const float grown = parent_world.edges[2].value - parent_world.edges[0].value - nodes[node.parent].rest.width;
        const float growing = parent_world.edges[2].velocity - parent_world.edges[0].velocity;
        for (size_t i : {0, 2}) {
          drawn.edges[i].value -= grown;
          drawn.edges[i].velocity -= growing;
        }
      }
    }
    std::array<float, 4> edges{}, velocities{};
    for (size_t i = 0; i < 4; ++i) edges[i] = drawn.edges[i].value, velocities[i] = drawn.edges[i].velocity;
    // The path is dropped only after its drawn place and speed were sampled.
    end_path(s);
    set_frame_lanes(s, edges);
    curve::Anim carry;
    carry.curve = spring::Spring{0.5f, 0.0f};
    // The target equals the current edges; this start is there to give the lanes their velocities
    // before the retargeting below. The handle is set because `set_frame_lanes` caches it through
    // `note_change`.
    store.animate_raw(nodes[s].props[kFrame.value]->index, edges, 4, carry, std::span<const float>(velocities));
  } else if (!own_track(node, kFrame)) {
    track_set(s, node.rest);  // the frame animates from where the node is laid now
  }

  nodes[s].rest = rect;
  const uint32_t track = nodes[s].props[kFrame.value]->index;
  // The old targets, read before any lane is retargeted, because the edge case below compares them
  // with the new ones.
  const auto t = store.lane_targets_4(track);
  const auto to = edges_of(rect);
  auto retarget = [&](uint32_t lane, const curve::Anim& a) {
    const float target[1] = {to[lane]};
    store.animate_lanes(track, lane, target, 1, a);
  };
  if (!anim.sizes && !anim.edges && anim.x == anim.y && anim.x.token == 0) {
    // One curve for all four edges: one start over the track, as four starts of one lane would
    // leave it. (A token would be dropped and taken again by each of four starts.)
    store.animate_lanes(track, 0, to, 4, anim.x);
  } else if (anim.sizes) {
    // The far edges follow the size curves, so position and size can move at different paces.
    retarget(0, anim.x), retarget(2, anim.sizes->width);
    retarget(1, anim.y), retarget(3, anim.sizes->height);
  } else if (!anim.edges) {
    retarget(0, anim.x), retarget(2, anim.x);
    retarget(1, anim.y), retarget(3, anim.y);
  } else {
    // The edge on the side the node heads toward leads; the other trails.
    const auto& [leading, trailing] = *anim.edges;
    // Compares the sums of both edges, which is twice the centre. Going from 0..100 to 50..120
    // gives 170 > 100, so the right edge leads and the left trails. Equal sums count as not moving
    // right, and the left edge leads.
    const bool right = to[0] + to[2] > t[0] + t[2];
    retarget(0, right ? trailing : leading), retarget(2, right ? leading : trailing);
    const bool down = to[1] + to[3] > t[1] + t[3];
    retarget(1, down ? trailing : leading), retarget(3, down ? leading : trailing);
  }
  nodes[s].dirty = true;
}

// Flies the node from world edges `from` to its rest rectangle by running a progress track from 0
// to 1, one lane for x and one for y. `rest` must already hold the destination. A second call in
// mid-flight replaces the path and starts progress again at 0.
void Scene::start_path(uint32_t slot, const std::array<float, 4>& from, const std::array<float, 4>& v,
                       const LayoutAnim& anim) {
  Node& node = node_at(slot);
  const Rect rest = node.rest;
  const value::Vec2 a = ancestors_origin(slot);
  const float to[4] = {a.x + rest.x, a.y + rest.y, a.x + rest.x + rest.width, a.y + rest.y + rest.height};
  const float vx[1] = {progress_velocity(to[0] - from[0], to[2] - from[2], v[0], v[2])};
  const float vy[1] = {progress_velocity(to[1] - from[1], to[3] - from[3], v[1], v[3])};

  node.path = TravelPath{{from[0], from[1], from[2] - from[0], from[3] - from[1]}, rest, a};
  // A slot is listed once, because `end_path` erases a single entry.
  if (std::find(paths.begin(), paths.end(), slot) == paths.end()) paths.push_back(slot);

  // Creates the track or puts it back to zero, and caches the handle that the next lines use.
  note_change(slot, kTravel, store::set_changed(store, node.id, kTravel, 1, value::Vec2{0, 0}));
  node.dirty = true;
  const uint32_t track = node.props[kTravel.value]->index;
  const float arrive[1] = {1};
  store.animate_lanes(track, 0, arrive, 1, anim.x, std::span<const float>(vx));
  store.animate_lanes(track, 1, arrive, 1, anim.y, std::span<const float>(vy));

  // The flight carries the motion; the frame waits at the laid rectangle.
  if (own_track(node, kFrame)) {
    track_set(slot, rest);
    nodes[slot].dirty = true;
  }
}

// Also works without a flight, when there is nothing to erase or free.
void Scene::end_path(uint32_t slot) {
  Node& node = node_at(slot);
  node.path.reset();
  if (const auto it = std::find(paths.begin(), paths.end(), slot); it != paths.end()) paths.erase(it);
  auto track = own_track(node, kTravel);
  // The cached handle may be missing or expired while the store still has a track for this node.
  if (!track) track = store.find(node.id, kTravel);
  if (track) {
    store.unlink_node(node.id, *track);
    store.free_track(*track);
  }
  // `has_track` goes by the cached handle, valid or not, so a stale one would still count as a
  // track.
  node.props[kTravel.value].reset();
}

void Scene::land_path(NodeId id) {
  const auto s = slot(id);
  if (!s || !nodes[*s].path) return;
  const Rect laid = nodes[*s].path->laid;
  end_path(*s);
  // Lands at once whether or not the node or its ancestors still move, unlike the check in
  // `frame()`.
  track_set(*s, laid);
  nodes[*s].dirty = true;
}

std::optional<PathLead> Scene::path_lead(NodeId id) const {
  const auto s = slot(id);
  if (!s || !nodes[*s].path) return std::nullopt;
  const DualRect drawn = path_dual(*s, *nodes[*s].path, nodes[*s].path->ancestors);
  const DualRect laid = laid_dual(*s);
  const float tolerance = 1.0f / (store.pixel_scale * 64.0f);
  const float dw = (drawn.edges[2].value - drawn.edges[0].value) - (laid.edges[2].value - laid.edges[0].value);
  const float dh = (drawn.edges[3].value - drawn.edges[1].value) - (laid.edges[3].value - laid.edges[1].value);
  // One offset can describe the gap only if the drawn and laid sizes agree within one snapping
  // step, 1/128 at scale 2. The negated test also answers none for NaN.
  if (!(std::fabs(dw) <= tolerance && std::fabs(dh) <= tolerance)) return std::nullopt;
  return PathLead{drawn.edges[0].value - laid.edges[0].value, drawn.edges[1].value - laid.edges[1].value,
                  drawn.edges[0].velocity - laid.edges[0].velocity, drawn.edges[1].velocity - laid.edges[1].velocity};
}

void Scene::launch(NodeId id, const Rect& from, const LayoutAnim& anim) {
  const auto s = slot(id);
  if (!s || store.reduced_motion) return;
  // Full presence, the present phase and an identity hidden style end any enter or exit, so the
  // flight is the motion that shows. It starts from standstill.
  set_presence(*s, 1);
  nodes[*s].phase = Phase::Present;
  nodes[*s].hidden = Style::reset();  // the identity style
  start_path(*s, edges_of(from), {}, anim);
  intent(id, 1, curve::planned_duration(anim.y.curve));  // a flight moves like an offset
}

void Scene::match_geometry_offset(NodeId old_id, NodeId new_id, const LayoutAnim& anim, value::Vec2 offset) {
  const auto old_slot = slot(old_id);
  if (!old_slot || !slot(new_id)) return;
  // Without movement the two nodes swap by presence: the old one begins its exit while the new one
  // goes from 0 to 1.
  if (store.reduced_motion) {
    remove(old_id);
    const auto s = slot(new_id);  // removing the old node may have taken its subtree
    if (!s) return;
    set_presence(*s, 0);
    animate_presence(*s, 1, nodes[*s].transition.enter_spring, 0);
    nodes[*s].phase = Phase::Entering;
    // The new node may have been present before and is entering now, so answers kept by callers no
    // longer hold.
    ++presence_lost;
    return;
  }
  const uint32_t s = *slot(new_id);

  // Sampled while the old node is still in the scene, with its velocities, so the new node
  // continues the same motion.
  ExactEdges from = exact_world(*old_slot);
  from.edges[0] += offset.x, from.edges[2] += offset.x;
  from.edges[1] += offset.y, from.edges[3] += offset.y;

  // The old node's drawn radii and fill, sampled exactly; else its base values.
  const Node& old = nodes[*old_slot];
  value::Corners radii = old.radius;
  if (const auto track = own_track(old, kRadius)) {
    const auto sampled = sample(store.id_of(*track));
    radii = value::Animatable<value::Corners>::read_lanes(sampled->values);
  }
  value::Color fill = old.fill;
  if (const auto track = own_track(old, kFill)) {
    const auto sampled = sample(store.id_of(*track));
    fill = value::Animatable<value::Color>::read_lanes(sampled->values);
  }
  const value::Corners own_radii = nodes[s].radius;
  const value::Color own_fill = nodes[s].fill;

  set_presence(s, 1);
  nodes[s].phase = Phase::Present;
  nodes[s].hidden = Style::reset();
  start_path(s, from.edges, from.velocities, anim);
  set(new_id, kRadius, 6, radii);
  // The `set` above gives the starting radii and this returns to the node's own. If the old radii
  // equal the base and there is no track, neither call makes one and only the intent is recorded.
  animate(new_id, kRadius, 6, own_radii, anim.x);
  set(new_id, kFill, 5, fill);
  animate(new_id, kFill, 5, own_fill, anim.y);
  intent(new_id, 11, curve::planned_duration(anim.y.curve));
  // Comes last, since the geometry, radii and fill above are read from the old node. Its whole
  // subtree goes with it.
  remove_now(*old_slot);
}

void Scene::set_ride_trailing(NodeId id, bool on) {
  if (const auto s = slot(id)) set_ride_trailing_at(*s, on);
}

void Scene::set_ride_trailing_at(uint32_t slot, bool on) {
  Node& node = node_at(slot);
  if (node.ride_trailing == on) return;
  node.ride_trailing = on;
  node.dirty = true;
}

// Moves the direct children that ride the trailing edge when the parent's laid width changes. If
// the parent grows from 200 to 260, `dx` is 60 and a child resting at x = 100 moves to 160.
void Scene::rebase_trailing(uint32_t slot, float dx) {
  for (uint32_t at = node_at(slot).first_child; at != NONE; at = nodes[at].next_sibling) {
    Node& child = nodes[at];
    if (!child.ride_trailing) continue;
    child.rest.x += dx;
    // A flight lands on `laid`, so it has to move together with `rest`.
    if (child.path) child.path->laid.x += dx;
    child.dirty = true;
    if (const auto track = own_track(child, kFrame)) {
      // Left and right shift by the same amount, so the width stays, and the y lanes do not move.
      const float deltas[4] = {dx, 0, dx, 0};
      store.translate(*track, deltas);
    }
  }
}

}  // namespace vorn_motion::scene
