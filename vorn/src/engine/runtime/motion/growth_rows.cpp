/*
 * Turns growth tracks into per-node shifts, heights and reveals by stacking each stack's rows with
 * a running y. place resets the outputs, places every stack and adds its slides, then applies the
 * lifts that place_stack collected, and finally prunes the labels. The order matters because
 * place_stack assigns shifts outright while slides and lifts adjust what is already there. Shifts
 * are relative to laid-out places, so the layout itself is not touched.
 */
#include "vorn/src/engine/runtime/motion/growth_rows.h"

#include "vorn/src/engine/runtime/paint/steps.h"

#include <algorithm>
#include <cmath>

namespace vorn::runtime::growth_rows {

namespace {

// Changes smaller than this are settled.
constexpr float kSlack = 0.01f;

// The largest of the operands that are numbers; NaN when none is.
float max_of_numbers(std::initializer_list<float> values) {
  // NaN stands for no number found yet, so a NaN operand never displaces a real one.
  float best = NAN;
  for (const float v : values)
    if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
  return best;
}

float laid_out_height(const types::Node& node) { return node.layout_result[7]; }

// How much of a row's content shows beyond its drawn height while the row still changes; none
// when the stack does not reveal or the row has settled.
std::optional<float> reveal_of(const el::GrowthSpec& spec, const types::Stack& stack, NodeId row,
                               const growth::GrowTrack& t, float laid_height) {
  const bool reveals = spec.flag_a && (!spec.flag_b || (!t.kind && !t.sticky_kind));
  if (!reveals) return std::nullopt;
  // Only a track with a kind can overflow. Laid out at 120 with target 80 the overflow is 40, and
  // a spec.further of 24 limits what it adds to the reveal to 24.
  const float overflow = t.kind ? std::max(0.0f, laid_height - t.target) : 0.0f;
  const bool waiting_taller = stack.pending.contains(row) && laid_height > t.current + kSlack;
  const bool changing = t.target - kSlack > t.current || t.edge > kSlack || overflow > kSlack || waiting_taller ||
                        (t.current > t.target + kSlack && t.has_spec);
  if (!changing) return std::nullopt;
  return max_of_numbers({t.edge, std::min(overflow, spec.further), waiting_taller ? spec.further : 0.0f});
}

void place_stack(const Inputs& in, size_t stack_node, const el::GrowthSpec& spec, const types::Stack& stack,
                 const Outputs& out) {
  float v = 0;
  if (!in.virtual_lists.empty()) {
    const auto list = in.virtual_lists.find(in.nodes[stack_node].path);
    if (list != in.virtual_lists.end()) v = list->second.space_above;
  }
  // The stack moves by its window's offset, on the 1/64-device-pixel grid.
  const float grid = in.pixel_scale * 64.0f;
  // At pixel_scale 2 the grid is 128 steps a point, so 10.003 becomes 1280 / 128 = 10.
  out.growth_shift[stack_node] = std::round(v * grid) / grid;

  float running = stack.lead - v;
  bool first = true;
  for (const NodeId row : stack.rows) {
    if (in.tracks.empty()) break;
    const auto track = in.tracks.find(row);
    if (track == in.tracks.end()) continue;  // no height and no gap
    const growth::GrowTrack& t = track->second;
    // Gaps go only between rows that have a track, so a skipped row leaves no double gap.
    if (!first) running += stack.gap;
    first = false;
    const auto at = in.node_index.find(row);
    if (at != in.node_index.end() && at->second < in.nodes.size()) {
      const size_t r = at->second;
      const auto offset = stack.offsets.find(row);
      const float extra = (offset == stack.offsets.end() ? 0.0f : offset->second) - v;
      // v is subtracted in both terms and cancels, leaving it to the stack's own shift. With lead
      // 8, a first row drawn 30 tall and gap 4, the second row belongs at 42; laid out at 58 it
      // gets -16.
      out.growth_shift[r] = running - extra;
      out.growth_height[r] = t.current;
      if (const auto reveal = reveal_of(spec, stack, row, t, laid_out_height(in.nodes[r]))) out.growth_reveal[r] = *reveal;
      if (const float lift = t.lift(); lift > 0) out.lifted_rows.emplace_back(r, lift);
    }
    // Outside the index check, so a tracked row without a node still takes up its height.
    running += t.current;
  }
  out.growth_height[stack_node] = running + stack.tail;
}

// The end (exclusive) of the run of nodes after `row` that lie inside its subtree.
size_t subtree_end(std::span<const types::Node> nodes, size_t row) {
  // Relies on a subtree's nodes following their root without a break: the first node whose parent
  // lies before the row ends the run.
  size_t end = row + 1;
  while (end < nodes.size() && nodes[end].parent && *nodes[end].parent >= row) ++end;
  return end;
}

void lift_rows(const Inputs& in, const Outputs& out, const FxHashMap<NodeId, std::string>& labels) {
  for (const auto& [row, lift] : out.lifted_rows) {
    const size_t r = size_t(row);
    // Every node in this run has a parent, which is why the loop below can dereference it
    // unchecked.
    const size_t end = subtree_end(in.nodes, r);
    for (size_t c = r + 1; c < end; ++c)
      if (*in.nodes[c].parent == r) out.growth_shift[c] -= lift;
    if (labels.empty()) continue;
    const auto label = labels.find(in.nodes[r].id);
    if (label == labels.end()) continue;
    const auto id = in.node_ids.find(label->second);
    if (id == in.node_ids.end()) continue;
    const auto at = in.node_index.find(id->second);
    // Gives the lift back to the labelled node, and only if it lies inside this row's subtree. As
    // a direct child it ends with no net lift.
    if (at != in.node_index.end() && r < at->second && at->second < end) out.growth_shift[at->second] += lift;
  }
}

}  // namespace

void place(const Inputs& in, const Outputs& out, FxHashMap<NodeId, std::string>& labels) {
  const size_t n = in.nodes.size();
  out.growth_shift.assign(n, 0.0f);
  out.growth_height.assign(n, -1.0f);
  out.growth_reveal.assign(n, -1.0f);
  out.lifted_rows.clear();
  for (const auto& [id, stack] : in.stacks) {
    const auto at = in.node_index.find(id);
    if (at == in.node_index.end() || at->second >= in.nodes.size()) continue;
    const auto& growth = in.nodes[at->second].cold->growth;
    if (!growth) continue;
    place_stack(in, at->second, *growth, stack, out);
    for (const auto& [node, shift] : stack.slides.offsets()) {
      const auto k = in.node_index.find(node);
      if (k != in.node_index.end() && k->second < in.nodes.size()) out.growth_shift[k->second] += shift;
    }
  }
  // Waits until all stacks are placed, or a nested stack placed later would overwrite the lift
  // taken from its shift.
  lift_rows(in, out, labels);
  if (labels.empty()) return;
  absl::erase_if(labels, [&](const auto& entry) {
    return std::none_of(out.lifted_rows.begin(), out.lifted_rows.end(),
                        [&](const auto& lifted) { return in.nodes[lifted.first].id == entry.first; });
  });
}

}  // namespace vorn::runtime::growth_rows

namespace vorn::runtime::paint {

void place_growth_rows(Runtime& rt, Pass& pass) {
  if (rt.motion.stacks.empty()) return;  // the lists were reset with the others
  const growth_rows::Inputs in{rt.tree.nodes, rt.motion.stacks, rt.motion.grow_tracks, rt.tree.node_index, rt.tree.node_ids, rt.tree.virtual_lists, pass.s};
  // Outputs is filled by position and its first three lists share a type, so a swapped order would
  // still compile.
  growth_rows::place(in, {rt.paint.growth_shifts, rt.paint.height_overrides, rt.paint.growth_cuts, rt.paint.lifted_rows}, rt.motion.keep_keys);
}

}  // namespace vorn::runtime::paint
