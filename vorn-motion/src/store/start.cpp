// Starting and retargeting animations: how a new motion takes over from a running one.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn-motion/src/store/store.h"
#include "base/src/fatal.h"

namespace vorn_motion::store {
namespace {

// The ease-in-out fade that stands in for motion of fading properties under reduced motion.
curve::Curve reduced_fade() { return curve::Timed{0.18f, easing::kEaseInOut}; }

curve::Curve reduced_curve(const curve::Curve& requested, uint8_t kind) {
  if (std::holds_alternative<curve::Decay>(requested) || std::holds_alternative<curve::Instant>(requested))
    return requested;
  switch (kind) {
    case 0: case 1: case 2: case 4: case 6: return curve::Instant{};
    case 3: case 5: case 7: return reduced_fade();
    default: return requested;
  }
}

// Add for Auto with a Timed curve; anything but Add behaves as Replace.
curve::Layering resolve_layering(curve::Layering requested, const curve::Curve& c) {
  if (requested == curve::Layering::Auto)
    return std::holds_alternative<curve::Timed>(c) ? curve::Layering::Add : curve::Layering::Replace;
  return requested == curve::Layering::Add ? curve::Layering::Add : curve::Layering::Replace;
}

constexpr uint32_t kMaxExtraLayers = 7;

}  // namespace

Tolerances AnimationStore::tolerances(uint8_t kind) const {
  float position;
  switch (kind) {
    case 0: case 4: case 6: case 8: position = 1.0f / (128.0f * std::max(pixel_scale, 1.0f)); break;
    case 1: case 2: case 7: position = 0.00001f; break;
    case 3: case 5: position = 1.0f / 1024.0f; break;
    default: position = 0.0001f; break;
  }
  return {position, 10.0f * position};
}

bool AnimationStore::animate_raw(uint32_t track, std::span<const float> targets, uint32_t n, const curve::Anim& anim,
                                 std::optional<std::span<const float>> velocities) {
  return animate_lanes(track, 0, targets, n, anim, velocities);
}

bool AnimationStore::animate_lanes(uint32_t track, uint32_t first, std::span<const float> targets, uint32_t n,
                                   const curve::Anim& anim, std::optional<std::span<const float>> velocities) {
  require_track(track);
  const double now = clock_time(track);
  if (now >= next_due[track]) apply_due(track, now);

  const uint8_t kind = meta[track].kind;
  const curve::Curve chosen = reduced_motion ? reduced_curve(anim.curve, kind) : anim.curve;
  const Tolerances eps = tolerances(kind);
  const curve::Layering layering = resolve_layering(anim.layering, chosen);
  const bool decay = std::holds_alternative<curve::Decay>(chosen);
  if (targets.size() < n || first > width[track] || n > width[track] - first)
    vorn::fatal("index out of bounds: more lanes than the track holds");

  bool any = false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t lane = base[track] + first + i;
    const float new_target = targets[i];
    bool has_velocity = true;
    float v = 0.0f;
    if (velocities) {
      if (velocities->size() <= i) vorn::fatal("index out of bounds: fewer velocities than lanes started");
      v = (*velocities)[i];
    } else if (const auto* given = std::get_if<curve::Given>(&anim.velocity)) {
      v = given->velocity;
    } else if (std::holds_alternative<curve::Inherit>(anim.velocity)) {
      has_velocity = false;
      // Asking again for the target a lane already heads to changes nothing.
      if (!decay && final_target(lane) == new_target) continue;
    }
    release_pendings(lane);
    if (anim.delay > 0.0f) {
      Pending p;
      p.curve = chosen;
      p.due = now + static_cast<double>(anim.delay);
      p.target = new_target;
      p.velocity = has_velocity ? v : std::numeric_limits<float>::quiet_NaN();
      p.layering = layering;
      push_pending(lane, p);
    } else {
      start_lane(lane, chosen, layering, has_velocity, now, new_target, v, eps.position, eps.velocity);
    }
    any = true;
  }

  if (any) {
    const double delay = std::max(anim.delay, 0.0f);
    commit_scheduled(track, anim.token, now + delay + static_cast<double>(curve::planned_duration(chosen)));
  } else if (anim.token != 0) {
    Meta& m = meta[track];
    if (running_slot[track] == NONE) {
      events.push_back(Token{m.node, m.prop, anim.token, true});  // nothing to wait for
    } else {
      drop_token(track);
      m.token = anim.token;  // completes when the running motion settles
    }
  }
  return any;
}

void AnimationStore::start_lane(uint32_t lane, const curve::Curve& c, curve::Layering layering, bool has_velocity,
                                double t, float new_target, float given_velocity, float eps_pos, float eps_vel) {
  require_lane(lane);
  packed.stale = true;  // the lane's layers change
  const LaneSample now = sample_lane(lane, t);
  if (retargets && new_target != target[lane] && (now.velocity != 0.0f || now.value != target[lane])) {
    // A lane in motion gets a new destination; the new motion keeps its speed unless it is
    // given one, and an instant change drops it.
    const float starts_at = std::holds_alternative<curve::Instant>(c) ? 0.0f
                            : has_velocity                            ? given_velocity
                                                                      : now.velocity;
    ++retargets->lanes;
    retargets->velocity_error += std::fabs(starts_at - now.velocity);
  }
  curve[lane] = c;

  if (std::holds_alternative<curve::Instant>(c)) {
    release_extras(lane);
    layer[lane] = layer::Layer{};
    target[lane] = new_target;
    return;
  }

  if (const auto* decay = std::get_if<curve::Decay>(&c)) {
    const float k = std::max(decay->rate, 0.001f);
    const float v = has_velocity ? given_velocity : now.velocity;
    release_extras(lane);
    // The target becomes where the momentum comes to rest; the requested one is not used.
    target[lane] = now.value + v / k;
    layer[lane] = layer::Layer::start_with(curve::Decay{k}, t, 0.0f, v, eps_pos, eps_vel);
    return;
  }

  if (layering == curve::Layering::Add) {
    // The new layer animates the jump between the old and the new target; the running layers
    // carry on underneath.
    const float jump = target[lane] - new_target;
    target[lane] = new_target;
    const float dv = has_velocity ? given_velocity - now.velocity : 0.0f;
    const layer::Layer added = layer::Layer::start_with(c, t, jump, dv, eps_pos, eps_vel);
    if (added.resting()) return;
    if (layer[lane].resting() || t >= layer[lane].end) {
      layer[lane] = added;
      return;
    }
    uint32_t count = 0;
    for (uint32_t at = extra_head[lane]; at != NONE; at = extras[at].next) ++count;
    if (count < kMaxExtraLayers) {
      extra_head[lane] = alloc_extra(added, extra_head[lane]);
      return;
    }
    // Too many layers: fold everything into one motion from the present value and velocity.
    LaneSample folded = sample_lane(lane, t);
    const layer::Sample extra = added.sample(t);
    folded.value += extra.displacement;
    folded.velocity += extra.velocity;
    release_extras(lane);
    layer[lane] = layer::Layer::start_with(c, t, folded.value - new_target, folded.velocity, 0.0001f, 0.001f);
    return;
  }

  // Replace: start exactly where the old motion was, at its speed (or the given one).
  release_extras(lane);
  target[lane] = new_target;
  layer[lane] = layer::Layer::start_with(c, t, now.value - new_target, has_velocity ? given_velocity : now.velocity,
                                         eps_pos, eps_vel);
}

}  // namespace vorn_motion::store
