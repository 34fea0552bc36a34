/*
 * Turns the row heights of a new layout into targets for per-row growth tracks, so that rows grow,
 * fade out or snap instead of jumping. For each node with growth it gathers the direct children,
 * merges them with the rows of the last commit, updates each row's track, then adjusts scroll
 * keeps and reveals and stores the stack again. Tracks, stacks and keeps live in the context and
 * outlast the call, while the child and order lists there are scratch refilled for every stack.
 * Nodes must be in document order, since subtrees are found by scanning forward.
 */
#include "vorn/src/runtime/commit/apply_growth.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/src/fatal.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn/src/el/tx.h"
#include "vorn/src/runtime/paint/last_build.h"
#include "vorn/src/runtime/types.h"

namespace vorn::runtime::apply_growth {
namespace {

// The largest gap between a track's current and target height that still counts as settled.
constexpr float kSettled = 1.0f / 128.0f;
constexpr double kLeaveFor = 0.15;
// Added to the time of a width change: until the first, new heights are only held as pending;
// until the second, streaming rows may still shrink.
constexpr std::pair<double, double> kSettleAfterWidthChange{0.12, 0.4};

float top(const types::Node& n) { return n.layout_result[1]; }
float bottom(const types::Node& n) { return n.layout_result[3]; }
float rect_width(const types::Node& n) { return n.layout_result[6]; }
bool has_growth(const types::Node& n) { return n.cold.present() && static_cast<bool>(n.cold->growth); }
bool vertical_viewport(const types::Node& n) {
  return n.cold.present() && n.cold->scroll.has_value() && n.cold->scroll_x != 1;
}

// The scroll viewport a stack scrolls in: the first vertical viewport above it.
std::optional<size_t> enclosing_viewport(std::span<const types::Node> nodes, size_t stack) {
  // The search starts at the parent, so a stack that scrolls by itself is not its own viewport.
  for (auto p = nodes[stack].parent; p; p = nodes[*p].parent) {
    if (*p >= nodes.size()) vorn::fatal("apply: parent index out of range");
    if (vertical_viewport(nodes[*p])) return *p;
  }
  return std::nullopt;
}

// A track put at `height` at once, with every motion cleared.
void snap_track(growth::GrowTrack& t, float height, bool streams, bool grow_only) {
  // With no gap, velocity or distance left, `track_moving` reports false right after this.
  t.current = t.target = height;
  t.velocity = 0;
  t.lift_active = false;
  t.lift_intercept = t.lift_slope = t.settled_lift = 0;
  t.riding = false;
  t.ride_goal = 0;
  t.min_duration = 0;
  t.distance = 0;
  t.set_kind(streams, grow_only, std::nullopt);
}

template <class Map, class Pred>
void erase_where(Map& map, Pred&& pred) {
  for (auto it = map.begin(); it != map.end();) {
    if (pred(it->first)) {
      // The iterator steps on before its entry is erased, because erasing invalidates it.
      map.erase(it++);
    } else {
      ++it;
    }
  }
}

// A row index into the new nodes, with its riding state from before `set_kind` cleared it.
struct Lifted {
  size_t row;
  bool was_riding;
};

// A grown row at the end of a pinned viewport (or one already riding) rides up instead of
// pushing content down; elsewhere the node below it is held in place by a keep.
void ride_from_end(GrowthCtx& ctx, paint_tracks::LastBuild& old_index, size_t viewport, const Lifted& lifted) {
  const auto& nodes = ctx.nodes;
  const types::Node& v = nodes[viewport];
  const types::ScrollState* state = nullptr;
  if (const auto it = ctx.scroll_states->find(v.id); it != ctx.scroll_states->end()) state = &it->second;
  const bool pinned = state && state->stuck;
  if (!lifted.was_riding && !pinned) return;

  // Finds the first node past the row's subtree. For row 5 with nodes 6, 7 and 8 under parents 5,
  // 6 and 3, `end` is 8.
  size_t end = lifted.row + 1;
  while (end < nodes.size() && nodes[end].parent && *nodes[end].parent >= lifted.row) ++end;

  std::vector<std::string_view> before_end;
  before_end.reserve(end);
  for (size_t i = 0; i < end; ++i) before_end.push_back(nodes[i].path);
  sticky::drop_keeps_anchored(*ctx.keeps, v.path, before_end);

  // Drawn boxes are indexed like the old nodes, so they are usable only when current and equal in
  // number.
  const bool drawn_current = ctx.boxes_current && ctx.drawn_boxes.size() == ctx.old_nodes.size();
  if (!pinned && drawn_current && end < nodes.size() && nodes[end].path.starts_with(v.path)) {
    const auto below = old_index.find(nodes[end].id);
    const auto port = old_index.find(v.id);
    if (below && port) {
      // The viewport's earlier keeps go first, leaving this one to hold the node below at its
      // drawn distance from the viewport's top: drawn at 340 in a viewport at 100, it is kept at
      // 240.
      sticky::drop_keeps_of(*ctx.keeps, v.path);
      ctx.keeps->push_back({nodes[end].path, v.path, ctx.drawn_boxes[*below][1] - ctx.drawn_boxes[*port][1],
                            std::nullopt, std::nullopt});
    }
  }

  if (!(drawn_current || ctx.old_nodes.empty())) return;
  float ride = 0;
  const auto row_before = old_index.find(nodes[lifted.row].id);
  const auto port_before = old_index.find(v.id);
  if (row_before && port_before && *port_before < ctx.drawn_scales.size() && ctx.drawn_scales[*port_before] > 1e-4f) {
    // Drawn distances are divided by the viewport's scale to get back to layout units: a row at
    // 300 in a viewport at 100 with scale 2 gives 100. A row above the viewport's top gives 0.
    ride = std::max((ctx.drawn_boxes[*row_before][1] - ctx.drawn_boxes[*port_before][1]) / ctx.drawn_scales[*port_before],
                    0.0f);
  }
  if (const auto t = ctx.tracks->find(nodes[lifted.row].id); t != ctx.tracks->end()) {
    // The target is already the new height here, so this is the growth not yet shown: target 120,
    // current 80 and lift 10 leave 30.
    const float extra = std::max(t->second.target - t->second.current - t->second.lift(), 0.0f);
    t->second.ride_up(ride + extra);
  }
}

}  // namespace

bool track_moving(const growth::GrowTrack& t) {
  return std::abs(t.current - t.target) > kSettled || std::abs(t.velocity) > 0.5f || t.distance > 0.01f;
}

void take_hidden_above(types::ScrollState& state, float hidden_total) {
  // All three positions shift by the same amount and stop at zero: with 120 hidden, an offset of
  // 500 becomes 380 and one of 80 becomes 0.
  state.offset_y = std::max(state.offset_y - hidden_total, 0.0);
  state.range = std::max(state.range - hidden_total, 0.0);
  if (state.glide_to) state.glide_to = std::max(*state.glide_to - hidden_total, 0.0);
}

void apply_growth(GrowthCtx& ctx) {
  const auto& nodes = ctx.nodes;
  const el::tx::Tx& tx = *ctx.tx;
  // The spring's duration plus 15 percent becomes the minimum duration of a height change; without
  // a spring it is zero.
  const float settle_bound = tx.spring ? tx.spring->duration * 1.15f : 0.0f;
  const double leave_until = ctx.motion_now + kLeaveFor;
  const std::pair<double, double> settle_from_change{ctx.motion_now + kSettleAfterWidthChange.first,
                                                     ctx.motion_now + kSettleAfterWidthChange.second};
  const bool early = ctx.first_commit || tx.instant;
  paint_tracks::LastBuild old_index(ctx.old_nodes);
  std::vector<Lifted> lifted;

  for (size_t s = 0; s < nodes.size(); ++s) {
    const types::Node& stack_node = nodes[s];
    if (!has_growth(stack_node)) continue;
    const bool snap_node = ctx.snap_all || stack_node.instant;

    // Children of the stack, in document order.
    auto& children = *ctx.children;
    auto& child_ids = *ctx.child_ids;
    auto& seen = *ctx.seen;
    children.clear(), child_ids.clear(), seen.clear();
    for (size_t i = s + 1; i < nodes.size(); ++i) {
      // Deeper descendants have a parent index above `s` and are skipped below; the first parent
      // index under `s` ends the subtree.
      if (!nodes[i].parent || *nodes[i].parent < s) break;  // past the stack's subtree
      if (*nodes[i].parent != s) continue;
      children.push_back(i);
      child_ids.push_back(nodes[i].id);
      seen.insert(nodes[i].id);
    }

    types::Stack stack;
    const bool had_stack = ctx.stacks->contains(stack_node.id);
    // The stack leaves the map here and returns only at the end of the loop body, so an exit in
    // between would lose its state.
    if (had_stack) stack = std::move(ctx.stacks->extract(stack_node.id).mapped());
    const bool animated = had_stack && !tx.instant;
    const bool wiped = ctx.wiped && ctx.wiped->contains(stack_node.id);
    const bool check_unseen = wiped && ctx.unseen_ids && !ctx.unseen_ids->empty();

    // Row order: rows that left and still show stay a moment to fade out.
    const bool drop_leaving = !animated || snap_node || wiped;
    FxHashSet<NodeId> placed;
    merge_rows(
        stack.rows, child_ids, seen,
        [&](NodeId r) {
          const auto t = ctx.tracks->find(r);
          if (t != ctx.tracks->end() && t->second.current > 0.01f && !drop_leaving &&
              (!check_unseen || !ctx.unseen_ids->contains(r))) {
            // `try_emplace` keeps the first deadline, so further commits during the fade do not
            // prolong it.
            stack.leaving.try_emplace(r, leave_until);
            return true;
          }
          // The track goes as well, so a row that returns later starts with a new one.
          ctx.tracks->erase(r);
          stack.leaving.erase(r);
          return false;
        },
        *ctx.order, placed);

    // Stack geometry and settling.
    const bool changed = (animated && (ctx.viewport[0] != stack.viewport_w || ctx.viewport[1] != stack.viewport_h)) ||
                         snap_node;
    // Stored only after the comparison above, which needs the size from the last commit.
    stack.viewport_w = ctx.viewport[0];
    stack.viewport_h = ctx.viewport[1];
    const bool fresh = !animated;
    const bool hard = fresh || early;
    if (hard || ctx.reduced_motion) {
      stack.settle = {0, 0};
      stack.pending.clear();
    } else if (std::abs(rect_width(stack_node) - stack.width) > 0.25f) {
      // A change at time 10 gives the deadlines 10.12 and 10.4.
      stack.settle = settle_from_change;
    }
    stack.width = rect_width(stack_node);
    // A pending height for a departed row would otherwise keep the stack marked as growing.
    erase_where(stack.pending, [&](NodeId r) { return !seen.contains(r); });
    if (!children.empty()) {
      stack.lead = top(nodes[children.front()]) - top(stack_node);
      stack.tail = bottom(stack_node) - bottom(nodes[children.back()]);
    } else {
      // Without rows the lead stays as last measured and the rest of the height is tail: height 60
      // and lead 10 give 50.
      stack.tail = bottom(stack_node) - top(stack_node) - stack.lead;
    }

    lifted.clear();
    for (const size_t i : children) {
      const types::Node& row = nodes[i];
      const NodeId r = row.id;
      float height = bottom(row) - top(row);
      stack.leaving.erase(r);
      stack.offsets[r] = top(row) - top(stack_node);
      const bool streams = row.element_flags[0] != 0;
      const bool grow_only = row.element_flags[1] != 0 && !streams;

      auto found = ctx.tracks->find(r);
      if (found == ctx.tracks->end()) {
        growth::GrowTrack t;
        // Such rows appear at full height at once; other new rows reach it through the retargeting
        // below.
        if (fresh || snap_node || row.quiet_mount) {
          t.current = t.target = height;
        } else {
          t.kind = streams;
          t.distance_mode = grow_only;
          t.min_duration = settle_bound;
        }
        found = ctx.tracks->emplace(r, t).first;
      }
      growth::GrowTrack& track = found->second;
      const bool was_riding = track.riding;  // setting the kind ends a ride
      track.set_kind(streams, grow_only, std::nullopt);

      const bool settled = !changed;
      bool snap = false;
      if (settled || streams) {
        snap = hard || ctx.reduced_motion;
        if (!snap && streams && !ctx.viewport_changed && ctx.motion_now >= stack.settle.second) {
          // With current 90 and target 120, a new height of 80 is raised to 90.
          height = std::max(height, std::min(track.current, track.target));  // never below what it shows
        }
      } else {
        // After a viewport change, a row whose height did not change may finish its motion; one
        // whose height did change snaps.
        snap = hard || std::abs(height - track.target) > 1e-4f || ctx.reduced_motion;
      }
      if (snap) {
        snap_track(track, height, streams, grow_only);
        stack.pending.erase(r);
        stack.slides.land(r);
        continue;
      }
      if (ctx.motion_now < stack.settle.first) {
        // The track keeps its old target meanwhile, so a width change still in progress does not
        // set off a motion at each step.
        stack.pending[r] = height;
        continue;
      }
      stack.pending.erase(r);
      if (std::abs(height - track.target) > 1e-4f) track.min_duration = settle_bound;
      // This compares with the old target, so it must run before `retarget`.
      if (height - track.target > 1e-4f && track.lift() > 0) lifted.push_back({i, was_riding});
      track.retarget(height);
    }

    // Keep the reader's view steady.
    const auto viewport = enclosing_viewport(nodes, s);
    if (viewport) {
      for (const Lifted& l : lifted) ride_from_end(ctx, old_index, *viewport, l);
    }
    // A newly appended last row becomes the target of a reveal of the list's end.
    if (viewport && !children.empty() && !ctx.scene->contains(nodes[children.back()].id)) {
      // Only the first matching reveal is moved to the new row.
      for (sticky::Reveal& reveal : *ctx.reveals) {
        if (reveal.viewport == nodes[*viewport].path && reveal.at_end) {
          reveal.target = nodes[children.back()].path;
          break;
        }
      }
    }

    // Stack flags.
    if (!stack.pending.empty()) {
      // Heights still held back count as growth to come, whatever the tracks show.
      stack.growing = stack.moving = true;
    } else {
      stack.growing = stack.moving = false;
      // The merged order includes leaving rows, so their motion counts too.
      for (const NodeId r : *ctx.order) {
        const auto t = ctx.tracks->find(r);
        if (t == ctx.tracks->end()) continue;
        stack.growing = stack.growing || t->second.target - t->second.current > kSettled;
        stack.moving = stack.moving || track_moving(t->second);
      }
      stack.moving = stack.moving || stack.growing;
    }
    // Leaving rows keep their last offset, as this layout gives them no position.
    erase_where(stack.offsets, [&](NodeId r) { return !seen.contains(r) && !stack.leaving.contains(r); });

    // Needs both the previous rows and the new order, so it must come before the swap.
    stack.reorder.measure(!(fresh || snap_node || tx.no_layout_motion || ctx.reduced_motion), stack.rows, *ctx.order,
                          stack.gap, *ctx.tracks);
    std::swap(stack.rows, *ctx.order);  // the previous rows' buffer goes back to the scratch
    ctx.stacks->insert_or_assign(stack_node.id, std::move(stack));
  }
}

}  // namespace vorn::runtime::apply_growth
