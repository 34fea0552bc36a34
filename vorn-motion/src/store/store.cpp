/*
 * Stores animated floats in parallel arrays, a track being a run of neighbouring lanes, and moves
 * them once per frame. A lane's value is its target plus the displacements of its main layer and
 * chained extra layers. Starts and direct sets write targets, layers and track times; tick then
 * walks the running tracks to apply due starts, settle and freeze, and afterwards samples lanes,
 * packed or general, into the value and velocity arrays. The store's time must be set before tick.
 * Changes to which lanes run or how they are sampled mark the packed layout stale, because tick
 * otherwise reuses it.
 */
#include "vorn-motion/src/store/store.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/src/fatal.h"

namespace vorn_motion::store {

AnimationStore::AnimationStore() = default;

// Checks the range only: the slot of a freed track still passes, so callers holding a handle use
// valid() instead.
void AnimationStore::require_track(uint32_t track) const {
  if (track >= meta.size()) vorn::fatal("index out of bounds: no track " + std::to_string(track) + " in the store");
}

void AnimationStore::require_lane(uint32_t lane) const {
  if (lane >= target.size()) vorn::fatal("index out of bounds: no lane " + std::to_string(lane) + " in the store");
}

std::optional<uint32_t> AnimationStore::find(NodeId node, PropId prop) const {
  const auto it = tracks.find(Key{node, prop});
  if (it == tracks.end()) return std::nullopt;
  return it->second;
}

// Both tests are needed: live refuses a slot that was freed and not reused yet, and the generation
// refuses one that was reused. A handle {3, 0} fails once slot 3 is handed out again with
// generation 1.
bool AnimationStore::valid(TrackId id) const {
  return id.index < meta.size() && meta[id.index].live && meta[id.index].generation == id.generation;
}

void AnimationStore::check_lanes(uint32_t track, uint32_t n) const {
  require_track(track);
  if (width[track] == n) return;
  const Meta& m = meta[track];
  vorn::fatal("property " + props::debug_text(m.prop) + " of " + props::debug_text(m.node) + " was created with " +
              std::to_string(width[track]) + " lanes, used with " + std::to_string(n));
}

uint32_t AnimationStore::ensure(NodeId node, PropId prop, uint8_t kind, std::span<const float> initial, uint32_t n) {
  // An existing track is returned as it is: kind and initial are ignored, and its motion is not
  // disturbed.
  if (const auto existing = find(node, prop)) {
    check_lanes(*existing, n);
    return *existing;
  }
  if (!(n > 0 && n <= MAX_LANES)) vorn::fatal("assertion failed: n > 0 && n <= MAX_LANES");
  if (initial.size() < n) vorn::fatal("index out of bounds: fewer initial lanes than the track's width");

  uint32_t first_lane;
  // Free runs are kept by exact width, so a run of 4 lanes is reused only for another 4-lane track
  // and is never split or joined.
  if (!free_lanes[n].empty()) {
    first_lane = free_lanes[n].back();
    free_lanes[n].pop_back();
  } else {
    first_lane = static_cast<uint32_t>(target.size());
    // Every per-lane array grows together, since one lane index addresses them all. Growth can
    // reallocate, which invalidates spans taken earlier over value.
    const size_t grown = target.size() + n;
    target.resize(grown);
    value.resize(grown);
    velocity.resize(grown);
    layer.resize(grown);
    extra_head.resize(grown, NONE);
    pending_head.resize(grown, NONE);
    curve.resize(grown, curve::Instant{});
  }
  // Recycled lanes still hold their last owner's state, so each one is reset whether it is new or
  // reused. With an empty layer the value equals the target.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t lane = first_lane + i;
    target[lane] = value[lane] = initial[i];
    velocity[lane] = 0;
    layer[lane] = layer::Layer{};
    extra_head[lane] = pending_head[lane] = NONE;
    curve[lane] = curve::Instant{};
  }

  uint32_t track;
  if (!free_tracks.empty()) {
    track = free_tracks.back();
    free_tracks.pop_back();
    // Bumped on reuse rather than on release; this is what makes handles to the slot's former
    // track stale.
    meta[track].generation += 1;
  } else {
    track = static_cast<uint32_t>(meta.size());
    base.push_back(0);
    width.push_back(0);
    settles_at.push_back(0);
    next_due.push_back(0);
    running_slot.push_back(NONE);
    clock.push_back(0);
    frozen.push_back(0);
    meta.push_back(Meta{});
  }
  base[track] = first_lane;
  width[track] = static_cast<uint8_t>(n);
  // These two times mean nothing is moving and nothing is scheduled: the settle time is already
  // past and the next start never comes.
  settles_at[track] = -kInfinity;
  next_due[track] = kInfinity;
  running_slot[track] = NONE;
  const auto on_clock = node_clock.find(node);
  clock[track] = on_clock == node_clock.end() ? 0 : on_clock->second;
  frozen[track] = 0;
  Meta& m = meta[track];
  m.node = node;
  m.prop = prop;
  m.kind = kind;
  m.token = 0;
  m.token_end = -kInfinity;
  m.revision = 0;
  m.live = true;
  const auto first = node_first.find(node);
  // The new track goes in front of the node's chain, so the old head must be read before
  // node_first is overwritten below.
  m.next_of_node = first == node_first.end() ? NONE : first->second;

  tracks[Key{node, prop}] = track;
  node_first[node] = track;
  return track;
}

namespace {

// Moves a whole linked chain of pool records onto the pool's free list in one splice.
template <class Record>
void free_chain(std::vector<Record>& pool, uint32_t& head, uint32_t& free_list) {
  if (head == NONE) return;
  // The walk finds the tail so that the whole chain joins the free list at once. Chain 5, 2 put
  // before a free list starting at 7 becomes 5, 2, 7, and the lane's head is cleared so it no
  // longer reaches recycled records.
  uint32_t tail = head;
  while (pool[tail].next != NONE) tail = pool[tail].next;
  pool[tail].next = free_list;
  free_list = head;
  head = NONE;
}

}  // namespace

void AnimationStore::release_extras(uint32_t lane) { free_chain(extras, extra_head[lane], extra_free); }

void AnimationStore::release_pendings(uint32_t lane) { free_chain(pendings, pending_head[lane], pending_free); }

// Returns an index, not a pointer, because growing the pool may move its records. The caller
// stores it as the lane's new head, with next being the old head.
uint32_t AnimationStore::alloc_extra(const layer::Layer& l, uint32_t next) {
  uint32_t index;
  if (extra_free != NONE) {
    index = extra_free;
    extra_free = extras[index].next;
  } else {
    index = static_cast<uint32_t>(extras.size());
    extras.emplace_back();
  }
  extras[index].layer = l;
  extras[index].next = next;
  packed.stale = true;  // its lane is sampled the general way from now on
  return index;
}

void AnimationStore::join_running(uint32_t track) {
  // A track is listed at most once; a second entry would leave running_slot pointing at just one
  // of them.
  if (running_slot[track] != NONE) return;
  running_slot[track] = static_cast<uint32_t>(running_list.size());
  running_list.push_back(track);
  running_generation.push_back(meta[track].generation);
  packed.stale = true;
}

// Removes in constant time by moving the last entry into the gap. Removing 4 from [4, 9, 2] gives
// [2, 9], and track 2 now has slot 0. This changes the order, so loops over the list must revisit
// the slot.
void AnimationStore::leave_running(uint32_t track) {
  const uint32_t slot = running_slot[track];
  if (slot == NONE) return;
  const uint32_t last = running_list.back();
  running_list[slot] = last;
  running_generation[slot] = running_generation.back();
  running_slot[last] = slot;
  running_list.pop_back();
  running_generation.pop_back();
  // Must come after the last track's slot is written: when the track is itself the last entry,
  // that write hits the same element and would leave it marked as running.
  running_slot[track] = NONE;
  packed.stale = true;
}

void AnimationStore::drop_token(uint32_t track) {
  Meta& m = meta[track];
  if (m.token == 0) return;
  events.push_back(Token{m.node, m.prop, m.token, false});
  m.token = 0;
}

// A second call for the same track does nothing, which keeps its lanes and slot from entering the
// free lists twice. A token still carried is reported as uncompleted.
void AnimationStore::free_track(uint32_t track) {
  if (track >= meta.size() || !meta[track].live) return;
  for (uint32_t lane = base[track]; lane < base[track] + width[track]; ++lane) {
    release_pendings(lane);
    release_extras(lane);
  }
  leave_running(track);
  Meta& m = meta[track];
  tracks.erase(Key{m.node, m.prop});
  free_lanes[width[track]].push_back(base[track]);
  drop_token(track);
  m.live = false;
  free_tracks.push_back(track);
}

void AnimationStore::unlink_node(NodeId node, uint32_t track) {
  require_track(track);
  const auto first = node_first.find(node);
  if (first == node_first.end()) return;
  const uint32_t next = meta[track].next_of_node;
  if (first->second == track) {
    // The map entry goes away with the node's last track, so a node without tracks is simply
    // absent from node_first.
    if (next == NONE) node_first.erase(first);
    else first->second = next;
    return;
  }
  for (uint32_t at = first->second; at != NONE; at = meta[at].next_of_node) {
    if (meta[at].next_of_node == track) {
      meta[at].next_of_node = next;
      return;
    }
  }
}

// Values are written at once instead of waiting for a tick, since a track that leaves the running
// list is not sampled. The id goes to touched so the next tick still reports the change.
void AnimationStore::set_raw(uint32_t track, std::span<const float> values) {
  require_track(track);
  if (values.size() < width[track]) vorn::fatal("index out of bounds: fewer values than the track's lanes");
  for (uint32_t i = 0; i < width[track]; ++i) {
    const uint32_t lane = base[track] + i;
    release_pendings(lane);
    release_extras(lane);
    layer[lane] = layer::Layer{};
    target[lane] = value[lane] = values[i];
    velocity[lane] = 0;
    curve[lane] = curve::Instant{};
  }
  next_due[track] = kInfinity;
  settles_at[track] = -kInfinity;
  drop_token(track);
  meta[track].revision += 1;
  leave_running(track);
  touched.push_back(id_of(track));
}

std::optional<std::span<const float>> AnimationStore::values_of(uint32_t track, uint32_t generation) const {
  if (!valid({track, generation})) return std::nullopt;
  // This is a view into the shared array, not a copy: later ticks change what it shows, and
  // creating tracks may invalidate it.
  return std::span<const float>(value).subspan(base[track], width[track]);
}

float AnimationStore::final_target(uint32_t lane) const {
  require_lane(lane);
  uint32_t at = pending_head[lane];
  if (at == NONE) return target[lane];
  while (pendings[at].next != NONE) at = pendings[at].next;
  // Chains ascend by due time, so the last record is the start that takes effect last.
  return pendings[at].target;
}

bool AnimationStore::targets_of(uint32_t track, uint32_t generation, std::span<float> out, uint32_t n) const {
  if (!valid({track, generation})) return false;
  // Writes only as many lanes as the request, the track and the output all have; further elements
  // of out keep their contents, and the result is still true.
  const uint32_t count = std::min<uint32_t>({n, width[track], static_cast<uint32_t>(out.size())});
  for (uint32_t i = 0; i < count; ++i) out[i] = final_target(base[track] + i);
  return true;
}

std::array<float, 4> AnimationStore::lane_targets_4(uint32_t track) const {
  require_track(track);
  std::array<float, 4> out{};
  for (uint32_t i = 0; i < std::min<uint32_t>(4, width[track]); ++i) out[i] = final_target(base[track] + i);
  return out;
}

LaneSample AnimationStore::sample_lane(uint32_t lane, double t) const {
  require_lane(lane);
  const layer::Sample main = layer[lane].sample(t);
  // With target 100, a main displacement of -30 and an extra one of 5, the value is 75. Velocities
  // add up in the same way.
  LaneSample out{target[lane] + main.displacement, main.velocity};
  for (uint32_t at = extra_head[lane]; at != NONE; at = extras[at].next) {
    const layer::Sample s = extras[at].layer.sample(t);
    out.value += s.displacement;
    out.velocity += s.velocity;
  }
  return out;
}

bool AnimationStore::sample_exact(uint32_t track, uint32_t generation, std::span<float> values,
                                  std::span<float> velocities) const {
  if (!valid({track, generation})) return false;
  if (values.size() < width[track] || velocities.size() < width[track])
    vorn::fatal("index out of bounds: sample outputs are narrower than the track");
  // Uses the clock's present time, so the result can be newer than what the last tick left in
  // value and velocity.
  const double t = clock_time(track);
  for (uint32_t i = 0; i < width[track]; ++i) {
    const LaneSample s = sample_lane(base[track] + i, t);
    values[i] = s.value;
    velocities[i] = s.velocity;
  }
  return true;
}

void AnimationStore::recompute(uint32_t track) {
  require_track(track);
  double due = kInfinity;
  double settles = -kInfinity;
  for (uint32_t lane = base[track]; lane < base[track] + width[track]; ++lane) {
    // Only the head is read because the chain ascends by due time.
    if (pending_head[lane] != NONE) due = std::min(due, pendings[pending_head[lane]].due);
    // Resting layers add nothing, so a track with no layer in motion gets a settle time of minus
    // infinity and counts as settled at any time.
    if (!layer[lane].resting()) settles = std::max(settles, layer[lane].end);
    for (uint32_t at = extra_head[lane]; at != NONE; at = extras[at].next) settles = std::max(settles, extras[at].layer.end);
  }
  next_due[track] = due;
  settles_at[track] = settles;
  calm_until_ = -kInfinity;  // the kept pass may have read the old times
}

void AnimationStore::set_time(double t) {
  const double dt = t - time;
  for (size_t i = 1; i < clocks.size(); ++i) {
    // A step of 0.016 at scale 0.5 advances the clock by 0.008. Paused and free clocks keep their
    // time.
    if (clocks[i].users > 0 && clocks[i].scale != 0.0f) clocks[i].time += static_cast<double>(clocks[i].scale) * dt;
  }
  time = t;
}

void AnimationStore::sample_general(uint32_t lane, double t, math::TermMemo& terms) {
  const layer::Sample main = layer[lane].sample(t, terms);
  float v = target[lane] + main.displacement;
  float dv = main.velocity;
  // Points at the index that leads to the current record, either the lane's head or the previous
  // record's next, so unlinking needs no special case for the first one.
  uint32_t* link = &extra_head[lane];
  while (*link != NONE) {
    const uint32_t at = *link;
    if (extras[at].layer.end <= t) {  // ended: unlink and recycle
      *link = extras[at].next;
      extras[at].next = extra_free;
      extra_free = at;
      // The link stays where it is, as it now leads to the record after the removed one.
      continue;
    }
    const layer::Sample s = extras[at].layer.sample(t, terms);
    v += s.displacement;
    dv += s.velocity;
    link = &extras[at].next;
  }
  value[lane] = v;
  velocity[lane] = dv;
}

void AnimationStore::pack_running_lanes() {
  packed.clear();
  for (const uint32_t track : running_list) {
    if (frozen[track]) continue;  // waits, or is paused: nothing to sample
    for (uint32_t lane = base[track]; lane < base[track] + width[track]; ++lane) {
      const layer::Layer& main = layer[lane];
      // Packed lanes hold a single main layer of a supported kind. The clock's index is kept
      // rather than its time, so the layout can serve many frames.
      if (extra_head[lane] == NONE && PackedLanes::packs(main.kind)) packed.add(lane, clock[track], main);
      else packed.general.push_back(GeneralLane{lane, clock[track]});
    }
  }
  packed.finish();
  packed.stale = false;
}

void AnimationStore::pass_over_tracks(math::TermMemo& terms) {
  moving_.clear();
  double calm_until = kInfinity;
  for (size_t i = 0; i < running_list.size();) {
    const uint32_t track = running_list[i];
    const double t = clock_time(track);
    const bool paused = clock[track] != 0 && clocks[clock[track]].scale == 0.0f;
    // Quiet means the value cannot change now: the clock is paused, or all layers have ended and
    // the next start is still ahead.
    const bool quiet = paused || (settles_at[track] <= t && next_due[track] > t);
    if (quiet && frozen[track]) {
      // Minus infinity survives every later min, so one track on a node clock rules out skipping
      // passes; calm_until is measured in the store's time only.
      calm_until = clock[track] == 0 ? std::min(calm_until, next_due[track]) : -kInfinity;
      ++i;
      continue;
    }
    if (frozen[track] != quiet) {
      frozen[track] = quiet ? 1 : 0;
      // Frozen tracks are left out of the packing, so a change either way needs a new one.
      packed.stale = true;
    }
    touched_last.push_back(TrackId{track, running_generation[i]});
    if (t >= next_due[track]) apply_due(track, t);

    const uint32_t first = base[track], last = base[track] + width[track];
    // Reads the times after due starts have run. A track with a start still scheduled is not
    // settled, even when its layers have ended.
    if (t >= settles_at[track] && next_due[track] == kInfinity) {
      for (uint32_t lane = first; lane < last; ++lane) {
        release_extras(lane);
        layer[lane] = layer::Layer{};
        // Lands exactly on the target, leaving no remainder from the last sample.
        value[lane] = target[lane];
        velocity[lane] = 0;
      }
      Meta& m = meta[track];
      events.push_back(Settled{m.node, m.prop, TrackId{track, m.generation}});
      if (m.token != 0) {
        events.push_back(Token{m.node, m.prop, m.token, true});
        m.token = 0;
      }
      leave_running(track);  // swaps the last running track into slot i, visited next
      continue;
    }
    // A track that falls quiet is sampled once more, here, and then left alone until it moves.
    if (quiet) {
      for (uint32_t lane = first; lane < last; ++lane) sample_general(lane, t, terms);
    } else {
      moving_.push_back(TrackId{track, running_generation[i]});
    }
    // Until then this track wakes, falls quiet or lands only when the store's clock moves it.
    const double changes_at = quiet ? next_due[track] : std::min(settles_at[track], next_due[track]);
    // A moving track that settles at 2.0 with a start due at 1.5 limits the calm span to 1.5.
    calm_until = clock[track] == 0 ? std::min(calm_until, changes_at) : -kInfinity;
    ++i;
  }
  calm_from_ = time;
  calm_until_ = calm_until;
}

void AnimationStore::tick() {
  // Drops just the events that were present when the last tick ended. With 3 seen and 5 stored,
  // the 2 added between ticks stay and are reported along with this tick's. The min covers a list
  // that was shortened meanwhile.
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(std::min(events_seen, events.size())));

  touched_last.clear();
  for (const TrackId& id : touched) {
    if (valid(id)) touched_last.push_back(id);
  }
  touched.clear();

  // Tracks first: due starts, settling and freezing. Sampling does not feed any of it (a start
  // samples the layers it replaces itself), so the lanes are sampled afterwards, packed.
  math::TermMemo terms;  // lanes that move together share their exponentials and sines
  // Inside the calm span a pass would only list the moving tracks again, so the kept list is used.
  // The initial bounds are an empty span, which makes the first tick take the full pass.
  if (!packed.stale && time >= calm_from_ && time < calm_until_) {
    touched_last.insert(touched_last.end(), moving_.begin(), moving_.end());
  } else {
    pass_over_tracks(terms);
  }

  // Comes after the pass, which may itself mark the layout stale by starting, freezing or settling
  // tracks.
  if (packed.stale) pack_running_lanes();
  // Index 0 is the store's clock and must exist even when there are no node clocks.
  clock_times_.resize(std::max<size_t>(clocks.size(), 1));
  clock_times_[0] = time;
  for (size_t c = 1; c < clocks.size(); ++c) clock_times_[c] = clocks[c].time;
  const double* times = clock_times_.data();
  using layer::kCritical, layer::kDecay, layer::kOverDamped, layer::kUnderDamped;
  constexpr uint8_t kFirst = PackedLanes::kFirstKind;
  sample_packed<kUnderDamped>(packed.by_kind[kUnderDamped - kFirst], times, target.data(), value.data(), velocity.data());
  sample_packed<kCritical>(packed.by_kind[kCritical - kFirst], times, target.data(), value.data(), velocity.data());
  sample_packed<kOverDamped>(packed.by_kind[kOverDamped - kFirst], times, target.data(), value.data(), velocity.data());
  sample_packed<kDecay>(packed.by_kind[kDecay - kFirst], times, target.data(), value.data(), velocity.data());
  // Lanes with extra layers or a kind that does not pack go one by one, sharing the memo of terms
  // with the pass.
  for (const GeneralLane& at : packed.general) sample_general(at.lane, times[at.clock], terms);
  events_seen = events.size();
}

bool AnimationStore::running() const {
  for (const uint32_t track : running_list) {
    // Tracks that merely wait for a scheduled start remain in the list and count as running unless
    // their clock is paused.
    if (clock[track] == 0 || clocks[clock[track]].scale != 0.0f) return true;
  }
  return false;
}

}  // namespace vorn_motion::store
