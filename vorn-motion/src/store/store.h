#pragma once
// The animation store: every animated property of one window's motion scene, as tracks of f32
// lanes kept in parallel arrays. Each lane has a target, a current value and velocity, one main
// closed-form layer and any number of additive layers; a lane may also hold scheduled starts.
// Once a frame the scene sets the store's time and calls `tick`, which samples the running
// tracks, drops ended layers, lands settled tracks and reports motion events. Freed lanes,
// tracks, layers and scheduled starts are recycled through free lists before any array grows.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/layer.h"
#include "vorn-motion/src/props.h"
#include "vorn-motion/src/store/packed_lanes.h"
#include "base/src/fx_hash.h"

namespace vorn_motion::store {

using props::NodeId;
using props::PropId;

inline constexpr uint32_t MAX_LANES = 16;
inline constexpr uint32_t NONE = 0xFFFFFFFFu;  // end of a chain, no slot
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

using Fx = vorn::FxHasher;

// A track handle: valid while the slot at `index` is live with this generation, so a handle to a
// freed and reused slot reads as stale.
struct TrackId {
  uint32_t index = 0;
  uint32_t generation = 0;
  friend bool operator==(const TrackId&, const TrackId&) = default;
};

struct Key {
  NodeId node;
  PropId prop;
  friend bool operator==(const Key&, const Key&) = default;
};
template <class State>
void fx_hash_value(State& state, const Key& key) {
  state.add(key.node.value);
  state.add(key.prop.value);
}

struct Meta {
  NodeId node;
  uint64_t token = 0;  // completion token of the running animation; 0 for none
  double token_end = -kInfinity;
  uint32_t generation = 0;
  uint32_t revision = 0;  // bumped by every direct set and every committed start
  uint32_t next_of_node = NONE;
  PropId prop;
  uint8_t kind = 0;  // precision class, 0 to 9: settle tolerances and reduced-motion rule
  bool live = false;
};

// An additive layer of one lane, chained to the lane's next one.
struct Extra {
  layer::Layer layer;
  uint32_t next = NONE;
};

// A start that waits for its due time (in the lane's clock). NaN velocity means none: the lane's
// own velocity at the due time is used. Chains stay in ascending `due`.
struct Pending {
  curve::Curve curve = curve::Instant{};
  double due = 0;
  float target = 0;
  float velocity = 0;
  uint32_t next = NONE;
  curve::Layering layering = curve::Layering::Replace;  // resolved: Replace or Add
};

// A node clock with its own speed. Index 0 stands for the store's own clock.
struct SubClock {
  double time = 0;
  float scale = 1;  // 0 = paused
  uint32_t users = 0;  // nodes on this clock; 0 marks a free clock
};

// A track that came to rest in a tick.
struct Settled {
  NodeId node;
  PropId prop;
  TrackId track;
  friend bool operator==(const Settled&, const Settled&) = default;
};

// A tagged animation ended: completed when it ran to rest, not when it was replaced, set
// directly, cut short by a new start, or its track was freed.
struct Token {
  NodeId node;
  PropId prop;
  uint64_t token = 0;
  bool completed = false;
  friend bool operator==(const Token&, const Token&) = default;
};

using MotionEvent = std::variant<Settled, Token>;

struct LaneSample {
  float value = 0, velocity = 0;
};

// How often moving lanes were sent somewhere else, and how much speed those changes of mind
// lost or gained, since a trace last took the record.
struct RetargetStats {
  uint64_t lanes = 0;
  float velocity_error = 0;  // summed |speed the new motion starts with - speed it had|, per second
};

struct Tolerances {
  float position = 0, velocity = 0;
};

class AnimationStore {
 public:
  AnimationStore();

  // --- tracks -----------------------------------------------------------------------------
  // The track of (node, prop), created resting at `initial` (n lanes) when new. An existing key
  // must have width n; a new one needs 1 <= n <= MAX_LANES.
  uint32_t ensure(NodeId node, PropId prop, uint8_t kind, std::span<const float> initial, uint32_t n);
  void check_lanes(uint32_t track, uint32_t n) const;
  std::optional<uint32_t> find(NodeId node, PropId prop) const;
  TrackId id_of(uint32_t track) const {
    require_track(track);
    return {track, meta[track].generation};
  }
  bool valid(TrackId id) const;
  // Releases a live track; does not unlink it from its node's list (callers unlink, then free).
  void free_track(uint32_t track);
  void unlink_node(NodeId node, uint32_t track);
  // Puts every lane at rest at its value.
  void set_raw(uint32_t track, std::span<const float> values);

  // --- reading ----------------------------------------------------------------------------
  std::optional<std::span<const float>> values_of(uint32_t track, uint32_t generation) const;
  // Each lane's final target: its last scheduled start's, else its own.
  bool targets_of(uint32_t track, uint32_t generation, std::span<float> out, uint32_t n) const;
  std::array<float, 4> lane_targets_4(uint32_t track) const;
  float final_target(uint32_t lane) const;
  LaneSample sample_lane(uint32_t lane, double t) const;
  bool sample_exact(uint32_t track, uint32_t generation, std::span<float> values, std::span<float> velocities) const;

  // --- the frame ----------------------------------------------------------------------------
  // Sets the store's time; node clocks in use advance by their scale.
  void set_time(double t);
  void tick();
  // Whether any animation can still move (paused node clocks do not count).
  bool running() const;
  void recompute(uint32_t track);

  // --- scheduled starts and node time -----------------------------------------------------------
  void push_pending(uint32_t lane, const Pending& pending);
  void apply_due(uint32_t track, double t);
  void commit_scheduled(uint32_t track, uint64_t token, double token_end);
  // The store time of the next due start, when every running track is merely waiting for one.
  std::optional<double> waiting_until() const;
  double node_time(NodeId node) const;
  float node_time_scale(NodeId node) const;
  void set_node_time_scale(NodeId node, float scale);
  double clock_time(uint32_t track) const { return clock[track] == 0 ? time : clocks[clock[track]].time; }
  // Moves a track's targets and values by deltas while its motion carries on around them.
  void translate(uint32_t track, std::span<const float> deltas);

  // --- starting animations --------------------------------------------------------------------
  // Starts (or schedules) every lane of the track toward `targets`; true when any lane was.
  // `velocities`, when given, overrides the request's velocity rule lane by lane.
  bool animate_raw(uint32_t track, std::span<const float> targets, uint32_t n, const curve::Anim& anim,
                   std::optional<std::span<const float>> velocities = std::nullopt);
  // The same for the n lanes from lane `first` of the track, leaving its other lanes alone.
  bool animate_lanes(uint32_t track, uint32_t first, std::span<const float> targets, uint32_t n,
                     const curve::Anim& anim, std::optional<std::span<const float>> velocities = std::nullopt);
  void start_lane(uint32_t lane, const curve::Curve& curve, curve::Layering layering, bool has_velocity, double t,
                  float target, float velocity, float eps_pos, float eps_vel);
  // Settle tolerances of a precision class.
  Tolerances tolerances(uint8_t kind) const;

  // --- per-lane state ---
  std::vector<float> target, value, velocity;
  std::vector<layer::Layer> layer;
  std::vector<uint32_t> extra_head, pending_head;
  std::vector<curve::Curve> curve;

  // --- per-track state ---
  std::vector<uint32_t> base;
  std::vector<uint8_t> width;
  std::vector<double> settles_at, next_due;
  std::vector<uint32_t> running_slot, clock;
  std::vector<uint8_t> frozen;
  std::vector<Meta> meta;

  // --- recycling, lists and maps ---
  std::array<std::vector<uint32_t>, MAX_LANES + 1> free_lanes;  // lane bases by width
  std::vector<uint32_t> free_tracks;
  std::vector<uint32_t> running_list;  // tracks that need sampling, unordered
  std::vector<uint32_t> running_generation;  // beside running_list: each track's generation
  PackedLanes packed;  // what the tick samples, rebuilt when marked stale
  std::vector<TrackId> touched, touched_last;
  std::vector<Extra> extras;
  uint32_t extra_free = NONE;
  std::vector<Pending> pendings;
  uint32_t pending_free = NONE;
  std::vector<MotionEvent> events;
  size_t events_seen = 0;
  std::vector<SubClock> clocks;
  std::vector<uint32_t> free_clocks;
  vorn::FxHashMap<Key, uint32_t> tracks;
  vorn::FxHashMap<NodeId, uint32_t> node_first;
  vorn::FxHashMap<NodeId, uint32_t> node_clock;

  double time = 0;
  float pixel_scale = 2.0f;
  bool reduced_motion = false;
  // Kept only while a trace asks for it.
  std::optional<RetargetStats> retargets;

 private:
  // Out-of-range indexes are broken invariants: they stop the program.
  void require_track(uint32_t track) const;
  void require_lane(uint32_t lane) const;
  void leave_running(uint32_t track);
  void join_running(uint32_t track);
  // Samples a lane through its layers, dropping additive layers that ended.
  void sample_general(uint32_t lane, double t, math::TermMemo& terms);
  // Due starts, settling and freezing, track by track; keeps what the next passes can skip.
  void pass_over_tracks(math::TermMemo& terms);
  void pack_running_lanes();
  void release_extras(uint32_t lane);
  void release_pendings(uint32_t lane);
  uint32_t alloc_extra(const layer::Layer& l, uint32_t next);
  void drop_token(uint32_t track);  // a carried token ends uncompleted
  void shift_track_times(uint32_t track, double delta);

  std::vector<double> clock_times_;  // the tick's time of each clock, by index

  // The track pass's outcome, kept for the frames it would change nothing. While every running
  // track is on the store's clock and nothing marked the packed lanes stale since the last pass, a
  // pass at a store time in [calm_from_, calm_until_) starts, settles, freezes and wakes nothing:
  // it only reports the moving tracks, which are `moving_`, in the order the pass visits them.
  double calm_from_ = kInfinity, calm_until_ = -kInfinity;
  std::vector<TrackId> moving_;
};

}  // namespace vorn_motion::store
