#pragma once
// Typed access to the store: find a property's track by (node, prop), convert a value of an
// animatable type to lanes and back, and answer what the scene and the runtime ask about one
// property or one node. These hold no state of their own.
#include <array>
#include <optional>
#include <span>
#include <utility>

#include "vorn-motion/src/store/store.h"
#include "vorn-motion/src/value.h"

namespace vorn_motion::store {

struct Changed {
  TrackId track;
  bool changed = false;
};

// True when the track rests exactly on the given lane values: not running, no token, and every
// lane resting at that target and value with no velocity, additive layers or scheduled starts.
bool at_rest_on(const AnimationStore& store, uint32_t track, std::span<const float> lanes);
bool is_node_animating(const AnimationStore& store, NodeId node);
// Removes every track of the node and its node clock.
void remove_node(AnimationStore& store, NodeId node);
// Animates a one-lane property toward `value`; a property without a track is set at once.
Changed animate_changed(AnimationStore& store, NodeId node, PropId prop, uint8_t kind, const curve::Anim& anim,
                        float value);

// Puts the property's lanes at rest at `lanes` unless they already rest there, in which case
// nothing in the store changes and `changed` is false. The track's width is the number of lanes.
Changed set_lanes_changed(AnimationStore& store, NodeId node, PropId prop, uint8_t kind, std::span<const float> lanes);

// The same for a value of an animatable type.
template <class T>
Changed set_changed(AnimationStore& store, NodeId node, PropId prop, uint8_t kind, const T& v) {
  std::array<float, MAX_LANES> lanes{};
  value::Animatable<T>::write_lanes(v, lanes);
  return set_lanes_changed(store, node, prop, kind, std::span<const float>(lanes.data(), value::Animatable<T>::LANES));
}

// The current value (as last sampled).
template <class T>
std::optional<T> get(const AnimationStore& store, NodeId node, PropId prop) {
  const auto track = store.find(node, prop);
  if (!track) return std::nullopt;
  return value::Animatable<T>::read_lanes(
      std::span<const float>(store.value).subspan(store.base[*track], store.width[*track]));
}

// The final target of each lane: its last scheduled start's, else its own.
template <class T>
std::optional<T> target(const AnimationStore& store, NodeId node, PropId prop) {
  const auto track = store.find(node, prop);
  if (!track) return std::nullopt;
  std::array<float, MAX_LANES> lanes{};
  for (uint32_t i = 0; i < store.width[*track]; ++i) lanes[i] = store.final_target(store.base[*track] + i);
  return value::Animatable<T>::read_lanes(std::span<const float>(lanes.data(), store.width[*track]));
}

// The velocities of the last tick; a start since then is not reflected.
template <class T>
std::optional<T> velocity(const AnimationStore& store, NodeId node, PropId prop) {
  const auto track = store.find(node, prop);
  if (!track) return std::nullopt;
  return value::Animatable<T>::read_lanes(
      std::span<const float>(store.velocity).subspan(store.base[*track], store.width[*track]));
}

// The velocity computed now, at the track's clock time; nothing is stored.
template <class T>
std::optional<T> sample_velocity(const AnimationStore& store, NodeId node, PropId prop) {
  const auto track = store.find(node, prop);
  if (!track) return std::nullopt;
  const double t = store.clock_time(*track);
  std::array<float, MAX_LANES> lanes{};
  for (uint32_t i = 0; i < store.width[*track]; ++i) lanes[i] = store.sample_lane(store.base[*track] + i, t).velocity;
  return value::Animatable<T>::read_lanes(std::span<const float>(lanes.data(), store.width[*track]));
}

// The property has a track and the track is running. The value type does not matter.
inline bool is_animating(const AnimationStore& store, NodeId node, PropId prop) {
  const auto track = store.find(node, prop);
  return track && store.running_slot[*track] != NONE;
}

}  // namespace vorn_motion::store
