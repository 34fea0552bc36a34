// Solving a flattened node list: lay it out, give aspect-fitted and anchored elements their
// final size, place every node in window coordinates and lay out every text at its width.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/src/fatal.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/commit/fit.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/core/diagnostics/phase_timing.h"

namespace vorn::runtime::commit {

using layout_engine::AvailableSpace;
using vorn_layout::store::LayoutStore;
using vorn_layout::store::SlotId;

namespace {

// The slots of a node's ancestors, nearest first, for clearing their cached layouts.
std::vector<SlotId> ancestor_slots(const std::vector<types::Node>& nodes, size_t i) {
  std::vector<SlotId> out;
  for (std::optional<size_t> p = nodes[i].parent; p; p = nodes[*p].parent) out.push_back(nodes[*p].slot);
  return out;
}

}  // namespace

layout_engine::Size<AvailableSpace> Measurement::available() const {
  return {AvailableSpace::definite(viewport[0]),
          fit_height ? AvailableSpace::max_content() : AvailableSpace::definite(viewport[1])};
}

void Measurement::solve(LayoutStore& store, SlotId root, std::vector<types::Node>& nodes) {
  const auto space = available();
  auto lay_out = [&] {
    const std::optional<std::chrono::steady_clock::time_point> started =
        diagnostics::phase_timing::wanted() ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
    text_layout::compute_layout(store, root, space, nodes, *text, pixel_scale);
    if (started) diagnostics::phase_timing::add_since(2, *started);
  };
  lay_out();
  // Placing walks every node once; on the way it notes what the rest of the solve needs to see,
  // so that nothing below walks the whole list again.
  const std::span<memo_reuse::MovedSpan> carried = kept_in_place;
  place(store, nodes);
  // Placing again may move what the first placing left as it was.
  const auto place_again = [&] {
    for (memo_reuse::MovedSpan& run : carried) run.boxes_kept = false;
    place(store, nodes);
  };

  // Aspect-fitted elements take their ratio within the room the first run gave them; the list is
  // placed again over the new layout.
  if (!placed_fits.empty()) {
    for (const uint32_t i : placed_fits) {
      const types::Node& node = nodes[i];
      const auto& slot = store.slot(node.slot);
      const types::Fit& fit = *node.cold->fit;
      store.set_style_and_mark_ancestors(node.slot, flatten::fitted(fit.style, fit.ratio, slot.layout[6], slot.layout[7]),
                                         ancestor_slots(nodes, i));
    }
    lay_out();
    place_again();
  }
  // Only elements that fit beside their targets are restyled, and placing saw every anchor.
  if (fit_beside_seen && fit_anchored(store, nodes)) {
    lay_out();
    place_again();
  }

  for (const uint32_t i : placed_texts) {
    types::Node& node = nodes[i];
    const auto& r = store.slot(node.slot).layout;
    text_layout::lay_out_text(*text, node, std::max(static_cast<float>(r[6] - r[0] - r[2]), 0.0f), pixel_scale);
  }
}

// The index is updated in place rather than cleared and refilled: a commit mostly places the
// ids the index already holds, often at the same positions, and finding an entry costs less than
// inserting one into an emptied table (whose storage a large table also gives up). Entries of
// ids no longer listed are dropped afterwards; a list holding an id twice is indexed afresh, so
// the outcome is always that of a fresh index (every id to its last position).
//
// Nodes carried to their old places with their ids (`kept_in_place`) are not looked up at all
// when the index holds as many entries as the last list has nodes: it then maps each id of the
// last list, listed once, to its place, which is where the carried node is now. Any other node
// found sharing its id with a node of the new list, carried or not, has the list indexed afresh.
//
// Such a run is not placed node by node either when placing would give every node the box it
// carried: the run's first node lands where it stood, and no slot of the run took a new layout
// since the list it came from was applied (each node's window box is its parent's plus its own
// relative box, so equal inputs give equal boxes). What the run's nodes would have added to the
// lists of texts, inputs and fits is nothing, as memo reuse checked (`placed_as_before`).
void Measurement::place(const LayoutStore& store, std::vector<types::Node>& nodes) {
  FxHashMap<NodeId, size_t>& index = *node_index;
  std::span<memo_reuse::MovedSpan> kept = std::exchange(kept_in_place, {});
  if (index.size() != last_nodes.size()) kept = {};
  const auto in_place = [](const memo_reuse::MovedSpan& s) { return s.path_kept && s.new_start == s.old_start; };
  const std::vector<uint32_t> relaid = relaid_nodes(store, kept.empty() ? 0 : nodes.size());
  const auto relaid_within = [&](size_t first, size_t count) {
    const auto at = std::lower_bound(relaid.begin(), relaid.end(), first);
    return at != relaid.end() && *at < first + count;
  };
  const bool may_leave_runs = !store.relaid_overflow;
  // A run left standing in the old list's storage has its entries there written before any of
  // its boxes changes: until then its nodes here hold the boxes those entries would.
  flatten::StayedRuns* unwritten = stayed && stayed->pending() ? stayed : nullptr;
  size_t next_stayed = 0;
  const auto keep_old_box = [&](size_t i) {
    const std::span<const flatten::StayedRun> runs = unwritten->runs();
    while (next_stayed < runs.size() && size_t{runs[next_stayed].start} + runs[next_stayed].len <= i) ++next_stayed;
    if (next_stayed < runs.size() && runs[next_stayed].start <= i && !runs[next_stayed].vacated)
      unwritten->vacate_at(i, last_nodes, nodes);
  };
  index.reserve(nodes.size());
  bool repeated = false;
  fit_beside_seen = false;
  placed_texts.clear();
  placed_fits.clear();
  placed_inputs.clear();
  for (size_t i = 0; i < nodes.size(); ++i) {
    types::Node& node = nodes[i];
    if (node.text) placed_texts.push_back(static_cast<uint32_t>(i));
    if (node.input) placed_inputs.push_back(static_cast<uint32_t>(i));
    if (node.cold.present() && node.cold->fit) placed_fits.push_back(static_cast<uint32_t>(i));
    // The carried runs are in list order: pass those that end before this node.
    while (!kept.empty() && (kept.front().new_start + size_t{kept.front().len} <= i || !in_place(kept.front())))
      kept = kept.subspan(1);
    const bool entry_stands = !kept.empty() && kept.front().new_start <= i && node.id.value != 0;
    if (!entry_stands) {
      if (node.id.value == 0) {
        auto found = node_ids->empty() ? node_ids->end() : node_ids->find(node.path);
        if (found != node_ids->end()) {
          node.id = found->second;
        } else {
          node.id = NodeId{(*next_node_id)++};
          node_ids->emplace(node.path, node.id);
        }
      }
      if (const auto [at, added] = index.try_emplace(node.id, i); !added) {
        // Another node of the new list holds the id (placed earlier in this pass, or carried to
        // a later place), or the entry is left from an earlier list.
        if (at->second != i && at->second < nodes.size() && nodes[at->second].id == node.id) repeated = true;
        at->second = i;
      }
    }

    const double* l = store.slot(node.slot).layout;
    const float x = l[4], y = l[5], w = l[6], h = l[7];
    float px = 0, py = 0;
    if (node.parent) {
      if (*node.parent >= i) vorn::fatal("place: parent index out of range");
      px = nodes[*node.parent].layout_result[0];
      py = nodes[*node.parent].layout_result[1];
    }
    float x0 = px + x, y0 = py + y;
    if (const auto* a = anchor::anchor_of(node)) {
      fit_beside_seen = fit_beside_seen || anchor::fit_beside(*a);
      if (auto t = anchor::anchor_index(nodes, i, *a)) {
        const anchor::Box target = sticky::anchored_target(nodes, *scroll_states, *t, viewport[0], viewport[1]);
        const auto at = anchor::anchor_position(*a, target, w, h, viewport[0], viewport[1]);
        x0 = at[0];
        y0 = at[1];
      }
    }
    const std::array<float, 12> placed{x0, y0, x0 + w, y0 + h, x0 - px, y0 - py, w, h,
                                       static_cast<float>(l[0]), static_cast<float>(l[1]),
                                       static_cast<float>(l[2]), static_cast<float>(l[3])};
    if (entry_stands && may_leave_runs && kept.front().new_start == i && kept.front().placed_as_before &&
        std::memcmp(placed.data(), node.layout_result.data(), sizeof placed) == 0 &&
        !relaid_within(i, kept.front().len)) {
      kept.front().boxes_kept = true;
      i += kept.front().len - 1;
      continue;
    }
    if (unwritten && std::memcmp(placed.data(), node.layout_result.data(), sizeof placed) != 0) keep_old_box(i);
    node.layout_result = placed;
  }
  if (repeated) {
    index.clear();
    for (size_t i = 0; i < nodes.size(); ++i) index[nodes[i].id] = i;
  } else if (index.size() != nodes.size()) {
    // Every listed id points at its node; any other entry is one no longer listed.
    absl::erase_if(index, [&](const auto& e) { return e.second >= nodes.size() || nodes[e.second].id != e.first; });
  }
}

std::vector<uint32_t> Measurement::relaid_nodes(const LayoutStore& store, size_t node_count) {
  std::vector<uint32_t> out;
  if (node_count == 0 || store.relaid_overflow) return out;
  out.reserve(store.relaid.size());
  for (const SlotId s : store.relaid) {
    const uint32_t at = s < store.node_of_slot.size() ? store.node_of_slot[s] : vorn_layout::store::kUnvisited;
    if (at < node_count) out.push_back(at);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool Measurement::fit_anchored(LayoutStore& store, std::vector<types::Node>& nodes) {
  const float W = viewport[0], H = viewport[1];
  bool restyled = false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const auto* a = anchor::anchor_of(nodes[i]);
    if (!a || !anchor::fit_beside(*a)) continue;
    const auto t = anchor::anchor_index(nodes, i, *a);
    if (!t) continue;
    anchor::Box r = sticky::anchored_target(nodes, *scroll_states, *t, W, H);
    const float z = std::max(anchor::inherited_zoom_declared(nodes, i), 0.001f);
    anchor::Anchor used = *a;
    if (z != 1.0f) {
      r = anchor::zoomed_rect(nodes, *t, *scroll_states, r, W, H);
      used = anchor::zoomed_gap(*a, z);
    }
    const bool vertical = anchor::side(used) == anchor::kAbove || anchor::side(used) == anchor::kBelow;
    const float limit = vertical ? H : W;
    const float near_edge = vertical ? r[1] : r[0], far_edge = vertical ? r[3] : r[2];
    const float extent = (vertical ? nodes[i].layout_result[7] : nodes[i].layout_result[6]) * z;
    const float far = limit - anchor::kMargin - (far_edge + used.distance);
    const float near = near_edge - used.distance - anchor::kMargin;
    if (extent <= near || extent <= far) continue;
    float room = std::isnan(far) ? near : std::isnan(near) ? far : std::max(far, near);
    if (std::isnan(room)) room = 0;
    const float cap = std::max(std::floor(room - 0.5f), 0.0f) / z;
    vorn_layout::style::CompactStyle style = store.slot(nodes[i].slot).style.clone_cold();
    if (vertical) style.set_max_height(layout_engine::Dim::points(cap));
    else style.set_max_width(layout_engine::Dim::points(cap));
    store.set_style_and_mark_ancestors(nodes[i].slot, std::move(style), ancestor_slots(nodes, i));
    restyled = true;
  }
  return restyled;
}

}  // namespace vorn::runtime::commit
