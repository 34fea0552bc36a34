/*
 * Shortens the store calls that tests repeat. one_lane returns a track index that animate takes,
 * and frame moves time so that the stored values and events catch up. tokens and settled_count
 * only read the current events, so they must be called before a later tick drops them.
 */
#pragma once
// A small store fixture: one-lane tracks on numbered nodes, and frames advanced by hand.
#include <vector>

#include "vorn-motion/src/store/store.h"
#include "vorn-motion/src/store/typed.h"

namespace motion_test {

using namespace vorn_motion::store;
using vorn_motion::curve::Anim;

inline NodeId node(uint64_t n) { return NodeId{n}; }
inline PropId prop(uint16_t p) { return PropId{p}; }

inline uint32_t one_lane(AnimationStore& s, uint64_t n, float at = 0, uint8_t kind = 9, uint16_t p = 0) {
  const float initial[1] = {at};
  return s.ensure(node(n), prop(p), kind, initial, 1);
}

inline void frame(AnimationStore& s, double t) {
  // The time goes in first, because the tick samples the tracks at the time already set.
  s.set_time(t);
  s.tick();
}

inline bool animate(AnimationStore& s, uint32_t track, float to, const Anim& anim) {
  const float targets[1] = {to};
  return s.animate_raw(track, targets, 1, anim);
}

inline Anim timed(float seconds, float delay = 0, uint64_t token = 0) {
  Anim a;
  a.curve = vorn_motion::curve::Timed{seconds, vorn_motion::easing::Linear{}};
  a.delay = delay;
  a.token = token;
  return a;
}

inline Anim spring(float duration, float bounce = 0) {
  Anim a;
  a.curve = vorn_motion::spring::Spring{duration, bounce};
  return a;
}

// Keeps the order of the events, so a test can take back() as the newest token.
inline std::vector<Token> tokens(const AnimationStore& s) {
  std::vector<Token> out;
  for (const auto& e : s.events)
    if (const auto* t = std::get_if<Token>(&e)) out.push_back(*t);
  return out;
}

inline size_t settled_count(const AnimationStore& s) {
  size_t n = 0;
  for (const auto& e : s.events) n += std::holds_alternative<Settled>(e);
  return n;
}

}  // namespace motion_test
