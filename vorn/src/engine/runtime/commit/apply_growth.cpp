#include "vorn/src/engine/runtime/commit/apply_growth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/src/fatal.h"
#include "vorn-motion/src/scene/scene.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/commit/replaced_lists.h"
#include "vorn/src/engine/runtime/paint/tracks/last_build.h"
#include "vorn/src/engine/runtime/turn/geometry/turn_geometry.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/engine/runtime/virtual/remount.h"
#include "vorn/src/text/engine/line_break.h"

namespace vorn::runtime::apply_growth {
namespace {

constexpr float kSettled = 1.0f / 128.0f;
constexpr double kLeaveFor = 0.15;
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
  for (auto p = nodes[stack].parent; p; p = nodes[*p].parent) {
    if (*p >= nodes.size()) vorn::fatal("apply: parent index out of range");
    if (vertical_viewport(nodes[*p])) return *p;
  }
  return std::nullopt;
}

// A track put at `height` at once, with every motion cleared.
void snap_track(growth::GrowTrack& t, float height, bool streams, bool grow_only,
                const std::optional<growth::TrackSpec>& limit) {
  t.current = t.target = height;
  t.velocity = 0;
  t.lift_active = false;
  t.lift_intercept = t.lift_slope = t.settled_lift = 0;
  t.riding = false;
  t.ride_goal = 0;
  t.follow = false;
  t.follow_rate = 0;
  t.min_duration = 0;
  t.distance = 0;
  t.set_kind(streams, grow_only, limit);
}

template <class Map, class Pred>
void erase_where(Map& map, Pred&& pred) {
  for (auto it = map.begin(); it != map.end();) {
    if (pred(it->first)) {
      map.erase(it++);
    } else {
      ++it;
    }
  }
}

struct Lifted {
  size_t row;
  bool was_riding;
};

// What the reveal requests of this commit mean for a stack that is a virtual list: whether a
// reveal waits on its viewport, and whether its rows may simply appear (`free`: the viewport
// does not stick to its end and nothing asks to be revealed in it) or appear because a request
// scrolls to them (`free_revealing`).
struct RevealView {
  bool pending = false;
  bool free = false;
  bool free_revealing = false;
};

using commit::remount::subtree_end;

RevealView reveal_view(const GrowthCtx& ctx, const el::virtual_list::VirtualList& list) {
  RevealView out;
  const auto& nodes = ctx.nodes;
  out.pending = std::any_of(ctx.reveals->begin(), ctx.reveals->end(),
                            [&](const sticky::Reveal& r) { return r.viewport_path == list.viewport_path; });
  bool revealing = false;
  for (const reveal::ScrollReveal& request : ctx.tx->reveals) {
    const auto scope = request.second_key ? std::optional<std::string_view>(*request.second_key) : std::nullopt;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const types::Node& n = nodes[i];
      if (!n.parent || !n.named(request.key) || !flatten::in_scope(nodes[*n.parent].path, scope)) continue;
      const auto port = enclosing_viewport(nodes, i);
      revealing = revealing || (port && nodes[*port].path == list.viewport_path);
      break;  // the first node that answers decides
    }
  }
  const bool kept = std::any_of(ctx.keeps->begin(), ctx.keeps->end(),
                                [&](const sticky::Keep& k) { return k.viewport_path == list.viewport_path; });
  if (kept || !ctx.path_ids) return out;
  const auto id = ctx.path_ids->find(list.viewport_path);
  if (id == ctx.path_ids->end()) return out;
  const auto state = ctx.scroll_states->find(id->second);
  if (state == ctx.scroll_states->end()) return out;
  out.free = !state->second.stuck && !revealing;
  out.free_revealing = !state->second.stuck && revealing;
  return out;
}

// The last streaming text of a row's subtree: its last line still fills up, so the row's
// height leaves that line's unfilled share out and the line grows in as text arrives.
float stream_lag(const GrowthCtx& ctx, size_t row) {
  const auto& nodes = ctx.nodes;
  for (size_t i = subtree_end(nodes, row); i-- > row;) {
    const types::Node& n = nodes[i];
    if (!n.text || n.text->pace < 0) continue;
    if (!n.text_layout) return 0;
    const auto& box = n.layout_result;
    const float width = (box[2] - box[0] - box[8] - box[10]) * ctx.pixel_scale;
    return text::line_metrics::stream_height_lag(*n.text_layout, width, ctx.pixel_scale);
  }
  return 0;
}

// The limit a growth row's track runs under: the row's own spec, bounded where its bottom
// would pass the visible bottom the last paint showed it at.
std::optional<growth::TrackSpec> growth_limit(const GrowthCtx& ctx, paint_tracks::LastBuild& old_index,
                                              const types::Node& row, const growth::GrowTrack* track) {
  if (!row.cold.present() || !row.cold->growth_motion) return std::nullopt;
  const types::GrowthMotion& m = *row.cold->growth_motion;
  growth::TrackSpec spec;
  spec.spring = {m.values[0], m.values[1]};
  spec.code = m.kind;
  spec.edge_max = m.values[2];
  if (!track || !ctx.boxes_current || ctx.drawn_boxes.size() != ctx.old_nodes.size()) return spec;
  const auto j = old_index.find(row.id);
  if (!j) return spec;
  const auto& drawn = ctx.drawn_boxes[*j];
  float bottom = ctx.viewport[1];
  if (*j < ctx.inherited.size() && ctx.pixel_scale > 0) {
    bottom = std::fmin(turn::screen_clip_of(*j, ctx.inherited, ctx.turns)[3] / ctx.pixel_scale, bottom);
  }
  spec.ceiling = growth_bound(track->current, drawn[1], drawn[3], bottom);
  return spec;
}

// A keep that holds a stuck node inside the row: when the row shrinks up to that node, the part
// above it folds away under the stuck node instead of pulling it up.
struct FoldKeep {
  std::string inner;
  float shift = 0;
};

std::optional<FoldKeep> fold_keep(const GrowthCtx& ctx, paint_tracks::LastBuild& old_index, size_t row,
                                  float height) {
  if (!ctx.boxes_current || ctx.keeps->empty() || ctx.sticky_shifts.size() != ctx.old_nodes.size()) return std::nullopt;
  const auto& nodes = ctx.nodes;
  const types::Node& r = nodes[row];
  const sticky::Keep* keep = nullptr;
  for (const sticky::Keep& k : *ctx.keeps) {
    if (k.sticky_path && k.sticky_path->size() > r.path.size() && k.sticky_path->starts_with(r.path) &&
        (*k.sticky_path)[r.path.size()] == '/') {
      keep = &k;
      break;
    }
  }
  if (!keep) return std::nullopt;
  const size_t end = subtree_end(nodes, row);
  for (size_t d = row + 1; d < end; ++d) {
    const types::Node& inner = nodes[d];
    if (inner.path != *keep->sticky_path) continue;
    if (height > inner.layout_result[3] - r.layout_result[1] + 0.5f) return std::nullopt;
    std::optional<size_t> j = old_index.find(inner.id);
    if (!j && ctx.painted_ids.size() == ctx.old_nodes.size()) {
      const auto at = std::find(ctx.painted_ids.begin(), ctx.painted_ids.end(), inner.id);
      if (at != ctx.painted_ids.end()) j = size_t(at - ctx.painted_ids.begin());
    }
    if (!j || !(ctx.sticky_shifts[*j] > 0.5f)) return std::nullopt;
    return FoldKeep{*keep->sticky_path, ctx.sticky_shifts[*j]};
  }
  return std::nullopt;
}

// Rows folded in this commit with the height each lost in its retarget.
struct Folded {
  float total = 0;  // the heights `hide_above` folded away
  std::vector<std::pair<NodeId, float>> rows;
};

// Heights folded away above the view come off the viewport's offsets; when what is left to
// scroll cannot take the folded rows' excess, that share of their shrink rides with the scroll.
void settle_folds(GrowthCtx& ctx, const std::optional<size_t>& viewport, const Folded& folded) {
  if (!viewport) return;
  const auto state = ctx.scroll_states->find(ctx.nodes[*viewport].id);
  if (state == ctx.scroll_states->end()) return;
  if (folded.total > 0) take_hidden_above(state->second, folded.total);
  if (folded.rows.empty()) return;
  float lost = 0, excess = 0;
  for (const auto& [id, amount] : folded.rows) {
    lost += amount;
    if (const auto t = ctx.tracks->find(id); t != ctx.tracks->end()) excess += t->second.current - t->second.target;
  }
  const float room = float(state->second.max_y - state->second.offset_y) - lost;
  const auto ratio = fold_ride_ratio(excess, room);
  if (!ratio) return;
  for (const auto& [id, amount] : folded.rows) {
    if (const auto t = ctx.tracks->find(id); t != ctx.tracks->end()) {
      t->second.follow = true;
      t->second.follow_rate = *ratio;
    }
  }
}

// A grown row at the end of a pinned viewport (or one already riding) rides up instead of
// pushing content down; elsewhere the node below it is held in place by a keep.
void ride_from_end(GrowthCtx& ctx, paint_tracks::LastBuild& old_index, size_t viewport, const Lifted& lifted) {
  const auto& nodes = ctx.nodes;
  const types::Node& v = nodes[viewport];
  const types::ScrollState* state = nullptr;
  if (const auto it = ctx.scroll_states->find(v.id); it != ctx.scroll_states->end()) state = &it->second;
  const bool pinned = state && state->stuck;
  if (!lifted.was_riding && !pinned) return;

  const size_t end = subtree_end(nodes, lifted.row);

  std::vector<std::string_view> before_end;
  before_end.reserve(end);
  for (size_t i = 0; i < end; ++i) before_end.push_back(nodes[i].path);
  sticky::drop_keeps_anchored(*ctx.keeps, v.path, before_end);

  const bool drawn_current = ctx.boxes_current && ctx.drawn_boxes.size() == ctx.old_nodes.size();
  if (!pinned && drawn_current && end < nodes.size() && nodes[end].path.starts_with(v.path)) {
    const auto below = old_index.find(nodes[end].id);
    const auto port = old_index.find(v.id);
    if (below && port) {
      sticky::drop_keeps_of(*ctx.keeps, v.path);
      ctx.keeps->push_back({nodes[end].path, v.path, ctx.drawn_boxes[*below][1] - ctx.drawn_boxes[*port][1]});
    }
  }

  if (!(drawn_current || ctx.old_nodes.empty())) return;
  float ride = 0;
  const auto row_before = old_index.find(nodes[lifted.row].id);
  const auto port_before = old_index.find(v.id);
  if (row_before && port_before && *port_before < ctx.drawn_scales.size() && ctx.drawn_scales[*port_before] > 1e-4f) {
    ride = std::max((ctx.drawn_boxes[*row_before][1] - ctx.drawn_boxes[*port_before][1]) / ctx.drawn_scales[*port_before],
                    0.0f);
  }
  if (const auto t = ctx.tracks->find(nodes[lifted.row].id); t != ctx.tracks->end()) {
    const float extra = std::max(t->second.target - t->second.current - t->second.lift(), 0.0f);
    t->second.ride_up(ride + extra);
  }
}

}  // namespace

bool track_moving(const growth::GrowTrack& t) {
  return std::abs(t.current - t.target) > kSettled || std::abs(t.velocity) > 0.5f || t.distance > 0.01f;
}

void take_hidden_above(types::ScrollState& state, float hidden_total) {
  state.offset_y = std::max(state.offset_y - hidden_total, 0.0);
  state.max_y = std::max(state.max_y - hidden_total, 0.0);
  if (state.glide_target_y) state.glide_target_y = std::max(*state.glide_target_y - hidden_total, 0.0);
}

float growth_bound(float current, float drawn_top, float drawn_height, float visible_bottom) {
  const float ratio = current > 0.5f ? drawn_height / current : 0.0f;
  if (!(ratio > 0.01f)) return std::numeric_limits<float>::infinity();
  return current + (visible_bottom - drawn_top - drawn_height) / ratio;
}

std::optional<float> fold_ride_ratio(float excess, float room) {
  if (!(excess > 1) || !(room < excess)) return std::nullopt;
  return 1 - std::max(room, 0.0f) / excess;
}

void apply_growth(GrowthCtx& ctx) {
  const auto& nodes = ctx.nodes;
  const el::tx::Tx& tx = *ctx.tx;
  const float settle_bound = tx.spring ? tx.spring->duration * 1.15f : 0.0f;
  const double leave_until = ctx.motion_now + kLeaveFor;
  const std::pair<double, double> settle_from_change{ctx.motion_now + kSettleAfterWidthChange.first,
                                                     ctx.motion_now + kSettleAfterWidthChange.second};
  const bool early = ctx.first_commit || tx.instant;
  paint_tracks::LastBuild old_index(ctx.old_nodes);
  std::vector<Lifted> lifted;
  Folded folded;
  FxHashSet<NodeId> placed;

  // The next stack from `from` on: from the rare nodes when they describe the list, else every
  // node is asked.
  const bool listed = ctx.traits && ctx.traits->count == nodes.size();
  size_t entry = 0;
  const auto next_stack = [&](size_t from) {
    if (!listed) return from;
    const auto& entries = ctx.traits->entries;
    while (entry < entries.size() && (entries[entry].index < from || !(entries[entry].traits & list_traits::kGrowth)))
      ++entry;
    return entry < entries.size() ? size_t{entries[entry].index} : nodes.size();
  };
  for (size_t s = next_stack(0); s < nodes.size(); s = next_stack(s + 1)) {
    const types::Node& stack_node = nodes[s];
    if (!has_growth(stack_node)) continue;
    const bool snap_node = ctx.snap_all || stack_node.instant;

    // A stack that is a virtual list: reveals aimed at its viewport, and whether its keys were
    // replaced wholesale (then rows that left go at once).
    const el::virtual_list::VirtualList* list = nullptr;
    if (ctx.virtual_lists) {
      const auto found = ctx.virtual_lists->find(stack_node.path);
      if (found != ctx.virtual_lists->end()) list = &found->second;
    }
    const RevealView reveal = list ? reveal_view(ctx, *list) : RevealView{};
    const bool wiped = list && replaced_lists::wiped(*list);
    const bool check_unseen = list && ctx.unseen_ids && !ctx.unseen_ids->empty();

    // Children of the stack, in document order.
    auto& children = *ctx.children;
    auto& child_ids = *ctx.child_ids;
    auto& seen = *ctx.seen;
    children.clear(), child_ids.clear(), seen.clear();
    for (size_t i = s + 1; i < nodes.size(); ++i) {
      if (!nodes[i].parent || *nodes[i].parent < s) break;  // past the stack's subtree
      if (*nodes[i].parent != s) continue;
      children.push_back(i);
      child_ids.push_back(nodes[i].id);
      seen.insert(nodes[i].id);
    }

    types::Stack stack;
    const bool had_stack = ctx.stacks->contains(stack_node.id);
    if (had_stack) stack = std::move(ctx.stacks->extract(stack_node.id).mapped());
    const bool animated = had_stack && !tx.instant;

    // Row order: rows that left and still show stay a moment to fade out.
    const bool drop_leaving = !animated || snap_node || wiped;
    merge_rows(
        stack.rows, child_ids, seen,
        [&](NodeId r) {
          const auto t = ctx.tracks->find(r);
          if (t != ctx.tracks->end() && t->second.current > 0.01f && !drop_leaving &&
              (!check_unseen || !ctx.unseen_ids->contains(r))) {
            stack.leaving.try_emplace(r, leave_until);
            return true;
          }
          ctx.tracks->erase(r);
          stack.leaving.erase(r);
          return false;
        },
        *ctx.order, placed);

    // Stack geometry and settling.
    const bool changed = (animated && (ctx.viewport[0] != stack.viewport_w || ctx.viewport[1] != stack.viewport_h)) ||
                         snap_node;
    stack.viewport_w = ctx.viewport[0];
    stack.viewport_h = ctx.viewport[1];
    const bool fresh = !animated;
    const bool hard = fresh || early;
    if (hard || reveal.free || ctx.reduced_motion) {
      stack.settle = {0, 0};
      stack.pending.clear();
    } else if (std::abs(rect_width(stack_node) - stack.width) > 0.25f) {
      stack.settle = settle_from_change;
    }
    stack.width = rect_width(stack_node);
    erase_where(stack.pending, [&](NodeId r) { return !seen.contains(r); });
    if (ctx.layout && stack_node.slot < ctx.layout->slots.size()) {
      stack.gap = el::virtual_list::gap_y(ctx.layout->slot(stack_node.slot).style);
    }
    if (!children.empty()) {
      stack.lead = top(nodes[children.front()]) - top(stack_node);
      stack.tail = bottom(stack_node) - bottom(nodes[children.back()]);
    } else {
      stack.tail = bottom(stack_node) - top(stack_node) - stack.lead;
    }

    lifted.clear();
    folded.total = 0;
    folded.rows.clear();
    for (const size_t i : children) {
      const types::Node& row = nodes[i];
      const NodeId r = row.id;
      float height = bottom(row) - top(row);
      stack.leaving.erase(r);
      stack.offsets[r] = top(row) - top(stack_node);
      auto found = ctx.tracks->find(r);
      const bool moving = found != ctx.tracks->end() && track_moving(found->second);
      const bool busy = reveal.pending && (moving || stack.pending.contains(r));
      const bool streams = row.element_flags[0] != 0;
      const bool grow_only = row.element_flags[1] != 0 && !streams;
      const bool hold = (reveal.free_revealing && found == ctx.tracks->end()) || (!busy && reveal.free);

      if (streams && animated && !ctx.reduced_motion && !early && !hold) {
        height = std::max(height - stream_lag(ctx, i), 0.0f);
      }
      const auto limit =
          growth_limit(ctx, old_index, row, found == ctx.tracks->end() ? nullptr : &found->second);
      const auto fold = limit ? fold_keep(ctx, old_index, i, height) : std::nullopt;

      if (found == ctx.tracks->end()) {
        growth::GrowTrack t;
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
      const bool was_riding = track.follow;
      track.set_kind(streams, grow_only, limit);

      const bool settled = !changed;
      bool snap = false;
      if (settled || streams) {
        snap = hard || hold || ctx.reduced_motion;
        if (!snap && streams && !ctx.viewport_changed && ctx.motion_now >= stack.settle.second) {
          height = std::max(height, std::min(track.current, track.target));  // never below what it shows
        }
      } else {
        snap = hard || std::abs(height - track.target) > 1e-4f || ctx.reduced_motion || hold;
      }
      if (snap) {
        snap_track(track, height, streams, grow_only, limit);
        stack.pending.erase(r);
        stack.slides.land(r);
        continue;
      }
      if (ctx.motion_now < stack.settle.first) {
        stack.pending[r] = height;
        continue;
      }
      stack.pending.erase(r);
      const float old_target = track.target;
      const float shown_before = track.current;
      if (std::abs(height - track.target) > 1e-4f) track.min_duration = settle_bound;
      if (height - track.target > 1e-4f && track.lift() > 0) lifted.push_back({i, was_riding});
      track.retarget(height);

      // A row shrinking up to a stuck node inside it folds the part above that node away.
      if (fold && height < old_target - 1e-4f && track_moving(track) && track.current - track.target > 0.01f) {
        folded.rows.emplace_back(r, shown_before - track.current);
        const float hidden = track.hide_above(fold->shift);
        if (ctx.folds) (*ctx.folds)[r] = fold->inner;
        folded.total += hidden;
      }
    }

    // Keep the reader's view steady.
    const auto viewport = enclosing_viewport(nodes, s);
    settle_folds(ctx, viewport, folded);
    if (viewport) {
      for (const Lifted& l : lifted) ride_from_end(ctx, old_index, *viewport, l);
    }
    // A newly appended last row becomes the target of a reveal of the list's end.
    if (viewport && !children.empty() && !ctx.scene->contains(nodes[children.back()].id)) {
      for (sticky::Reveal& r : *ctx.reveals) {
        if (r.viewport_path == nodes[*viewport].path && r.at_end) {
          r.key = nodes[children.back()].path;
          break;
        }
      }
    }

    // Stack flags.
    if (!stack.pending.empty()) {
      stack.growing = stack.moving = true;
    } else {
      stack.growing = stack.moving = false;
      for (const NodeId r : *ctx.order) {
        const auto t = ctx.tracks->find(r);
        if (t == ctx.tracks->end()) continue;
        stack.growing = stack.growing || t->second.target - t->second.current > kSettled;
        stack.moving = stack.moving || track_moving(t->second);
      }
      stack.moving = stack.moving || stack.growing;
    }
    erase_where(stack.offsets, [&](NodeId r) { return !seen.contains(r) && !stack.leaving.contains(r); });

    stack.reorder.measure(!(fresh || snap_node || tx.no_layout_motion || ctx.reduced_motion), stack.rows, *ctx.order,
                          stack.gap, *ctx.tracks);
    std::swap(stack.rows, *ctx.order);  // the previous rows' buffer goes back to the scratch
    ctx.stacks->insert_or_assign(stack_node.id, std::move(stack));
  }
}

}  // namespace vorn::runtime::apply_growth
