/*
 * Works out how far a launched node is drawn from its layout place, by blending its take-off point
 * with the last painted landing according to the travel progress in the scene store. The paint
 * pass feeds landings in through offset_fix, and blend yields zeros until it has done so. A
 * restart turns the current displacement into a carry, which carried adds to the blend while it
 * fades.
 */
#include "vorn/src/engine/runtime/motion/flights.h"

#include <algorithm>

#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"

namespace vorn::runtime::flights {

namespace {

// The node's travel progress per axis (0 at take-off, 1 at arrival) and its rate per second.
// Without a travel track the travel counts as over.
struct Travel {
  std::optional<Vec2> progress;
  Vec2 rate;

  Vec2 p() const { return progress.value_or(Vec2{1, 1}); }
};

Travel travel_of(const vorn_motion::scene::Scene& scene, NodeId node) {
  using vorn_motion::scene::kTravel;
  Travel t;
  t.progress = vorn_motion::store::get<Vec2>(scene.store, node, kTravel);
  t.rate = vorn_motion::store::sample_velocity<Vec2>(scene.store, node, kTravel).value_or(Vec2{});
  return t;
}

// The part of a carry still held on one axis: all of it while the remaining travel is at least
// the window, falling linearly to nothing as the travel ends.
float carry_share(float carry, float window, float remaining) {
  // Also catches a NaN window. With carry 12, window 0.6 and 0.3 of the travel remaining, half is
  // still held: 6.
  if (!(window > 0.0001f)) return 0;
  return std::clamp(remaining / window, 0.0f, 1.0f) * carry;
}

Vec2 carried_by(const Launched& r, const vorn_motion::scene::Scene& scene) {
  const Travel t = travel_of(scene, r.node);
  const Vec2 offset = r.blend(scene).offset;
  const Vec2 remaining = t.progress ? Vec2{1 - t.progress->x, 1 - t.progress->y} : Vec2{};
  return {offset.x + carry_share(r.carry.x, r.carry_window.x, remaining.x),
          offset.y + carry_share(r.carry.y, r.carry_window.y, remaining.y)};
}

}  // namespace

Motion Launched::blend(const vorn_motion::scene::Scene& scene) const {
  if (!landing) return {};
  const Travel t = travel_of(scene, node);
  const Vec2 p = t.p(), dp = t.rate, m = *landing, s = start, v = landing_velocity;
  // The drawn place is s + p * (m - s) on each axis, and its derivative is the second pair, with p
  // * v the landing's own motion. With s.x 100, m.x 40 and p.x 0.25 the offset is 45, so the node
  // is drawn at 85.
  return {{(1 - p.x) * (s.x - m.x), (1 - p.y) * (s.y - m.y)},
          {(m.x - s.x) * dp.x + p.x * v.x, (m.y - s.y) * dp.y + p.y * v.y}};
}

const Launched* Launches::find(NodeId node) const {
  const auto it = std::find_if(launched.begin(), launched.end(), [&](const Launched& r) { return r.node == node; });
  return it == launched.end() ? nullptr : &*it;
}

Launched* Launches::find(NodeId node) {
  return const_cast<Launched*>(static_cast<const Launches&>(*this).find(node));
}

Motion Launches::lead(NodeId node, const vorn_motion::scene::Scene& scene) const {
  const Launched* r = find(node);
  if (!r) return {};
  const Motion b = r->blend(scene);
  // blend gives the velocity of landing plus offset; taking the landing's part out leaves that of
  // the offset alone.
  return {b.offset, {b.velocity.x - r->landing_velocity.x, b.velocity.y - r->landing_velocity.y}};
}

Vec2 Launches::carried(NodeId node, const vorn_motion::scene::Scene& scene) const {
  const Launched* r = find(node);
  return r ? carried_by(*r, scene) : Vec2{};
}

Motion Launches::restart(NodeId node, const vorn_motion::scene::Scene& scene) {
  Launched* r = find(node);
  if (!r) return {};
  const Motion had = r->blend(scene);
  if (!r->landing) return had;
  const Vec2 m = *r->landing;
  // Has to be read before start, carry and carry_window are overwritten below, since it depends on
  // all three. Once start equals the landing the lead is zero, and a window equal to the remaining
  // travel holds the carry at full value, so the displacement does not jump.
  const Vec2 carry = carried_by(*r, scene);
  const Travel t = travel_of(scene, node);
  r->carry_window = t.progress ? Vec2{1 - t.progress->x, 1 - t.progress->y} : Vec2{};
  r->carry = carry;
  r->start = m;
  return had;
}

Vec2 Launches::offset_fix(NodeId node, const vorn_motion::scene::Scene& scene, Vec2 q, uint64_t generation) {
  Launched* r = find(node);
  if (!r) return {};
  const double now = scene.store.time;
  // Velocity only between paint passes of one commit: a new layout's jump is not motion.
  if (r->landing && r->fix_generation == generation && now > r->fixed_at) {
    const float dt = float(now - r->fixed_at);
    r->landing_velocity = {(q.x - r->landing->x) / dt, (q.y - r->landing->y) / dt};
  }
  // Stored before the travel check, so blend has a landing even where no correction is due.
  r->landing = q;
  r->fixed_at = now;
  r->fix_generation = generation;
  const Travel t = travel_of(scene, node);
  if (!t.progress) return {};
  return {(1 - t.progress->x) * (r->start.x - q.x), (1 - t.progress->y) * (r->start.y - q.y)};
}

void Launches::keep(std::span<const std::pair<NodeId, Rect>> list) {
  const auto listed = [&](NodeId id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == id; });
  };
  std::erase_if(launched, [&](const Launched& r) { return !listed(r.node); });
  std::erase_if(unclipped, [&](NodeId id) { return !listed(id); });
}

bool Launches::is_flying(NodeId node) const {
  return find(node) != nullptr || std::find(unclipped.begin(), unclipped.end(), node) != unclipped.end();
}

bool Launches::is_launched(NodeId node) const { return find(node) != nullptr; }

}  // namespace vorn::runtime::flights
