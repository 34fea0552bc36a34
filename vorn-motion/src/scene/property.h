/*
 * Reads, writes and animates a property as a typed value by turning it into float lanes and back.
 * Reads prefer the track in the store and fall back to the node's base lanes, while writes leave
 * the store alone as long as the property has no track and the value equals its base. The two
 * `animate` overloads meet in `animate_at`, which makes sure a track exists, starts it through
 * `track_animate` and records the intent. Store results go to `note_change`, which caches the
 * track handle and marks the node dirty.
 */
#pragma once
// The generic property operations of the scene, over every animatable value type.
#include <array>
#include <cmath>
#include <optional>

#include "vorn-motion/src/scene/scene.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn-motion/src/transition.h"
#include "vorn-motion/src/value.h"

namespace vorn_motion::scene {

template <class T>
std::optional<T> Scene::base(uint32_t slot, PropId prop) const {
  const auto lanes = base_lanes(slot, prop);
  if (!lanes) return std::nullopt;
  return value::Animatable<T>::read_lanes(*lanes);
}

template <class T>
bool Scene::at_base(uint32_t slot, PropId prop, const T& v) const {
  // A property with a track is never at its base here, even if the track rests on the base value,
  // so a write to it is not skipped.
  if (has_track(slot, prop)) return false;
  const auto lanes = base_lanes(slot, prop);
  if (!lanes) return false;
  std::array<float, store::MAX_LANES> written{};
  value::Animatable<T>::write_lanes(v, written);
  for (size_t i = 0; i < value::Animatable<T>::LANES; ++i) {
    // The comparison is exact and negated, so a NaN lane counts as different.
    if (!(written[i] == (*lanes)[i])) return false;
  }
  return true;
}

template <class T>
std::optional<T> Scene::get(NodeId id, PropId prop) const {
  const auto s = slot(id);
  if (!s) return std::nullopt;
  if (auto current = store::get<T>(store, id, prop)) return current;
  return base<T>(*s, prop);
}

template <class T>
void Scene::set(NodeId id, PropId prop, uint8_t kind, const T& v) {
  using A = value::Animatable<T>;
  // With a lane heading to 0.5, setting 0.5004 differs by 0.0004 and returns, so the running
  // animation is not cut short.
  if (same_target_guard) {
    const auto track = store.find(id, prop);
    if (track && store.running_slot[*track] != store::NONE) {
      // Both sides as the type sees them: the final targets read as T and written back.
      std::array<float, store::MAX_LANES> heading{}, wanted{};
      A::write_lanes(*store::target<T>(store, id, prop), heading);
      A::write_lanes(v, wanted);
      bool same = true;
      for (size_t i = 0; i < A::LANES; ++i) same = same && std::fabs(heading[i] - wanted[i]) <= 0.001f;
      if (same) return;  // the running animation keeps going where it already heads
    }
  }
  const auto s = slot(id);
  if (!s) return;
  if (at_base(*s, prop, v)) return;  // a property at its base needs no track
  note_change(*s, prop, store::set_changed(store, id, prop, kind, v));
}

template <class T>
void Scene::animate(NodeId id, PropId prop, uint8_t kind, const T& target, const spring::Spring& spring) {
  curve::Anim anim;
  if (transition::is_instant(spring)) anim.curve = curve::Instant{};
  else anim.curve = spring;
  animate(id, prop, kind, target, anim);
}

template <class T>
void Scene::animate(NodeId id, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim) {
  if (const auto s = slot(id)) animate_at(*s, prop, kind, target, anim);
}

template <class T>
void Scene::animate_at(uint32_t slot, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim) {
  if (!at_base(slot, prop, target)) {
    // Without a track the motion starts from the base value, not from the target.
    ensure_prop(slot, prop, kind);
    track_animate(slot, prop, kind, target, anim);
  }
  // Recorded even when the target equals the base and no track was touched.
  intent(node_at(slot).id, motion_kind_bits(prop), curve::planned_duration(anim.curve));
}

template <class T>
void Scene::track_animate(uint32_t slot, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim) {
  using A = value::Animatable<T>;
  const NodeId id = node_at(slot).id;
  store::Changed result;
  if (const auto track = store.find(id, prop)) {
    store.check_lanes(*track, A::LANES);
    std::array<float, store::MAX_LANES> lanes{};
    A::write_lanes(target, lanes);
    result = {store.id_of(*track), store.animate_raw(*track, lanes, A::LANES, anim)};
  } else {
    // Reached when the property has neither a track nor a base value to start from, so it takes
    // the target at once.
    result = store::set_changed(store, id, prop, kind, target);
  }
  note_change(slot, prop, result);
}

}  // namespace vorn_motion::scene
