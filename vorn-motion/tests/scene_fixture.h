/*
 * Builds scenes from plain numbers and drives them on a clock the test controls, so results don't
 * depend on real time. A test inserts nodes with `laid`, moves time on with `step` or `run`, and
 * looks at the returned frame through `record_of` or at the scene through `lane`. `RecordingTrace`
 * can be attached to a scene to keep what is reported for each frame after that frame has gone.
 */
#pragma once
// A small scene fixture: nodes inserted by number, frames stepped at virtual time, and a trace
// that records what the scene hands it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn-motion/src/scene/scene.h"

namespace scene_test {

using namespace vorn_motion::scene;
using vorn_motion::curve::Anim;
using vorn_motion::spring::Spring;
using vorn_motion::transition::Effect;
using vorn_motion::transition::Transition;
using vorn_motion::value::Color;
using vorn_motion::value::Corners;
using vorn_motion::value::Rect;
using vorn_motion::value::Vec2;

inline NodeId id(uint64_t n) { return NodeId{n}; }

// The parent is named by number and must already be in the scene when this is inserted. Without a
// transition the insert has no effect to animate.
inline NodeInsert laid(Rect rest, std::optional<uint64_t> parent = std::nullopt, Transition t = {}) {
  NodeInsert insert;
  if (parent) insert.parent = NodeId{*parent};
  insert.rest = rest;
  insert.transition = t;
  return insert;
}

// Fades in from opacity 0 and out with `seconds` springs.
inline Transition fade(float seconds = 0.3f) {
  // Enter and exit share one spring; tests that need them to differ replace one afterwards.
  Transition t;
  t.enter.opacity = 0;
  t.enter_spring = t.exit_spring = Spring{seconds, 0};
  return t;
}

inline Anim spring_anim(float seconds, float bounce = 0) {
  Anim a;
  a.curve = Spring{seconds, bounce};
  return a;
}

inline LayoutAnim springs(float seconds) { return {spring_anim(seconds), spring_anim(seconds), std::nullopt, false}; }

inline SceneFrame step(Scene& scene, double t) {
  // Time is set first, since the frame is computed for the scene's current time.
  scene.set_time(t);
  return scene.frame();
}

// Steps frames of 1/120 s up to `until`.
inline void run(Scene& scene, double from, double until) {
  // The slack of 1e-9 keeps the last frame when the repeated addition of 1/120 lands slightly
  // above `until`.
  for (double t = from; t <= until + 1e-9; t += 1.0 / 120.0) step(scene, t);
}

inline std::optional<Presented> record_of(const SceneFrame& frame, NodeId node) {
  // Returns a copy, so the result stays valid when the frame passed in is a temporary.
  for (const Presented& p : frame.presented)
    if (p.id == node) return p;
  return std::nullopt;
}

// The current value of the presence lane, or none.
inline std::optional<float> lane(const Scene& scene, uint64_t n) { return scene.get<float>(id(n), kPresence); }

class RecordingTrace final : public SceneTrace {
 public:
  // Owns copies, because the spans handed to `frame` don't own their elements.
  struct Seen {
    std::vector<Presented> presented;
    std::vector<NodeId> removed;
    std::vector<Intent> intents;
  };
  // Not owned: the vector must stay in place for as long as the trace is used.
  std::vector<Seen>* frames;
  std::map<uint64_t, std::string> names;

  explicit RecordingTrace(std::vector<Seen>* out) : frames(out) {}
  void frame(std::span<const Presented> presented, std::span<const NodeId> removed,
             std::span<const vorn_motion::store::MotionEvent>, double, std::span<const Intent> intents) override {
    frames->push_back({{presented.begin(), presented.end()},
                       {removed.begin(), removed.end()},
                       {intents.begin(), intents.end()}});
  }
  // Returns whether anything changed. Clearing is true only if the node had a name; giving "a"
  // twice is true and then false, and "b" after it is true again.
  bool name(NodeId node, std::optional<std::string_view> name) override {
    if (!name) return names.erase(node.value) > 0;
    auto [it, added] = names.try_emplace(node.value, *name);
    if (!added && it->second == *name) return false;
    it->second = std::string(*name);
    return true;
  }
  bool set_namespace(NodeId, std::optional<std::pair<std::string_view, std::string_view>>) override { return false; }
};

}  // namespace scene_test
