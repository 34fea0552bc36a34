#pragma once
// The retained motion scene of one window: a tree of nodes whose animated properties live in one
// animation store. Once a frame the scene ticks the store, ends enters and exits whose presence
// animation finished, lands flights that came to rest and turns every changed node into a
// `Presented` record for painting. Everything runs on the window's main thread at the clock it is
// given, so a headless run at virtual time behaves exactly like a live one.
//
// Nodes are flat records in one list, found through one hash map; slots are reused last in, first
// out. Each node caches the handles of its twelve own properties so presenting it needs no hash
// lookups, and only dirty nodes are presented.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/scene/layout_anim.h"
#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/scene/presented.h"
#include "vorn-motion/src/scene/scene_trace.h"
#include "vorn-motion/src/spring.h"
#include "vorn-motion/src/store/store.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn-motion/src/transition.h"
#include "base/src/fx_hash.h"

namespace vorn_motion::scene {

// What the commit hands over when it mounts a node.
struct NodeInsert {
  std::optional<NodeId> parent;
  value::Rect rest;  // laid-out frame relative to the parent's content origin
  value::Corners radius;
  value::Color fill;
  transition::Transition transition;
  float opacity = 1;
};

// The result of one frame turn. The spans point into the scene and stay valid until it changes.
struct SceneFrame {
  std::span<const Presented> presented;
  std::span<const NodeId> removed;  // ids removed since the previous frame
  std::span<const store::MotionEvent> events;
  bool animating = false;
};

// Exact values and velocities of every lane of a track, zero-padded.
struct TrackSample {
  std::array<float, store::MAX_LANES> values{};
  std::array<float, store::MAX_LANES> velocities{};
};

// Edges (x0, y0, x1, y1) and their velocities.
struct ExactEdges {
  std::array<float, 4> edges{};
  std::array<float, 4> velocities{};
};

// Drawn offset of a flying node from where its layout puts it, and how fast that gap changes.
struct PathLead {
  float dx = 0, dy = 0, dvx = 0, dvy = 0;
};

struct SamplingError {
  uint32_t count = 0;  // four per node compared
  float largest = 0;   // device pixels
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // --- lookup (absent ids answer none or false) ---------------------------------------------
  // The operations named `..._at` below take the node's slot, for a caller that does several to
  // one node and looks it up once; the slot must be live.
  bool contains(NodeId id) const { return index.contains(id); }
  std::optional<uint32_t> slot(NodeId id) const;
  std::optional<std::pair<Phase, uint32_t>> phase(NodeId id) const;  // (phase, exit serial)
  // While the node moves: the snapped world rectangle it will come to rest at.
  std::optional<value::Rect> rest(NodeId id) const;
  // The world rectangle as last presented, snapped.
  std::optional<value::Rect> world(NodeId id) const;
  std::optional<Presented> presented(NodeId id) const;
  // The current lanes of a cached own-property track while its handle is valid. Ids from 12 up
  // are not cached here and stop the program.
  std::optional<std::span<const float>> values(uint32_t slot, PropId prop) const;
  std::optional<TrackSample> sample(TrackId track) const;

  // --- clock and switches ------------------------------------------------------------------
  // Sets the clock; node clocks advance by their own speed, paused ones stay.
  void set_time(double t) { store.set_time(t); }
  // Stores max(s, 1) (NaN gives 1) and returns it; a change re-presents every node.
  float set_pixel_scale(float s);
  void set_reduced_motion(bool on);
  void trace_name(NodeId id, std::optional<std::string_view> name);
  void trace_namespace(NodeId id, std::optional<std::pair<std::string_view, std::string_view>> ns);

  // --- the frame -------------------------------------------------------------------------------
  SceneFrame frame();
  // Presents nodes that changed since the frame; with a trace their records also join the next frame.
  void present();
  void present_dirty();
  void rebuild_order();

  // --- removal without exit ------------------------------------------------------------------------
  void remove_now(uint32_t slot);
  void unmount(NodeId id);

  // --- property operations -------------------------------------------------------------------------
  // The current value: the track's lanes, else the base value; none without either.
  template <class T>
  std::optional<T> get(NodeId id, PropId prop) const;
  // Puts the property at `value` at once. Never animates.
  template <class T>
  void set(NodeId id, PropId prop, uint8_t kind, const T& value);
  // Animates from where the property is toward `target`.
  template <class T>
  void animate(NodeId id, PropId prop, uint8_t kind, const T& target, const spring::Spring& spring);
  template <class T>
  void animate(NodeId id, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim);
  template <class T>
  void animate_at(uint32_t slot, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim);
  // The frame as the scene keeps it, edges (x0, y0, x1, y1): the track's lanes, else the rest
  // rectangle's edges. Compare laid-out rectangles with `value::edges_match`.
  std::optional<std::array<float, 4>> frame_edges(NodeId id) const;
  // Present, not flying, showing exactly `rect` as its frame and with nothing running.
  bool is_resting_at(NodeId id, const value::Rect& rect) const;
  // Makes `rect` the rest rectangle and the frame at once, ending any flight.
  void land_frame(NodeId id, const value::Rect& rect);
  // The "frame" property at `rect` at once; the rest rectangle is left alone.
  void track_set(uint32_t slot, const value::Rect& rect);
  // Records an animation start for the trace; nothing without one.
  void intent(NodeId id, uint32_t bits, float seconds);
  template <class T>
  std::optional<T> base(uint32_t slot, PropId prop) const;
  // For own properties: whether a handle is cached (valid or not); otherwise whether the store has it.
  bool has_track(uint32_t slot, PropId prop) const;
  template <class T>
  bool at_base(uint32_t slot, PropId prop, const T& value) const;
  // Gives a property with a base value a track resting there.
  void ensure_prop(uint32_t slot, PropId prop, uint8_t kind);
  template <class T>
  void track_animate(uint32_t slot, PropId prop, uint8_t kind, const T& target, const curve::Anim& anim);

  // --- presence ------------------------------------------------------------------------------------
  void insert_delayed(NodeId id, const NodeInsert& insert, bool animate, float delay);
  void remove(NodeId id);  // starts the exit
  void revive(uint32_t slot);  // an exit turns back into an enter
  void reenter(NodeId id);     // a present node plays its enter again
  void present_now(uint32_t slot);
  void enter_now(NodeId id);
  void land_waiting(NodeId id);  // shows at once a node whose enter has not visibly begun
  void set_transition(NodeId id, const transition::Transition& t);
  void set_transition_at(uint32_t slot, const transition::Transition& t);

  // --- layout travel -------------------------------------------------------------------------------
  void set_frame_drawn(NodeId id, const value::Rect& rect, const LayoutAnim& anim, const DrawnOffset& offset = {});
  void set_frame_drawn_at(uint32_t slot, const value::Rect& rect, const LayoutAnim& anim, const DrawnOffset& offset = {});
  void start_path(uint32_t slot, const std::array<float, 4>& from, const std::array<float, 4>& velocities,
                  const LayoutAnim& anim);
  void end_path(uint32_t slot);
  void land_path(NodeId id);
  std::optional<PathLead> path_lead(NodeId id) const;
  void launch(NodeId id, const value::Rect& from, const LayoutAnim& anim);
  void match_geometry_offset(NodeId old_id, NodeId new_id, const LayoutAnim& anim, value::Vec2 offset);
  void set_ride_trailing(NodeId id, bool on);
  void set_ride_trailing_at(uint32_t slot, bool on);
  void rebase_trailing(uint32_t slot, float dx);

  // --- exact geometry --------------------------------------------------------------------------------
  DualRect world_dual(uint32_t slot) const;
  ExactEdges exact_world(uint32_t slot) const;
  DualPoint origin_dual(uint32_t slot) const;
  DualRect laid_dual(uint32_t slot) const;
  DualRect path_dual(uint32_t slot, const TravelPath& path, value::Vec2 ancestors) const;
  SamplingError sampling_error() const;

  // --- state -------------------------------------------------------------------------------------------
  store::AnimationStore store;  // also holds the clock, the pixel scale and the reduced-motion flag
  std::unique_ptr<SceneTrace> trace;
  std::vector<Node> nodes;
  std::vector<Rest> rests;
  std::vector<uint32_t> free;
  std::vector<uint32_t> order;  // parents before children, breadth first from the roots
  bool order_dirty = false;
  std::vector<Presented> frame_list;
  std::vector<Presented> pending;  // presented between frames while a trace is attached
  std::vector<NodeId> removed;
  size_t reported = 0;
  std::vector<uint32_t> finishing;
  std::vector<uint32_t> paths;  // slots with a travel path
  std::vector<Intent> intents;  // kept only while a trace is attached
  vorn::FxHashMap<NodeId, uint32_t> index;
  // How many times a node left the present phase or the scene. While the count stands, every
  // node seen present is present still, so a caller that checked a run of nodes may keep its
  // answer instead of looking each node up again.
  uint64_t presence_lost = 0;
  uint32_t first_root = NONE, last_root = NONE;
  // While set, asking a running animation for the target it already heads to changes nothing.
  bool same_target_guard = false;

 private:
  Node& node_at(uint32_t slot);
  const Node& node_at(uint32_t slot) const;
  // The track index of a cached own property while its handle is valid.
  std::optional<uint32_t> own_track(const Node& node, PropId prop) const {
    const auto& handle = node.props[prop.value];
    if (handle && store.valid(*handle)) return handle->index;
    return std::nullopt;
  }
  bool own_running(const Node& node, PropId prop) const;
  void note_change(uint32_t slot, PropId prop, const store::Changed& result);
  std::optional<std::array<float, store::MAX_LANES>> base_lanes(uint32_t slot, PropId prop) const;

  // Presence helpers.
  std::optional<store::LaneSample> presence_sample(const Node& node) const;  // exact, at the clock
  void set_presence(uint32_t slot, float value);
  void animate_presence(uint32_t slot, float target, const spring::Spring& spring, float delay);

  // Geometry helpers.
  value::Vec2 ancestors_origin(uint32_t slot) const;
  DualPoint origin_from(uint32_t slot, const DualRect& world) const;
  bool ancestor_moving(uint32_t slot) const;
  void set_frame_lanes(uint32_t slot, const std::array<float, 4>& edges);
  void present_node(uint32_t slot, bool parent_dirty, bool own_dirty);
};

}  // namespace vorn_motion::scene

#include "vorn-motion/src/scene/property.h"
