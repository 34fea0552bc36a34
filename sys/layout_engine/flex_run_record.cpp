/*
 * Lets a single-line row's final layout reuse the item sizes its sizing run found. After a sizing
 * run, `answer_size` asks both `keeps_sizing_outcome` and `items_keep_sizing_outcome` before it
 * stores the result with `keep_sizing_outcome`. The final layout later offers its own request to
 * `take_sizing_outcome`, which compares it with the stored one and fills the items on a match.
 * Content widths are kept separately, item by item, under their own test.
 */
#include "sys/layout_engine/flex_run_record.h"

#include <bit>

#include "sys/layout_engine/intrinsic.h"

namespace layout_engine::flex {

namespace {

// Bitwise, so that a parent width of -0 is told from 0.
bool same_length(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b));
}

}  // namespace

bool content_widths_are_the_items_own(const Style& s) {
  // The zero sizes are a probe: what counts is whether a length comes back for an axis, not its
  // value.
  Size<std::optional<double>> basis = parent_for(s, {0.0, 0.0});
  return !basis.width && !basis.height && !s.aspect_ratio && !has_intrinsic_widths(s) && !has_intrinsic_height_limits(s);
}

bool keeps_sizing_outcome(const Container& fc) {
  const Style& s = fc.style;
  return fc.ax.row && fc.single_line && !s.aspect_ratio && s.height.is_auto() && s.min_height.is_auto() &&
         s.max_height.is_auto() && !has_intrinsic_widths(s) && !has_intrinsic_height_limits(s);
}

bool items_keep_sizing_outcome(const Container& fc, std::span<const Item> items) {
  // What the style and the resolved record decide is judged once a run of alike items.
  const Resolved* judged = nullptr;
  for (const Item& it : items) {
    if (it.resolved != judged) {
      judged = it.resolved;
      const Style& s = it.style();
      if (!stretches(it, fc.ax) || it.baseline_aligned() || s.aspect_ratio || has_intrinsic_widths(s) ||
          has_intrinsic_height_limits(s) || parent_for(s, {0.0, 0.0}).height)
        return false;
    }
    // Asked for every item, even within a run sharing one record, because the answer belongs to
    // the node.
    if (!fc.tree.width_ignores_given_height(it.node)) return false;
  }
  return true;
}

void keep_sizing_outcome(RunRecord& record, const LayoutInput& input, double width, double height, const Line& line,
                         std::span<const Item> items) {
  record.valid = true;
  record.width = width;
  record.height = height;
  record.parent_width = input.parent.width;
  record.sizing = input.sizing;
  record.in_block_context = input.in_block_context;
  record.width_indefinite = input.width_indefinite;
  record.line = line;
  record.items.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) record.items[i] = {items[i].target_main, items[i].target_cross};
}

bool take_sizing_outcome(const RunRecord& record, const LayoutInput& input, Size<std::optional<double>> known,
                         double inner_cross, std::span<Item> items) {
  // Every check precedes the first write, so a refusal leaves the items untouched for the ordinary
  // steps. Sizes must match exactly: a line kept at 100 is refused when `inner_cross` is 100.5.
  if (!record.valid || !known.width || !known.height || *known.width != record.width || *known.height != record.height ||
      inner_cross != record.line.cross || input.height_indefinite || input.measures_content_height ||
      input.height_before_keywords || input.sizing != record.sizing || input.in_block_context != record.in_block_context ||
      input.width_indefinite != record.width_indefinite || !same_length(input.parent.width, record.parent_width) ||
      record.items.size() != items.size())
    return false;
  // Outcomes are matched by position, so both runs must gather the items in the same order.
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].target_main = record.items[i].main;
    items[i].target_cross = record.items[i].cross;
  }
  return true;
}

}  // namespace layout_engine::flex
