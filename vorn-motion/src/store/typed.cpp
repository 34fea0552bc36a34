/*
 * Answers and changes per-property state directly on the store's arrays, where a track index leads
 * through base to the track's lanes. Setting tests for the resting state first, so that a repeated
 * set reports no change, and animating falls back to setting when the property has no track. The
 * node functions follow a chain of tracks that begins in node_first and ends at NONE.
 */
#include "vorn-motion/src/store/typed.h"

namespace vorn_motion::store {

bool at_rest_on(const AnimationStore& store, uint32_t track, std::span<const float> lanes) {
  if (store.running_slot[track] != NONE || store.meta[track].token != 0) return false;
  for (uint32_t i = 0; i < lanes.size(); ++i) {
    const uint32_t lane = store.base[track] + i;
    // Written as a negated equality so that a NaN lane counts as not at rest.
    if (!(lanes[i] == store.target[lane] && lanes[i] == store.value[lane])) return false;
    if (store.velocity[lane] != 0.0f || store.extra_head[lane] != NONE || store.pending_head[lane] != NONE) return false;
    if (!store.layer[lane].resting()) return false;
  }
  return true;
}

Changed set_lanes_changed(AnimationStore& store, NodeId node, PropId prop, uint8_t kind, std::span<const float> lanes) {
  const auto n = static_cast<uint32_t>(lanes.size());
  if (const auto existing = store.find(node, prop)) {
    // Checked before the comparison, which walks the lanes passed in and not the track's own
    // width.
    store.check_lanes(*existing, n);
    if (at_rest_on(store, *existing, lanes)) return {store.id_of(*existing), false};
  }
  const uint32_t track = store.ensure(node, prop, kind, lanes, n);
  store.set_raw(track, lanes);
  return {store.id_of(track), true};
}

Changed animate_changed(AnimationStore& store, NodeId node, PropId prop, uint8_t kind, const curve::Anim& anim,
                        float value) {
  if (const auto track = store.find(node, prop)) {
    store.check_lanes(*track, 1);
    const float targets[1] = {value};
    const bool started = store.animate_raw(*track, targets, 1, anim);
    return {store.id_of(*track), started};
  }
  // Without a track there is no value to move from, so anim goes unused and the result reports a
  // change.
  return set_changed<float>(store, node, prop, kind, value);
}

bool is_node_animating(const AnimationStore& store, NodeId node) {
  const auto first = store.node_first.find(node);
  if (first == store.node_first.end()) return false;
  for (uint32_t track = first->second; track != NONE; track = store.meta[track].next_of_node) {
    if (store.running_slot[track] != NONE) return true;
  }
  return false;
}

void remove_node(AnimationStore& store, NodeId node) {
  // The clock comes first because the track lookup below returns early for a node that has no
  // tracks.
  if (const auto on_clock = store.node_clock.find(node); on_clock != store.node_clock.end()) {
    const uint32_t index = on_clock->second;
    store.node_clock.erase(on_clock);
    if (index != 0) {  // the store's own clock is never released
      store.clocks[index].users -= 1;
      if (store.clocks[index].users == 0) store.free_clocks.push_back(index);
    }
  }
  const auto first = store.node_first.find(node);
  if (first == store.node_first.end()) return;
  uint32_t track = first->second;
  store.node_first.erase(first);
  while (track != NONE) {
    // Read before free_track, since the link sits in the entry being freed.
    const uint32_t next = store.meta[track].next_of_node;
    store.free_track(track);
    track = next;
  }
}

}  // namespace vorn_motion::store
