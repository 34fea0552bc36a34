// The measure pass: the measurement record built from the runtime, the iterations of
// `finish_from`, and giving a measured commit back.
#include "vorn/src/engine/runtime/commit/measure.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>

#include "base/src/fatal.h"
#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/services/platform/scroll_bars.h"
#include "vorn/src/engine/runtime/commit/flatten.h"
#include "vorn/src/engine/runtime/commit/memo_reuse.h"
#include "vorn/src/engine/runtime/playground_view.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/text_system.h"
#include "vorn/src/core/diagnostics/phase_timing.h"

namespace vorn::runtime {

namespace {

// Placing indexes the list it placed; a pass that is thrown away hands the index back to the
// list it started from.
void index_nodes(FxHashMap<vorn_motion::props::NodeId, size_t>& index, std::span<const types::Node> list) {
  index.clear();
  for (size_t i = 0; i < list.size(); ++i) index[list[i].id] = i;
}

}  // namespace

commit::Measurement Runtime::measurement(bool reuse_text_layouts) {
  commit::Measurement m;
  m.duplicate_report = &tree.duplicate_report;
  m.quiet_rows = &tree.quiet_rows;
  m.input_specs = &tree.input_specs;
  m.caret = app.caret;
  m.paint_defaults = measure.paint_defaults;
  m.titlebar = measure.titlebar_set;
  m.pixel_scale = window.pixel_scale;
  m.dark = window.dark;
  m.blends_srgb = commits.srgb_blend;
  m.runtime = this;
  m.last_nodes = tree.nodes;
  m.seen = measure.layout_seen.seen;
  m.viewport = window.viewport;
  m.accent = window.accent;
  m.generation = tree.generation;
  if (focus.path) m.focus_path = *focus.path;
  m.title_inset = window.title_inset;
  m.chrome_insets = window.titlebar.insets;
  m.time_scale = clock.time_scale;
  m.fit_height = window.fit_height;
  m.motion_pref = window.motion_pref;
  m.reduce_motion = clock.reduced_motion;
  m.scroll_bar_style = window.scroll_bars.style;
  m.reuse_text_layouts = reuse_text_layouts;
  m.keys_settled = app.keys_settled;
  app.keys_settled = false;
  m.node_buffer = &tree.measured;
  m.text = text.get();
  m.layout = &tree.layout;
  m.memo = &tree.memo;
  m.node_index = &tree.node_index;
  m.node_ids = &tree.node_ids;
  m.next_node_id = &tree.next_node_id;
  m.scroll_states = &scrolling.states;
  m.virtual_lists = &tree.virtual_lists;
  return m;
}

commit::Measured Runtime::measure_pass(const el::tx::Tx& tx, bool reuse_text_layouts) {
  const std::vector<TextRange> ranges = selection_ranges();
  std::vector<PathRange> by_path = selection_by_path(ranges);
  commit::Measured out = measurement(reuse_text_layouts).finish_from(tx, 0);
  out.selection = std::move(by_path);
  return out;
}

void Runtime::discard_measured(commit::Measured m) {
  m.stayed.vacate_all(tree.nodes, m.nodes);
  memo_reuse::restore_moved_nodes(tree.nodes, m.nodes, m.moved_spans, m.moved_paths);
  commit::lend_back(tree.memo, std::move(m));
  m.nodes.clear();
  tree.measured = std::move(m.nodes);
  tree.layout = std::move(m.layout);
  index_nodes(tree.node_index, tree.nodes);
}

void Runtime::prune_path_ids() {
  if (tree.node_ids.size() <= tree.node_index.size()) return;
  absl::erase_if(tree.node_ids, [&](const auto& entry) {
    const vorn_motion::props::NodeId id = entry.second;
    return !tree.node_index.contains(id) && !scrolling.states.contains(id) && !motion.stacks.contains(id) &&
           !motion.grow_tracks.contains(id) && !motion.reveal_states.contains(id);
  });
}

float Runtime::content_height() {
  // The pass must leave no trace: it consumes the keys-settled mark, empties the quiet rows and
  // the inputs of unmounted rows, and may move scroll offsets and virtual-list windows. All of it
  // is put back.
  const bool settled = app.keys_settled;
  auto scrolls = scrolling.states;
  auto lists = tree.virtual_lists;
  auto quiet = tree.quiet_rows;
  auto inputs = tree.input_specs;

  const el::tx::Tx tx = transaction();
  commit::Measured m = measure_pass(tx, false);
  const float h = m.nodes.empty() ? window.viewport[1] : m.nodes.front().layout_result[7];
  discard_measured(std::move(m));

  app.keys_settled = settled;
  scrolling.states = std::move(scrolls);
  tree.virtual_lists = std::move(lists);
  tree.quiet_rows = std::move(quiet);
  tree.input_specs = std::move(inputs);

  const float s = window.pixel_scale;
  return std::max(std::ceil(h * s - 0.001f) / s, 1.0f);
}

}  // namespace vorn::runtime

namespace vorn::runtime::commit {

memo::Guard Measurement::enter_memo_scope(const FxHashSet<uint64_t>* keep_tags) {
  const std::array<uint32_t, 3> insets = chrome_insets.bits();
  const std::array<uint32_t, 4> chrome{std::bit_cast<uint32_t>(title_inset), insets[0], insets[1], insets[2]};
  memo::Caret memo_caret;
  if (caret) {
    memo_caret.path = caret->path;
    const auto bits = [&](size_t i) { return uint64_t{std::bit_cast<uint32_t>(caret->rect[i])}; };
    memo_caret.words = {bits(0) | bits(1) << 32, bits(2) | bits(3) << 32};
  }
  const platform::scroll_bars::ViewScope bars{{scroll_bar_style}, runtime->window.scroll_bars.id};
  if (keep_tags)
    return memo::enter_partial(std::exchange(*memo, {}), *keep_tags, dark, accent, motion_pref, blends_srgb,
                               chrome, pixel_scale, std::move(memo_caret), seen, bars);
  return memo::enter(std::exchange(*memo, {}), dark, accent, motion_pref, blends_srgb, chrome, pixel_scale,
                     std::move(memo_caret), seen, bars);
}

void lend_back(memo::MemoCache& memo, Measured&& measured) {
  if (measured.pending) {
    memo.pending = std::move(*measured.pending);
    memo.pending.clear();
  }
  memo.moved_spans = std::move(measured.moved_spans);
  memo.moved_spans.clear();
  memo.moved_paths = std::move(measured.moved_paths);
  memo.moved_paths.clear();
}

Measured Measurement::finish_from(const el::tx::Tx& tx, uint64_t first_iteration) && {
  uint64_t r = first_iteration;
  std::string path;
  while (true) {
    ++r;
    rerun = r >= 2;
    quiet_rows->clear();
    input_specs->clear();

    cx::Cx cx;
    cx.caret = caret;
    cx.rects = seen;
    cx.pixel_scale = pixel_scale;
    cx.dark = dark;
    cx.title_inset = title_inset;
    cx.chrome_insets = chrome_insets;
    cx.accent = accent;
    cx.scroll_bar_style = scroll_bar_style;
    cx.time_scale = time_scale;
    cx.motion_pref = motion_pref;
    cx.reduce_motion = motion_pref;

    // The memo cache leaves the runtime for the scope the view declares its memos in.
    memo::Guard scope = enter_memo_scope();
    const std::optional<std::chrono::steady_clock::time_point> started =
        diagnostics::phase_timing::wanted() ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
    states::States states = runtime->states();
    el::El root = root_view(*runtime, states, cx);
    // A drawn window frame (caption) wraps the root here once windows draw their own.

    std::vector<memo::key_diagnostics::Duplicate> duplicates = memo::key_diagnostics::repair(root);
    if (duplicate_report && *duplicate_report) {
      std::vector<std::string>& report = **duplicate_report;
      report.clear();
      for (auto& d : duplicates) report.push_back(std::move(d.message));
    } else if (!duplicates.empty()) {
      memo::key_diagnostics::warn_once(duplicates);
    }
    // From iteration 9 every list mounts all its rows, so heights moving with each window
    // cannot keep the pass going.
    const float root_bound = fit_height ? std::numeric_limits<float>::infinity() : viewport[1];
    window_tree(root, "", 0, ViewportContext{"", std::nullopt, root_bound}, root_bound, tx, r >= 9, false, std::nullopt);
    auto [cache, replayed] = std::move(scope).finish();
    if (started) diagnostics::phase_timing::add_since(0, *started);
    *memo = std::move(cache);

    reduce_motion = cx.reduce_motion;
    time_scale = cx.time_scale;
    paint_defaults = cx.paint_defaults;
    titlebar = cx.titlebar;
    read_layout = cx.read_layout || replayed.read_layout;
    if (cx.reads.borrowed()) vorn::fatal("the view context's layout reads are still borrowed");
    reads = std::move(cx.reads.borrow_mut().reads());
    // Reused memos did not run their bodies; the reads those bodies made count all the same.
    for (const layout_read::LayoutRead& read : replayed.reads) layout_read::note_read_at(reads, read.key, read.same, read.extra);

    vorn_layout::store::LayoutStore store = std::move(*layout);
    *layout = vorn_layout::store::LayoutStore::with_capacity(0);
    // The last tree's size is the best estimate of this one's.
    store.begin_flatten(last_nodes.size());
    // Where the last list holds memo runs, the new list is written over the applied one; what it
    // overwrites goes aside into the spare list (whose entries are all emptied), which then holds
    // the old list as the rest of the commit reads it: the carried runs vacated, everything else
    // as it was. Without memo runs nothing could stay in place, and the new list is written over
    // the spare list's entries instead, the old one left where it is.
    std::vector<types::Node>& applied = runtime->tree.nodes;
    const types::Node* applied_buffer = applied.data();
    const bool over_old = !memo->flattened.empty();
    if (over_old && (applied_buffer != last_nodes.data() || applied.size() != last_nodes.size()))
      vorn::fatal("measure: the last list is not the applied one");
    // The flags apply left on the applied list, while they still describe it.
    const std::vector<uint32_t>* flagged = runtime->tree.traits_current() ? &runtime->tree.flagged : nullptr;
    std::vector<types::Node> nodes = over_old ? std::move(applied) : std::move(*node_buffer);
    std::vector<types::Node> old_list = over_old ? std::move(*node_buffer) : std::vector<types::Node>();
    node_buffer->clear();
    if (!over_old) nodes.reserve(std::max<size_t>(32, last_nodes.size()));
    flatten::NodeSink sink = over_old ? flatten::NodeSink(nodes, old_list) : flatten::NodeSink(nodes, 0);

    root.style.set_width(layout_engine::Dim::points(viewport[0]));
    root.style.set_height(fit_height ? layout_engine::Dim::auto_() : layout_engine::Dim::points(viewport[1]));

    flatten::FlattenCtx ctx;
    if (over_old) ctx.over_old = &sink;
    else ctx.old_nodes = last_nodes;
    ctx.old_limit = last_nodes.size();
    ctx.old_index_of = node_index;
    ctx.node_ids = node_ids;
    ctx.next_node_id = next_node_id;
    ctx.foreground = paint_defaults.foreground;
    ctx.keep_layouts = reuse_text_layouts;
    // The memo cache's work lists are lent to flattening, emptied but with their allocations.
    ctx.memo_spans = &memo->flattened;
    ctx.take_nodes = true;
    ctx.flagged = flagged;
    ctx.pending = std::exchange(memo->pending, {});
    ctx.pending.clear();
    ctx.moved_spans = std::exchange(memo->moved_spans, {});
    ctx.moved_spans.clear();
    ctx.moved_paths = std::exchange(memo->moved_paths, {});
    ctx.moved_paths.clear();
    path.clear();
    const flatten::Flattened flat = flatten::flatten_with_buf(std::move(root), std::nullopt, path, 0, 0, {0.3f, 0.0f},
                                                              pixel_scale, true, store, sink, ctx);
    sink.finish();
    if (over_old) {
      applied = std::move(old_list);
      last_nodes = applied;
      // The traits over the old list describe it still, in its new buffer.
      if (runtime->tree.traits_buffer == applied_buffer) runtime->tree.traits_buffer = applied.data();
    }
    if (reuse_text_layouts) text_layout::release_kept_layouts(last_nodes, nodes, store, *text, ctx.moved_spans);
    store.finish_flatten();
    kept_in_place = ctx.moved_spans;
    stayed = &sink.stayed();
    solve(store, flat.slot, nodes);
    stayed = nullptr;

    if (!measure_virtuals(*scroll_states, *virtual_lists, nodes, tx.force_stick)) {
      Measured out;
      out.layout = std::move(store);
      out.nodes = std::move(nodes);
      out.inputs = std::move(placed_inputs);
      out.reads = std::move(reads);
      out.moved_paths = std::move(ctx.moved_paths);
      out.moved_spans = std::move(ctx.moved_spans);
      out.pending = std::move(ctx.pending);
      out.stayed = std::move(sink.stayed());
      out.paint_defaults = paint_defaults;
      out.titlebar = titlebar;
      out.time_scale = time_scale;
      out.reduce_motion = reduce_motion;
      out.read_layout = read_layout;
      out.iterations = uint32_t(r - first_iteration);
      return out;
    }
    // Throw the iteration away and start again from the updated row heights.
    sink.stayed().vacate_all(last_nodes, nodes);
    memo_reuse::restore_moved_nodes(last_nodes, nodes, ctx.moved_spans, ctx.moved_paths);
    memo->pending = std::move(ctx.pending);
    memo->moved_spans = std::move(ctx.moved_spans);
    memo->moved_paths = std::move(ctx.moved_paths);
    memo->moved_spans.clear();
    memo->moved_paths.clear();
    index_nodes(*node_index, last_nodes);
    nodes.clear();
    *node_buffer = std::move(nodes);
    *layout = std::move(store);
  }
}

std::pair<bool, size_t> Measurement::committed_node(std::string_view path) const {
  auto id = node_ids->find(path);
  if (id == node_ids->end()) return {false, 0};
  if (auto at = node_index->find(id->second); at != node_index->end()) {
    if (at->second < last_nodes.size() && last_nodes[at->second].id == id->second) return {true, at->second};
  }
  for (size_t i = 0; i < last_nodes.size(); ++i)
    if (last_nodes[i].path == path) return {true, i};
  return {false, last_nodes.size()};
}

}  // namespace vorn::runtime::commit
