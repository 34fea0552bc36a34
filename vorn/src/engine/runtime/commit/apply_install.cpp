// Apply's install and end steps (16 to 24 of apply_steps.h): the new list (live nodes, then the
// exiting records) becomes the runtime's, everything that depends on the list follows it, loops
// are created, re-timed or stopped, and the measured layout store becomes the runtime's.
#include "vorn/src/engine/runtime/commit/apply_steps.h"

#include <algorithm>

#include "vorn/src/engine/runtime/commit/apply_focus.h"
#include "vorn/src/engine/runtime/commit/install_memo.h"
#include "vorn/src/engine/runtime/commit/prune_rules.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/playground/core.h"
#include "vorn/src/view/playground/split.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/text/engine/text_system.h"

namespace vorn::runtime::apply_steps {

using vorn_motion::props::NodeId;

namespace {

// Where the playground's stage content begins: the first node, other than the scroll stage's
// margin box, directly inside the stage, its margin box or the closed playground's column; else
// the root (the one past the drawn window frame). Each node's own key is read once, marking the
// boxes whose children count; a node then asks its parent's mark instead of its parent's key.
uint32_t playground_stage_index(std::span<const types::Node> nodes) {
  const auto keyed = [](const types::Node& n, std::string_view key) { return n.key && *n.key == key; };
  thread_local std::vector<bool> holds_content;
  holds_content.assign(nodes.size(), false);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const types::Node& n = nodes[i];
    const bool margin = keyed(n, "playground-margin");
    holds_content[i] = margin || keyed(n, "playground-closed") || (n.key && playground::is_stage(*n.key));
    if (!margin && n.parent && *n.parent < i && holds_content[*n.parent]) return static_cast<uint32_t>(i);
  }
  return !nodes.empty() && keyed(nodes[0], "vorn-frame") ? 1 : 0;
}

}  // namespace

void install_list(Runtime& rt, ApplyRun& run) {
  // Time scales of the exiting records appended since the pass before presence.
  if (run.scales_synced) {
    rt.sync_time_scales(run.fresh, run.scratch.time_scales, true);
    // A NaN scale counts as differing from 1.
    rt.clock.scaled_nodes = std::any_of(run.scratch.time_scales.begin(), run.scratch.time_scales.end(),
                                  [](float s) { return !(s == 1.0f); });
  }
  // The new list's rare nodes: those of its live nodes, found when apply took the list over, and
  // those of the exiting records.
  list_traits::extend(run.fresh, *run.traits);
  std::swap(rt.tree.traits, *run.traits);
  run.traits = &rt.tree.traits;
  // The flagged nodes: those the node loop left flagged, then the exiting records' own.
  std::vector<uint32_t>& flagged = run.scratch.flagged;
  for (size_t i = run.live_count; i < run.fresh.size(); ++i)
    if (!(run.fresh[i].layout_flags == types::LayoutFlags{})) flagged.push_back(static_cast<uint32_t>(i));
  std::swap(rt.tree.flagged, flagged);
  rt.commits.apply_scratch = std::move(run.scratch);
  rt.tree.nodes = std::move(run.fresh);  // (exits left the previous buffer as the spare list)
}

void hand_spans_to_memo(Runtime& rt, ApplyRun& run) {
  commit::install_memo(rt, run.measured, run.live_count);
  // The spans stay for the next apply, which asks the scene about their nodes only if some
  // node left the present phase meanwhile.
  rt.commits.clean_spans = std::move(run.clean);
  rt.commits.clean_presence = run.clean_presence;
  run.were_clean.clear();
  rt.commits.clean_spare = std::move(run.were_clean);
}

void summarise_and_trim(Runtime& rt, ApplyRun& run) {
  ++rt.tree.generation;
  rt.tree.traits_generation = rt.tree.generation;  // installed with the list above
  rt.tree.traits_buffer = rt.tree.nodes.data();
  if (rt.playground) rt.playground->stage_node = playground_stage_index(rt.tree.nodes);
  const uint16_t listed = rt.tree.traits.any;
  // The view and layout this commit rebuilt are current; a settle asked for has been made.
  rt.app.dirty = false;
  rt.app.layout_dirty = false;
  rt.turn.relayout_mode = false;
  rt.turn.settle_request = false;

  rt.paint.sticky_present = (listed & list_traits::kSticky) ||
                      std::any_of(rt.flights.keeps.begin(), rt.flights.keeps.end(),
                                  [](const sticky::Keep& k) { return k.sticky_path.has_value(); });
  rt.paint.cached_layers = listed & list_traits::kCachedLayer;
  rt.paint.hover_groups = listed & list_traits::kHoverGroup;
  rt.keys.has_key_up_handlers = listed & list_traits::kKeyUpHandler;

  // Travels and launches of nodes still listed.
  prune_rules::keep_present_travels(rt);
  rt.flights.launches.keep(rt.flights.travel_rects);

  // Layer order: rebuilt only when something can lift a node out of document order.
  const bool any_layered = std::find(rt.paint.layered.begin(), rt.paint.layered.end(), true) != rt.paint.layered.end();
  if (rt.tree.nodes.size() > run.live_count || !rt.flights.travel_rects.empty() || run.travel_landed || rt.paint.sticky_present ||
      any_layered) {
    rt.update_layer_paint_order();
  } else {
    rt.paint.order.clear();
  }
  rt.drawn.current = false;
}

void drop_unlisted(Runtime& rt, ApplyRun&) {
  prune_rules::keep_present_lists(rt);
  rt.forget_unlisted_painted();  // the paint pass's scale watch and snapping of nodes that left
  if (rt.tree.node_ids.size() > rt.tree.node_index.size()) rt.prune_path_ids();
}

void subscribe_and_index_modals(Runtime& rt, ApplyRun&) {
  rt.subscribe_live();
  rt.refresh_modal_index();
}

void repair_focus(Runtime& rt, ApplyRun&) { apply_focus::repair_focus(rt); }

void time_loops(Runtime& rt, ApplyRun& run) {
  // Loop tracks and trace names of nodes the scene dropped.
  absl::erase_if(rt.motion.loop_tracks, [&](const auto& e) { return !rt.motion.scene.contains(e.first); });
  rt.catch_loops_up();
  if (rt.tracing.names) {
    absl::erase_if(*rt.tracing.names, [&](const auto& e) { return !rt.motion.scene.contains(NodeId{e.first}); });
  }

  const bool any_loop = rt.tree.traits.any & list_traits::kLoop;  // installed with the list
  if (rt.motion.loop_tracks.empty() && !any_loop) return;
  const bool motion_off = run.tx.instant || rt.clock.reduced_motion;
  for (const types::Node& n : rt.tree.nodes) {
    // A record unmounted in this apply is listed once more but would only leave a stray track.
    if (!rt.motion.scene.contains(n.id)) continue;
    const double t = run.scales_synced ? rt.motion.scene.store.node_time(n.id) : rt.clock.motion;
    const auto track = rt.motion.loop_tracks.find(n.id);
    const auto* spec = n.cold.present() ? n.cold->loop_spec.get() : nullptr;
    if (!spec) {
      if (track != rt.motion.loop_tracks.end()) track->second.enabled(false, t);
      continue;
    }
    vorn_motion::looping::LoopTrack* loop = nullptr;
    if (track != rt.motion.loop_tracks.end()) {
      loop = &track->second;
      loop->retime(*spec, t);
      loop->enabled(true, t);
    } else {
      const double start = t + rt.turn.loop_clock.offset * double(rt.motion.scene.store.node_time_scale(n.id));
      loop = &rt.motion.loop_tracks.insert_or_assign(n.id, vorn_motion::looping::LoopTrack::create(*spec, start)).first->second;
    }
    // A one-shot play of beats does not run when nothing may move.
    if (motion_off && loop->spec.tag() == 6) loop->stopped = true;
  }
}

void install_layout(Runtime& rt, ApplyRun& run) {
  // The measured layout store, compacted to the slots its root reaches.
  vorn_layout::store::LayoutStore& store = run.store;
  if (!rt.tree.nodes.empty()) {
    store.compact_with_root(rt.tree.nodes.front().slot, [&](uint32_t index, vorn_layout::store::SlotId id) {
      if (index < rt.tree.nodes.size()) rt.tree.nodes[index].slot = id;
    });
  }
  rt.tree.layout = std::move(store);
  rt.commits.applied_scale = rt.window.pixel_scale;
  rt.commits.applied_srgb_blend = rt.commits.srgb_blend;

  if (rt.text) rt.text->end_commit();
  rt.paint.ratio_changed.clear();
}

void note_title_bar(Runtime& rt, ApplyRun& run) {
  // The title bar the view asked for; the next measure pass hands it to the view again.
  rt.measure.titlebar_set = run.measured.titlebar;
}

}  // namespace vorn::runtime::apply_steps
