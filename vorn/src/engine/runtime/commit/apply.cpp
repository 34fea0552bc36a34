// Apply: brings the motion scene and the runtime's per-node stores in line with a measured
// commit, then installs its node list and layout store. The phases run in a fixed order, each
// reading what the earlier ones left; the per-node presence and travel work lives in
// apply_nodes.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/commit/apply_carry.h"
#include "vorn/src/engine/runtime/commit/apply_exits.h"
#include "vorn/src/engine/runtime/commit/apply_growth.h"
#include "vorn/src/engine/runtime/commit/apply_install.h"
#include "vorn/src/engine/runtime/commit/apply_nodes.h"
#include "vorn/src/engine/runtime/commit/install_memo.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/commit/replaced_lists.h"
#include "vorn/src/engine/runtime/commit/unseen.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/applied_rows.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

namespace vorn::runtime {
namespace {

using vorn_motion::props::NodeId;

// Every previous node is still in the tree.
bool all_present(std::span<const types::Node> previous, const FxHashMap<NodeId, size_t>& index) {
  if (previous.empty()) return true;
  if (index.empty()) return false;
  return std::all_of(previous.begin(), previous.end(), [&](const types::Node& n) { return index.contains(n.id); });
}

}  // namespace

std::vector<bool> Runtime::drew_nothing() const {
  if (!boxes_current || drew.size() != nodes.size() || drawn_opacity.size() != nodes.size()) return {};
  std::vector<bool> shown = unseen_presence::drew_in_subtree(nodes, drew);
  for (size_t i = 0; i < shown.size(); ++i) {
    // A NaN opacity does not count as below.
    shown[i] = !shown[i] || drawn_opacity[i] < 0.001953125f;
  }
  return shown;
}

void Runtime::sync_time_scales(std::span<const types::Node> list, std::vector<float>& scales, bool parents_only) {
  if (scales.size() > list.size()) vorn::fatal("sync_time_scales: more scales than nodes");
  for (size_t i = scales.size(); i < list.size(); ++i) {
    const types::Node& n = list[i];
    float f = parents_only ? 1.0f : n.own_time_scale;
    if (n.parent && *n.parent < scales.size()) f *= scales[*n.parent];
    scales.push_back(f);
    if (parents_only && !scene.contains(n.id)) continue;
    const double t0 = scene.store.node_time(n.id);
    scene.store.set_node_time_scale(n.id, f);
    const double jump = scene.store.node_time(n.id) - t0;
    if (jump == 0) continue;  // a NaN jump counts as a jump
    if (const auto reveal = reveal_states.find(n.id); reveal != reveal_states.end()) {
      for (auto& word : reveal->second.words) word.second += jump;
    }
    if (const auto loop = loop_tracks.find(n.id); loop != loop_tracks.end()) loop->second.shift(jump);
  }
}

void Runtime::apply(commit::Measured measured, const el::tx::Tx& tx) {
  namespace budget = diagnostics::perf_warn::budget;
  // 1. Timing, only when someone reads it.
  const bool budgeted = budget::budget().has_value();
  const bool interaction_timed = diagnostics::interaction::ACTIVE;
  std::optional<std::chrono::steady_clock::time_point> started;
  if (budgeted || interaction_timed) started = std::chrono::steady_clock::now();

  // 2. Take over the measured commit.
  std::vector<types::Node> fresh = std::move(measured.nodes);
  vorn_layout::store::LayoutStore store = std::move(measured.layout);
  paint_defaults = measured.paint_defaults;
  titlebar_set = measured.titlebar;
  time_scale = measured.time_scale;
  read_layout = measured.read_layout;

  // 3. The scratch buffers leave the runtime for the duration of apply.
  apply_scratch::ApplyScratch scratch = std::exchange(apply_scratch, {});

  // 4. Reduced motion: the scene hears of it only when it changes.
  const bool reduced_changed = measured.reduce_motion != reduced_motion;
  if (reduced_changed) {
    reduced_motion = measured.reduce_motion;
    scene.set_reduced_motion(reduced_motion);
  }

  // 5. Nothing of an instant commit moves: text flights in progress end.
  if (tx.instant) text_flights.clear();

  // 5-6. Rows that scrolled out of their list's window leave at once; each list records the rows
  // it now mounts.
  applied_rows::unmount_left_rows(*this);
  applied_rows::refresh_held_keys(*this);

  // 6. Children of quietly mounted rows mount quietly too.
  for (size_t i = 0; i < fresh.size(); ++i) {
    const auto p = fresh[i].parent;
    if (!p) continue;
    if (*p >= fresh.size()) vorn::fatal("apply: parent index out of range");
    if (fresh[*p].quiet_mount && !scene.contains(fresh[*p].id)) fresh[i].quiet_mount = 1;
  }

  // 7. Commit counter, hidden secrets, the snap decision and the window height.
  const uint64_t commits_before = commits;
  ++commits;
  measure_commit = commits;
  scratch.reconcealed = apply_snap::reconcealed(nodes, fresh, std::move(scratch.reconcealed));
  const bool reconceal = std::find(scratch.reconcealed.begin(), scratch.reconcealed.end(), true) !=
                         scratch.reconcealed.end();
  const apply_snap::SnapDecision snap = apply_snap::decide_snap(commits_before, tx, reconceal);
  if (snap.snapped_event) frame_events |= apply_snap::kSnappedEvent;
  scene.same_target_guard = snap.keep_converging;
  if (fit_height && !fresh.empty()) {
    apply_snap::HeightInputs in;
    in.root_height = fresh.front().layout_result[7];
    in.pixel_scale = pixel_scale;
    in.viewport_width = viewport[0];
    in.viewport_height = viewport[1];
    in.snap = snap.snap;
    in.reduced_motion = reduced_motion;
    in.track_resize = track_resize;
    if (apply_snap::request_fit_height(window_height, in, tx)) latch_content_height();
  }
  const bool nothing_left = all_present(nodes, node_index);

  // 8. Previous nodes that drew nothing in the last paint.
  const bool rows_replaced = replaced_lists::any_wiped(virtual_lists);
  const std::vector<bool> unseen = nothing_left && !rows_replaced ? std::vector<bool>{} : drew_nothing();
  FxHashSet<NodeId> unseen_ids;
  if (!virtual_lists.empty()) {
    for (size_t j = 0; j < std::min(unseen.size(), nodes.size()); ++j) {
      if (unseen[j]) unseen_ids.insert(nodes[j].id);
    }
  }

  // 9. Growth stacks.
  {
    apply_growth::GrowthCtx g;
    g.nodes = fresh;
    g.old_nodes = nodes;
    g.stacks = &stacks;
    g.tracks = &grow_tracks;
    g.scroll_states = &scroll_states;
    g.keeps = &keeps;
    g.reveals = &reveals;
    g.scene = &scene;
    g.tx = &tx;
    g.unseen_ids = &unseen_ids;
    g.virtual_lists = &virtual_lists;
    g.path_ids = &node_ids;
    g.layout = &store;
    g.folds = &keep_keys;
    g.boxes_current = boxes_current;
    g.drawn_boxes = drawn_boxes;
    g.drawn_scales = drawn_scales;
    g.sticky_shifts = sticky_offsets;
    g.painted_ids = painted_ids;
    g.inherited = inherited;
    g.turns = turns;
    g.viewport = viewport;
    g.pixel_scale = pixel_scale;
    g.motion_now = motion_clock;
    g.first_commit = snap.first_commit;
    g.snap_all = snap.snap_all;
    g.reduced_motion = reduced_motion;
    g.viewport_changed = viewport_changed;
    g.children = &scratch.children;
    g.child_ids = &scratch.child_ids;
    g.order = &scratch.order;
    g.seen = &scratch.seen;
    apply_growth::apply_growth(g);
  }

  // 10. Time scales, clean spans and unseen entries.
  const bool scales_synced =
      scaled_nodes || std::any_of(fresh.begin(), fresh.end(), [](const types::Node& n) { return n.own_time_scale != 1.0f; });
  if (scales_synced) {
    scratch.time_scales.clear();
    sync_time_scales(fresh, scratch.time_scales, false);
  }
  std::vector<memo_reuse::CleanSpan> clean = std::move(clean_spans);
  clean.clear();
  const bool skip_ok = !reduced_changed && commits_before != 0 && !reconceal && !tx.instant && !scene.trace;
  if (skip_ok) apply_nodes::find_clean_spans(*this, fresh, measured.moved_spans, clean);
  std::vector<bool> unseen_entry;
  {
    unseen_presence::UnseenInputs in;
    in.old_nodes = nodes;
    in.new_nodes = fresh;
    in.boxes_current = boxes_current;
    in.drew = drew;
    in.drawn_boxes = drawn_boxes;
    in.node_index = &node_index;
    in.clean = clean;
    in.scroll_states = &scroll_states;
    in.viewport = viewport;
    unseen_entry = unseen_presence::unseen_before_and_after(in);
  }

  // 11. Presence, travel and drawn frames, node by node.
  bool travel_landed = false;
  {
    apply_nodes::NodeLoop loop{*this, tx, fresh, scratch, clean, unseen_entry, unseen_ids, snap.snap_all, skip_ok};
    loop.scales_synced = scales_synced;
    loop.run();
    travel_landed = !loop.landing.empty();
  }
  replaced_lists::forget_key_changes(virtual_lists);  // read by every phase above

  // 13. Matched elements and launches; 14. scroll states and live bindings carried over.
  {
    const bool no_motion = snap.snap_all || tx.instant || reduced_motion;
    match_elements(fresh, scratch.keyed, no_motion, tx);
    launch_elements(fresh, no_motion, tx);
    apply_carry::carry_scroll_states(fresh, scroll_states,
                                     {viewport, snap.snap, tx.instant, tx.hold_end, &scratch.reconcealed});
    for (const types::Node& n : fresh)
      if (n.cold.present() && n.cold->scroll && n.cold->scroll_edge_fade > 0)
        scroll_edge_fades.insert_or_assign(n.id, n.cold->scroll_edge_fade);
    apply_carry::carry_bindings(nodes, fresh, node_index, scene, tx.instant);
  }

  // While an assistive technology listens, what changed for it, before exits add their records.
  if (a11y_state && a11y_state->marks.wanted) a11y_marks::note(a11y_state->marks, nodes, fresh);

  // 14-15. Exits: departed nodes leave the scene, and the records of those it still holds are
  // appended after the live nodes with their text made safe to show.
  const size_t live_count = fresh.size();
  apply_exits::run(*this, fresh, scratch, {nothing_left, snap.snap_all, tx.instant, &unseen, measured.moved_spans});

  // Interaction timing counts the nodes the commit carried over whole, and ranks the rest.
  if (timing.gate == interaction_timing::Timing::Gate::On)
    for (const memo_reuse::MovedSpan& span : measured.moved_spans) reused.emplace_back(span.new_start, span.len);

  // 16-20. Install with summaries and trimming; the memo cache takes the commit's spans.
  apply_install::install(*this, std::move(fresh), std::move(scratch), std::move(clean),
                         {scales_synced, live_count, travel_landed, &measured});

  // 22-24. Loops, the layout store and the end of the text commit.
  apply_install::end(*this, std::move(store), {scales_synced, tx.instant});

  // The frame turn follows image ratios while some element sizes itself from its image.
  turn.image_aspect_watch = std::any_of(nodes.begin(), nodes.end(), [](const types::Node& n) {
    return n.cold.present() && n.cold->image_ratio.has_value();
  });

  // 25. Apply's share of the commit time.
  if (started) {
    const double ms = diagnostics::perf_warn::budget::elapsed_ms(*started);
    if (budgeted) budget::add(static_cast<size_t>(budget::CommitPhase::Apply), ms);
    if (interaction_timed) diagnostics::interaction::add(static_cast<size_t>(budget::CommitPhase::Apply), ms);
  }
}

}  // namespace vorn::runtime
