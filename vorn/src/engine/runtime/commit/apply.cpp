// Apply: brings the motion scene and the runtime's per-node stores in line with a measured
// commit, then installs its node list and layout store. The driver runs the steps of
// apply_steps.h in order; steps 1 to 15 and 25 are here, the per-node work of step 11 in
// apply_nodes.cpp, steps 16 to 24 in apply_install.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/a11y/a11y_tree.h"
#include "vorn/src/engine/runtime/commit/apply_carry.h"
#include "vorn/src/engine/runtime/commit/apply_exits.h"
#include "vorn/src/engine/runtime/commit/apply_growth.h"
#include "vorn/src/engine/runtime/commit/apply_nodes.h"
#include "vorn/src/engine/runtime/commit/apply_steps.h"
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

// Every previous node is still in the tree. The runs the commit carried over with their ids are
// in it by construction, so only the previous nodes outside them are looked up; `runs` is
// scratch for the carried runs (first index, count).
bool all_present(std::span<const types::Node> previous, std::span<const memo_reuse::MovedSpan> carried,
                 const FxHashMap<NodeId, size_t>& index, std::vector<std::pair<size_t, size_t>>& runs) {
  if (previous.empty()) return true;
  if (index.empty()) return false;
  runs.clear();
  for (const memo_reuse::MovedSpan& span : carried)
    if (span.path_kept && span.len != 0) runs.emplace_back(span.old_start, span.len);
  // Carried runs mostly come in the order of both lists: sorted already.
  if (!std::is_sorted(runs.begin(), runs.end())) std::sort(runs.begin(), runs.end());
  const auto listed = [&](size_t from, size_t to) {
    return std::all_of(previous.begin() + from, previous.begin() + to,
                       [&](const types::Node& n) { return index.contains(n.id); });
  };
  size_t cursor = 0;
  for (const auto& [start, count] : runs) {
    if (cursor < start && !listed(cursor, std::min(start, previous.size()))) return false;
    cursor = std::max(cursor, std::min(start + count, previous.size()));
  }
  return listed(cursor, previous.size());
}

}  // namespace

std::vector<bool> Runtime::drew_nothing() const {
  if (!drawn.current || drawn.drew.size() != tree.nodes.size() || drawn.opacity.size() != tree.nodes.size()) return {};
  std::vector<bool> shown = unseen_presence::drew_in_subtree(tree.nodes, drawn.drew);
  for (size_t i = 0; i < shown.size(); ++i) {
    // A NaN opacity does not count as below.
    shown[i] = !shown[i] || drawn.opacity[i] < 0.001953125f;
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
    if (parents_only && !motion.scene.contains(n.id)) continue;
    const double t0 = motion.scene.store.node_time(n.id);
    motion.scene.store.set_node_time_scale(n.id, f);
    const double jump = motion.scene.store.node_time(n.id) - t0;
    if (jump == 0) continue;  // a NaN jump counts as a jump
    if (const auto reveal = motion.reveal_states.find(n.id); reveal != motion.reveal_states.end()) {
      for (auto& word : reveal->second.words) word.second += jump;
    }
    if (const auto loop = motion.loop_tracks.find(n.id); loop != motion.loop_tracks.end()) loop->second.shift(jump);
  }
}

void Runtime::apply(commit::Measured measured, const el::tx::Tx& tx) {
  apply_steps::ApplyRun run(measured, tx);
  for (const apply_steps::Step& step : apply_steps::kApplySteps) step.run(*this, run);
}

}  // namespace vorn::runtime

namespace vorn::runtime::apply_steps {

namespace budget = diagnostics::perf_warn::budget;

namespace {

// Writes the entries of the runs the commit carried where they stood, for a step that reads the
// previous list as a whole (see stayed_runs.h); the other steps pass over those runs.
void vacate_stayed(Runtime& rt, ApplyRun& run) { run.measured.stayed.vacate_all(rt.tree.nodes, run.fresh); }

}  // namespace

void start_timing(Runtime&, ApplyRun& run) {
  // Timing, only when someone reads it.
  run.budgeted = budget::budget().has_value();
  run.interaction_timed = diagnostics::interaction::ACTIVE;
  if (run.budgeted || run.interaction_timed) run.started = std::chrono::steady_clock::now();
}

void take_over_measured(Runtime& rt, ApplyRun& run) {
  commit::Measured& measured = run.measured;
  run.fresh = std::move(measured.nodes);
  run.store = std::move(measured.layout);
  rt.measure.paint_defaults = measured.paint_defaults;
  rt.clock.time_scale = measured.time_scale;
  rt.app.read_layout = measured.read_layout;
  // The new list's rare nodes, read by the passes before install as well as after it: the runs
  // memo reuse carried keep the entries they had, when the list before still has its own.
  run.traits = &rt.tree.traits_spare;
  if (rt.tree.traits_generation == rt.tree.generation)
    list_traits::carry(rt.tree.traits, measured.moved_spans, run.fresh, run.fresh.size(), *run.traits);
  else
    list_traits::scan(run.fresh, *run.traits);
  // Interaction timing counts the nodes the commit carried over whole, and ranks the rest.
  if (rt.dispatch.timing.gate == interaction_timing::Timing::Gate::On)
    for (const memo_reuse::MovedSpan& span : measured.moved_spans) rt.dispatch.reused.emplace_back(span.new_start, span.len);
}

void take_scratch(Runtime& rt, ApplyRun& run) {
  // The scratch buffers leave the runtime for the duration of apply.
  run.scratch = std::exchange(rt.commits.apply_scratch, {});
}

void note_reduced_motion(Runtime& rt, ApplyRun& run) {
  // The scene hears of it only when it changes.
  run.reduced_changed = run.measured.reduce_motion != rt.clock.reduced_motion;
  if (run.reduced_changed) {
    rt.clock.reduced_motion = run.measured.reduce_motion;
    rt.motion.scene.set_reduced_motion(rt.clock.reduced_motion);
  }
}

void end_flights_when_instant(Runtime& rt, ApplyRun& run) {
  // Nothing of an instant commit moves: text flights in progress end.
  if (run.tx.instant) rt.flights.text.clear();
}

void unmount_left_rows(Runtime& rt, ApplyRun& run) {
  // Rows that scrolled out of their list's window leave at once; each list records the rows it
  // now mounts.
  if (!rt.tree.quiet_rows.empty()) vacate_stayed(rt, run);  // rows leave with the subtrees of the previous list
  applied_rows::unmount_left_rows(rt);
  applied_rows::refresh_held_keys(rt);
  // Children of quietly mounted rows mount quietly too. Without virtual lists only the view sets
  // the flag, and the list's rare nodes say whether any node has it.
  std::vector<types::Node>& fresh = run.fresh;
  if (rt.tree.virtual_lists.empty() && !(run.traits->any & list_traits::kQuietMount)) return;
  bool spread = false;
  for (size_t i = 0; i < fresh.size(); ++i) {
    const auto p = fresh[i].parent;
    if (!p) continue;
    if (*p >= fresh.size()) vorn::fatal("apply: parent index out of range");
    if (fresh[*p].quiet_mount && !rt.motion.scene.contains(fresh[*p].id) && !fresh[i].quiet_mount) {
      fresh[i].quiet_mount = 1;
      spread = true;
    }
  }
  if (spread) list_traits::scan(fresh, *run.traits);  // the rare nodes gained some
}

void decide_snap(Runtime& rt, ApplyRun& run) {
  // Commit counter, hidden secrets, the snap decision and the window height.
  const el::tx::Tx& tx = run.tx;
  run.commits_before = rt.commits.count;
  ++rt.commits.count;
  rt.commits.measure_commit = rt.commits.count;
  apply_scratch::ApplyScratch& scratch = run.scratch;
  scratch.vacated_runs.clear();
  for (const memo_reuse::MovedSpan& span : run.measured.moved_spans)
    if (span.taken && span.len != 0) scratch.vacated_runs.emplace_back(span.old_start, span.len);
  if (!std::is_sorted(scratch.vacated_runs.begin(), scratch.vacated_runs.end()))
    std::sort(scratch.vacated_runs.begin(), scratch.vacated_runs.end());
  scratch.reconcealed =
      apply_snap::reconcealed(rt.tree.nodes, run.fresh, std::move(scratch.reconcealed), scratch.vacated_runs);
  run.reconceal = std::find(scratch.reconcealed.begin(), scratch.reconcealed.end(), true) != scratch.reconcealed.end();
  run.snap = apply_snap::decide_snap(run.commits_before, tx, run.reconceal);
  if (run.snap.snapped_event) rt.commits.frame_events |= apply_snap::kSnappedEvent;
  rt.motion.scene.same_target_guard = run.snap.keep_converging;
  if (rt.window.fit_height && !run.fresh.empty()) {
    apply_snap::HeightInputs in;
    in.root_height = run.fresh.front().layout_result[7];
    in.pixel_scale = rt.window.pixel_scale;
    in.viewport_width = rt.window.viewport[0];
    in.viewport_height = rt.window.viewport[1];
    in.snap = run.snap.snap;
    in.reduced_motion = rt.clock.reduced_motion;
    in.track_resize = rt.commits.track_resize;
    if (apply_snap::request_fit_height(rt.commits.window_height, in, tx)) rt.latch_content_height();
  }
  run.nothing_left = all_present(rt.tree.nodes, run.measured.moved_spans, rt.tree.node_index, run.scratch.old_runs);
}

void find_unseen(Runtime& rt, ApplyRun& run) {
  // Previous nodes that drew nothing in the last paint.
  const bool rows_replaced = replaced_lists::any_wiped(rt.tree.virtual_lists);
  if (!run.nothing_left || rows_replaced) {
    vacate_stayed(rt, run);
    run.unseen = rt.drew_nothing();
  }
  if (!rt.tree.virtual_lists.empty()) {
    for (size_t j = 0; j < std::min(run.unseen.size(), rt.tree.nodes.size()); ++j) {
      if (run.unseen[j]) run.unseen_ids.insert(rt.tree.nodes[j].id);
    }
  }
}

void apply_stacks(Runtime& rt, ApplyRun& run) {
  // Growth stacks: their records, row tracks, content slides, scroll keeps and reorder.
  apply_scratch::ApplyScratch& scratch = run.scratch;
  // Growth stacks find their rows' previous nodes by id.
  if (!rt.motion.stacks.empty() || run.traits->count != run.fresh.size() || (run.traits->any & list_traits::kGrowth))
    vacate_stayed(rt, run);
  apply_growth::GrowthCtx g;
  g.nodes = run.fresh;
  g.old_nodes = rt.tree.nodes;
  g.traits = run.traits;
  g.stacks = &rt.motion.stacks;
  g.tracks = &rt.motion.grow_tracks;
  g.scroll_states = &rt.scrolling.states;
  g.keeps = &rt.flights.keeps;
  g.reveals = &rt.flights.reveals;
  g.scene = &rt.motion.scene;
  g.tx = &run.tx;
  g.unseen_ids = &run.unseen_ids;
  g.virtual_lists = &rt.tree.virtual_lists;
  g.path_ids = &rt.tree.node_ids;
  g.layout = &run.store;
  g.folds = &rt.motion.keep_keys;
  g.boxes_current = rt.drawn.current;
  g.drawn_boxes = rt.drawn.boxes;
  g.drawn_scales = rt.drawn.scales;
  g.sticky_shifts = rt.paint.sticky_offsets;
  g.painted_ids = rt.paint.painted_ids;
  g.inherited = rt.paint.inherited;
  g.turns = rt.paint.turns;
  g.viewport = rt.window.viewport;
  g.pixel_scale = rt.window.pixel_scale;
  g.motion_now = rt.clock.motion;
  g.first_commit = run.snap.first_commit;
  g.snap_all = run.snap.snap_all;
  g.reduced_motion = rt.clock.reduced_motion;
  g.viewport_changed = rt.commits.viewport_changed;
  g.children = &scratch.children;
  g.child_ids = &scratch.child_ids;
  g.order = &scratch.order;
  g.seen = &scratch.seen;
  apply_growth::apply_growth(g);
}

void prepare_node_loop(Runtime& rt, ApplyRun& run) {
  // Time scales, clean spans and unseen entries.
  const std::vector<types::Node>& fresh = run.fresh;
  run.scales_synced = rt.clock.scaled_nodes || (run.traits->any & list_traits::kTimeScale);
  if (run.scales_synced) {
    run.scratch.time_scales.clear();
    rt.sync_time_scales(fresh, run.scratch.time_scales, false);
  }
  run.were_clean = std::move(rt.commits.clean_spans);
  run.clean = std::move(rt.commits.clean_spare);
  run.clean.clear();
  run.skip_ok = !run.reduced_changed && run.commits_before != 0 && !run.reconceal && !run.tx.instant && !rt.motion.scene.trace;
  if (run.skip_ok) apply_nodes::find_clean_spans(rt, fresh, run.measured.stayed, run.measured.moved_spans, run.were_clean, *run.traits, run.clean);
  run.clean_presence = rt.motion.scene.presence_lost;
  unseen_presence::UnseenInputs in;
  in.old_nodes = rt.tree.nodes;
  in.new_nodes = fresh;
  in.boxes_current = rt.drawn.current;
  in.drew = rt.drawn.drew;
  in.drawn_boxes = rt.drawn.boxes;
  in.node_index = &rt.tree.node_index;
  in.clean = run.clean;
  in.scroll_states = &rt.scrolling.states;
  in.viewport = rt.window.viewport;
  in.stayed = &run.measured.stayed;
  // What the last paint saw is read past the runs that stayed where they stood; the reach pass,
  // when an unseen node may have changed, reads the previous list whole.
  const unseen_presence::SeenBefore before = unseen_presence::seen_before(in);
  if (before.needed) vacate_stayed(rt, run);
  run.unseen_entry = unseen_presence::unseen_after(in, before);
}

void place_nodes(Runtime& rt, ApplyRun& run) {
  // Presence, travel, drawn frames and properties, node by node.
  apply_nodes::NodeLoop loop{rt,    run.tx,           run.fresh,      run.measured.stayed, run.scratch,
                             run.clean, run.unseen_entry, run.unseen_ids, run.snap.snap_all, run.skip_ok};
  loop.scales_synced = run.scales_synced;
  loop.run();
  run.travel_landed = !loop.landing.empty();
  replaced_lists::forget_key_changes(rt.tree.virtual_lists);  // read by every step above
}

void match_and_carry(Runtime& rt, ApplyRun& run) {
  // Matched elements and launches, then scroll states and live bindings carried over.
  const el::tx::Tx& tx = run.tx;
  const bool no_motion = run.snap.snap_all || tx.instant || rt.clock.reduced_motion;
  // Matching and launching look up previous nodes by id.
  if (!rt.flights.matched.empty() || !rt.flights.launches.requests.empty()) vacate_stayed(rt, run);
  rt.match_elements(run.fresh, run.scratch.keyed, no_motion, tx);
  rt.launch_elements(run.fresh, no_motion, tx);
  apply_carry::carry_scroll_states(
      run.fresh, rt.scrolling.states,
      {rt.window.viewport, run.snap.snap, tx.instant, tx.hold_end, &run.scratch.reconcealed, run.traits});
  for (const list_traits::Entry& e : run.traits->entries) {
    const types::Node& n = run.fresh[e.index];
    if ((e.traits & list_traits::kScroll) && n.cold->scroll_edge_fade > 0)
      rt.paint.scroll_edge_fades.insert_or_assign(n.id, n.cold->scroll_edge_fade);
  }
  // Bindings carry from the previous list's live sources, or from every previous node when its rare
  // nodes are not known.
  if (rt.tree.traits_current() && rt.tree.traits.count == rt.tree.nodes.size()) {
    for (const list_traits::Entry& e : rt.tree.traits.entries)
      if (e.traits & list_traits::kLiveSource) run.measured.stayed.vacate_at(e.index, rt.tree.nodes, run.fresh);
  } else {
    vacate_stayed(rt, run);
  }
  apply_carry::carry_bindings(rt.tree.nodes, run.fresh, rt.tree.node_index, rt.motion.scene, tx.instant,
                              rt.tree.traits_current() ? &rt.tree.traits : nullptr);

  // While an assistive technology listens, what changed for it, before exits add their records.
  if (rt.a11y_state && rt.a11y_state->marks.wanted) {
    vacate_stayed(rt, run);
    a11y_marks::note(rt.a11y_state->marks, rt.tree.nodes, run.fresh);
  }
}

void run_exits(Runtime& rt, ApplyRun& run) {
  // Departed nodes leave the scene, and the records of those it still holds are appended after
  // the live nodes with their text made safe to show.
  run.live_count = run.fresh.size();
  // Releasing the previous list passes over the carried runs; finding what left reads it whole.
  if (!run.nothing_left) vacate_stayed(rt, run);
  apply_exits::run(rt, run.fresh, run.scratch,
                   {run.nothing_left, run.snap.snap_all, run.tx.instant, &run.unseen, run.measured.moved_spans});
  run.measured.stayed.clear();  // the previous list is released
}

void finish_timing(Runtime& rt, ApplyRun& run) {
  // The frame turn follows image ratios while some element sizes itself from its image.
  rt.turn.image_aspect_watch = rt.tree.traits.any & list_traits::kImageRatio;  // installed with the list
  // Apply's share of the commit time.
  if (run.started) {
    const double ms = budget::elapsed_ms(*run.started);
    if (run.budgeted) budget::add(static_cast<size_t>(budget::CommitPhase::Apply), ms);
    if (run.interaction_timed) diagnostics::interaction::add(static_cast<size_t>(budget::CommitPhase::Apply), ms);
  }
}

}  // namespace vorn::runtime::apply_steps
