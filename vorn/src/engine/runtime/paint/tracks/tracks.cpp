/*
 * Starts tracks only on demand and reads them back with a fallback. `commit_paint` and
 * `ready_from_rest` look for a track first and seed a missing one with the value it starts from;
 * `current` and `fade` go through `live` and otherwise answer the node's own colour or 0.
 */
#include "vorn/src/engine/runtime/paint/tracks/tracks.h"

#include <algorithm>

#include "vorn-motion/src/scene/scene.h"

namespace vorn::runtime::paint_tracks {

using vorn_motion::spring::Spring;

// Without `instant`, an unchanged colour returns before the track lookup, so a track under way
// keeps running.
void commit_paint(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, const std::optional<color::Color>& previous,
                  const color::Color& next, bool instant, float duration, float bounce) {
  // Compared as floats, so a NaN component always counts as a change.
  if (!instant && previous && *previous == next) return;
  const Spring spring{duration, bounce};  // the instant marker lands at once
  if (scene.store.find(node, prop)) {
    if (instant) {
      scene.set<color::Color>(node, prop, kColorTag, next);
    } else {
      scene.animate<color::Color>(node, prop, kColorTag, next, spring);
    }
    return;
  }
  if (instant || !previous) return;  // the paint pass draws the node's own colour
  // Seeds the start, since the scene holds no value yet for the spring to leave from.
  scene.set<color::Color>(node, prop, kColorTag, *previous);
  scene.animate<color::Color>(node, prop, kColorTag, next, spring);
}

bool ready_from_rest(vorn_motion::scene::Scene& scene, NodeId node, PropId prop, uint8_t tag, float rest,
                     float target) {
  if (scene.store.find(node, prop)) return true;
  // With rest 0, target 0 creates nothing, while target 1 seeds 0 and leaves the animating to the
  // caller.
  if (target == rest) return false;
  scene.set<float>(node, prop, tag, rest);
  return true;
}

bool live(const vorn_motion::store::AnimationStore& store, NodeId node, PropId prop) {
  if (store.tracks.empty()) return false;
  const auto track = store.find(node, prop);
  return track && *track < store.meta.size() && store.meta[*track].live;
}

color::Color current(const vorn_motion::scene::Scene& scene, NodeId node, PropId prop, const color::Color& own) {
  if (!live(scene.store, node, prop) || !scene.slot(node)) return own;
  return scene.get<color::Color>(node, prop).value_or(own);
}

float fade(const vorn_motion::scene::Scene& scene, NodeId node, PropId prop) {
  if (!live(scene.store, node, prop) || !scene.slot(node)) return 0.0f;
  return scene.get<float>(node, prop).value_or(0.0f);
}

}  // namespace vorn::runtime::paint_tracks
