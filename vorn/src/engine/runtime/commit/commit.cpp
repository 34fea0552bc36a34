// One commit: the budget check around it, the road choice, the measure passes, apply, and the
// bookkeeping before and after.
#include "vorn/src/engine/runtime/commit/commit.h"

#include <chrono>
#include <optional>

#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/commit/commit_focus.h"
#include "vorn/src/engine/runtime/commit/fast_roads.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/virtual/selection.h"
#include "vorn/src/core/diagnostics/interaction.h"
#include "vorn/src/core/diagnostics/perf_warn_budget.h"

namespace vorn::runtime::commit {

Road choose_road(const RoadInputs& in) {
  const bool forced = in.reads_moved || in.instant || in.force_stick || !in.relayout_ok;
  // An unordered comparison (NaN) counts as a change.
  const bool same_setting = in.pixel_scale == in.applied_scale && in.applied_srgb_blend &&
                            *in.applied_srgb_blend == in.srgb_blend && !in.playground;
  if (forced || !same_setting || in.layout_nodes != in.nodes) return Road::Full;
  if (in.viewport_changed) return in.all_plain ? Road::Relayout : Road::Full;
  if (in.virtual_lists > 0 && in.nodes > 0 && in.all_plain && in.all_steady_text && !in.index_empty && in.lists_steady)
    return Road::Virtual;
  return Road::Full;
}

bool plain(const types::Node& n) {
  // An anchored element shrunk to fit beside its target keeps that size in its slot's style.
  return !n.cold.present() || (!n.cold->fit && !n.cold->image_ratio.has_value() &&
                               !(n.cold->anchor && anchor::fit_beside(*n.cold->anchor)));
}

bool steady_text(const types::Node& n) { return !n.text || (!n.text->secure && !n.text->rare->live); }

}  // namespace vorn::runtime::commit

namespace vorn::runtime {

using Clock = std::chrono::steady_clock;

void Runtime::commit(const el::tx::Tx& tx) {
  namespace budget = diagnostics::perf_warn::budget;
  // 1. Timing: nothing is measured unless a budget is set or an interaction is timed.
  const std::optional<double> limit = budget::budget();
  std::optional<Clock::time_point> whole;
  if (limit || diagnostics::interaction::ACTIVE) whole = Clock::now();
  budget::Scope budget_scope(limit);

  // 2-3. The playground's region follows focus, then its requests are applied around the stage.
  sync_region();
  leave_stage();

  // 4. Values kept for one commit live until it ends; memo entries any pass of this commit uses
  // are stamped at least this generation.
  const memo::snapshot::Guard snapshots = memo::snapshot::enter();
  ++cx::COMMITS;
  commits.time = clock.now;
  commits.generation = tree.memo.generation + 1;

  // 5. Reveals that land at the end of a list keep its viewport pinned there.
  for (const sticky::Reveal& reveal : flights.reveals) {
    if (!reveal.at_end) continue;
    const auto id = tree.node_ids.find(reveal.viewport_path);
    if (id == tree.node_ids.end()) continue;
    if (const auto state = scrolling.states.find(id->second); state != scrolling.states.end()) state->second.stuck = true;
  }

  // 6. The rows each virtual list drew last frame, for the windows this commit picks.
  note_drawn_rows();

  // 7. The measuring road.
  commit::RoadInputs road;
  road.reads_moved = commits.reads_moved;
  road.instant = tx.instant;
  road.force_stick = tx.force_stick;
  road.relayout_ok = std::exchange(commits.relayout_ok, false);  // one-shot
  road.viewport_changed = commits.viewport_changed;
  road.pixel_scale = window.pixel_scale;
  road.applied_scale = commits.applied_scale;
  road.srgb_blend = commits.srgb_blend;
  road.applied_srgb_blend = commits.applied_srgb_blend;
  road.nodes = tree.nodes.size();
  road.layout_nodes = tree.layout.map.size();
  road.virtual_lists = tree.virtual_lists.size();
  // Only the two fast roads ask whether every node is plain, and each question walks the whole
  // list: a commit that can take neither road does not ask.
  if (road.viewport_changed || road.virtual_lists > 0) {
    road.all_plain = std::all_of(tree.nodes.begin(), tree.nodes.end(), [](const types::Node& n) { return commit::plain(n); });
    road.all_steady_text =
        road.virtual_lists > 0 &&
        std::all_of(tree.nodes.begin(), tree.nodes.end(), [](const types::Node& n) { return commit::steady_text(n); });
  }
  road.index_empty = tree.node_index.empty();
  road.lists_steady = fast_roads::lists_steady(*this);
  road.playground = playground != nullptr;

  auto full_pass = [&] {
    refresh_layout_seen();
    return measure_pass(tx, true);
  };
  std::optional<commit::Measured> measured;
  switch (commit::choose_road(road)) {
    case commit::Road::Relayout:
      measured = fast_roads::relayout(*this);
      break;
    case commit::Road::Virtual: {
      auto [outcome, remounted] = fast_roads::remount_virtuals(*this);
      if (outcome == fast_roads::Remount::Measured) {
        measured = std::move(remounted);
      } else if (outcome == fast_roads::Remount::MeasureFully) {
        refresh_layout_seen();
        measured = measurement(true).finish_from(tx, 1);
        measured->selection = selection_by_path(selection_ranges());
      }
      break;
    }
    case commit::Road::Full:
      break;
  }
  if (!measured) measured = full_pass();

  // 8-9. Focus as measured, then layout reads settled.
  commits.measured_focus = focus.path;
  commit::Measured settled = settle_layout_reads(std::move(*measured), tx);

  // 10-11. Focus as the measured list has it; a change of focus is measured once more. Without
  // the inputs placing found, focus walks the applied list whole.
  if (!settled.inputs) settled.stayed.vacate_all(tree.nodes, settled.nodes);
  const bool refocused = settled.inputs ? commit_focus::sync_requested_focus(*this, settled.nodes, *settled.inputs,
                                                                           settled.moved_spans, &settled.stayed)
                                        : commit_focus::sync_requested_focus(*this, settled.nodes);
  if (refocused) {
    discard_measured(std::move(settled));
    settled = settle_layout_reads(measure_pass(tx, true), tx);
  }

  // 12. A view that reads layout may place things by the caret; when the caret moved under the new
  // list, measure once more so those reads see where it now is. Once: no loop.
  if (settled.read_layout && caret_moved(settled.nodes)) {
    discard_measured(std::move(settled));
    settled = settle_layout_reads(measure_pass(tx, true), tx);
  }

  // 13. Apply; the scene's guard holds only within it. From here the store's list of moved
  // slots tells the next pass which boxes the applied list no longer has right.
  settled.layout.clear_relaid();
  apply(std::move(settled), tx);
  motion.scene.same_target_guard = false;
  tree.memo.keep_since(commits.generation);
  commits.viewport_changed = false;
  commits.reads_moved = false;

  // 14. Virtual lists' focus rows and the held selection follow the installed list.
  commit_focus::resync_focus_rows(*this);
  selectable::virtual_selection::prune_text_selection(*this);

  // 15. The budget line, printed by the outermost commit only, names the causes the frame step
  // gave this commit.
  budget_scope.finish(turn.current_causes);

  // 17. The whole commit's time.
  if (whole) {
    const double ms = diagnostics::perf_warn::budget::elapsed_ms(*whole);
    if (limit) budget::add(static_cast<size_t>(budget::CommitPhase::Commit), ms);
    if (diagnostics::interaction::ACTIVE) diagnostics::interaction::add(static_cast<size_t>(budget::CommitPhase::Commit), ms);
  }
}

}  // namespace vorn::runtime
