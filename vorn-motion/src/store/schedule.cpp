// Scheduled starts, node clocks with their own time scale, and rebasing a track's lanes.
#include <algorithm>
#include <cmath>

#include "vorn-motion/src/store/store.h"
#include "base/src/fatal.h"

namespace vorn_motion::store {

// Files a start in the lane's list of pending records, linked by index and kept in ascending due
// time. Whatever `next` the caller's record carries is overwritten.
void AnimationStore::push_pending(uint32_t lane, const Pending& pending) {
  require_lane(lane);
  uint32_t index;
  if (pending_free != NONE) {
    index = pending_free;
    pending_free = pendings[index].next;
  } else {
    index = static_cast<uint32_t>(pendings.size());
    pendings.emplace_back();
  }
  pendings[index] = pending;
  // After every record due at or before it, so equal due times keep their scheduling order.
  uint32_t* link = &pending_head[lane];
  while (*link != NONE && pendings[*link].due <= pending.due) link = &pendings[*link].next;
  pendings[index].next = *link;
  *link = index;
}

// Starts every record due by t, earliest first within each lane; t is on the same clock as the due
// times. A NaN velocity turns off the velocity flag passed to start_lane.
void AnimationStore::apply_due(uint32_t track, double t) {
  require_track(track);
  const Tolerances eps = tolerances(meta[track].kind);
  for (uint32_t lane = base[track]; lane < base[track] + width[track]; ++lane) {
    while (pending_head[lane] != NONE && pendings[pending_head[lane]].due <= t) {
      const uint32_t index = pending_head[lane];
      // A copy, because the slot joins the free list and its `next` is overwritten before the
      // start is made.
      const Pending due = pendings[index];
      pending_head[lane] = due.next;
      pendings[index].next = pending_free;
      pending_free = index;
      // Started at its own due time, not at t: a start that fell due between frames is on time.
      start_lane(lane, due.curve, due.layering, !std::isnan(due.velocity), due.due, due.target, due.velocity,
                 eps.position, eps.velocity);
    }
  }
  recompute(track);
}

void AnimationStore::commit_scheduled(uint32_t track, uint64_t token, double token_end) {
  require_track(track);
  drop_token(track);
  meta[track].token = token;
  meta[track].token_end = token_end;
  meta[track].revision += 1;
  frozen[track] = 0;
  packed.stale = true;
  recompute(track);
  join_running(track);
}

// Store time at which the earliest pending start falls due, when the running tracks have nothing
// to do but wait. Empty if nothing runs, or if a track has not settled or has no finite due time.
std::optional<double> AnimationStore::waiting_until() const {
  std::optional<double> earliest;
  for (const uint32_t track : running_list) {
    const float scale = clock[track] == 0 ? 1.0f : clocks[clock[track]].scale;
    if (scale == 0.0f) continue;
    const double now = clock_time(track);
    if (!std::isfinite(next_due[track]) || now < settles_at[track]) return std::nullopt;
    // Clock seconds become store seconds: at scale 0.5, with now 3 and a start due at 4, the wait
    // is 2, so store time 10 gives 12. An overdue start gives the present time.
    const double at = std::max(next_due[track] - now, 0.0) / scale + time;
    earliest = earliest ? std::min(*earliest, at) : at;
  }
  return earliest;
}

double AnimationStore::node_time(NodeId node) const {
  const auto it = node_clock.find(node);
  return it == node_clock.end() ? time : clocks[it->second].time;
}

float AnimationStore::node_time_scale(NodeId node) const {
  const auto it = node_clock.find(node);
  return it == node_clock.end() ? 1.0f : clocks[it->second].scale;
}

// Adds delta to the times the track keeps on its clock, so that after a change of clock each lies
// as far ahead or behind as before; an infinite one stays infinite.
void AnimationStore::shift_track_times(uint32_t track, double delta) {
  for (uint32_t lane = base[track]; lane < base[track] + width[track]; ++lane) {
    layer[lane].start += delta;
    layer[lane].end += delta;
    for (uint32_t at = extra_head[lane]; at != NONE; at = extras[at].next) {
      extras[at].layer.start += delta;
      extras[at].layer.end += delta;
    }
    for (uint32_t at = pending_head[lane]; at != NONE; at = pendings[at].next) pendings[at].due += delta;
  }
  settles_at[track] += delta;
  next_due[track] += delta;
  meta[track].token_end += delta;
}

// Nodes with equal scales share one counted clock, and scale 1 goes back to clock 0, the store's
// own. A non-finite scale counts as 1, a negative one as 0.
void AnimationStore::set_node_time_scale(NodeId node, float scale) {
  if (!std::isfinite(scale)) scale = 1.0f;
  if (scale < 0.0f) scale = 0.0f;
  const auto current = node_clock.find(node);
  const uint32_t old_clock = current == node_clock.end() ? 0 : current->second;
  const float old_scale = old_clock == 0 ? 1.0f : clocks[old_clock].scale;
  if (old_scale == scale) return;

  uint32_t new_clock = 0;
  if (scale != 1.0f) {
    if (clocks.empty()) clocks.push_back(SubClock{0, 1, 0});  // index 0 stands for the store's clock
    new_clock = NONE;
    for (uint32_t i = 1; i < clocks.size(); ++i) {
      // A freed clock keeps its old scale, so the user count tells whether it can be joined.
      if (clocks[i].users > 0 && clocks[i].scale == scale) {
        new_clock = i;
        break;
      }
    }
    if (new_clock == NONE) {
      if (!free_clocks.empty()) {
        new_clock = free_clocks.back();
        free_clocks.pop_back();
      } else {
        new_clock = static_cast<uint32_t>(clocks.size());
        clocks.emplace_back();
      }
      clocks[new_clock] = SubClock{time, scale, 0};
    }
  }
  const double old_time = old_clock == 0 ? time : clocks[old_clock].time;
  const double new_time = new_clock == 0 ? time : clocks[new_clock].time;
  // With the old clock at 4 and the new at 10, delta is 6: a layer begun at 3 moves to 9 and has
  // still run for 1 second.
  const double delta = new_time - old_time;

  if (new_clock == 0) {
    node_clock.erase(node);
  } else {
    node_clock[node] = new_clock;
    clocks[new_clock].users += 1;
  }

  const auto first = node_first.find(node);
  for (uint32_t track = first == node_first.end() ? NONE : first->second; track != NONE;
       track = meta[track].next_of_node) {
    clock[track] = new_clock;
    frozen[track] = 0;
    packed.stale = true;  // packed lanes hold their clock and their layers' start and end
    // Every motion keeps its exact progress at this moment and continues at the new speed.
    if (delta != 0.0) shift_track_times(track, delta);
  }

  if (old_clock != 0) {
    // Released only now: freed earlier, the slot could be taken for the new clock and its time
    // overwritten before old_time was read.
    clocks[old_clock].users -= 1;
    if (clocks[old_clock].users == 0) free_clocks.push_back(old_clock);
  }
}

// Moves target and value together and leaves the layers alone, so a motion carries on unbroken
// around the shifted target; pending starts have their targets shifted too.
void AnimationStore::translate(uint32_t track, std::span<const float> deltas) {
  require_track(track);
  if (deltas.size() < width[track]) vorn::fatal("index out of bounds: fewer deltas than the track's lanes");
  for (uint32_t i = 0; i < width[track]; ++i) {
    const float delta = deltas[i];
    if (delta == 0.0f) continue;
    const uint32_t lane = base[track] + i;
    target[lane] += delta;
    value[lane] += delta;
    for (uint32_t at = pending_head[lane]; at != NONE; at = pendings[at].next) pendings[at].target += delta;
  }
  touched.push_back(id_of(track));
}

}  // namespace vorn_motion::store
