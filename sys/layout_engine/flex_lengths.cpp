#include "sys/layout_engine/flex_lengths.h"

#include <cmath>

namespace layout_engine::flex {

// Browsers hand each item its share of the free space in whole 1/64 px units, rounded to the
// nearest; a share a hair short of a unit would otherwise truncate a unit short where the item's
// width feeds a ratio or a percentage.
static double nearest_layout_unit(double share) { return std::round(share * 64.0) / 64.0; }

// Each round of the loop takes two passes over the line's items: one freezes the items the last
// round's violations settle and sums what the next round needs, the other sets and clamps the
// targets.
void resolve_flexible_lengths(std::span<Line> lines, std::span<Item> items, const Axes& ax, double gap_main,
                              double main_size) {
  for (Line& line : lines) {
    size_t count = line.end - line.begin;
    double gaps = count > 0 ? gap_main * static_cast<double>(count - 1) : 0.0;
    bool growing = line.hypo_sum + gaps < main_size;
    // What a round needs: whether any item is unfrozen, the sums of their factors (and of
    // their scaled shrink factors), and the main size the line's items take.
    bool all_frozen = true;
    double sum_factors = 0.0, sum_scaled = 0.0, used = gaps;
    auto add_to_round = [&](const Item& it) {
      used += (it.frozen ? it.target_main : it.base) + it.outer_main_margins();
      if (it.frozen) return;
      all_frozen = false;
      if (growing) {
        sum_factors += it.style().flex_grow;
      } else {
        sum_factors += it.style().flex_shrink;
        sum_scaled += it.style().flex_shrink * (it.base - item_pb_main(it, ax));
      }
    };
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& it = items[i];
      double factor = growing ? it.style().flex_grow : it.style().flex_shrink;
      it.frozen = factor == 0.0 || (growing && it.base > it.hypo_main) || (!growing && it.base < it.hypo_main);
      it.target_main = it.frozen ? it.hypo_main : it.base;
      add_to_round(it);
    }
    // Every target is its item's base or hypothetical size here, so the first round's sums
    // are the initial free space's.
    const double initial_free = main_size - used;
    while (!all_frozen) {
      double remaining = main_size - used;
      if (sum_factors < 1.0) {
        double scaled = initial_free * sum_factors;
        if (std::fabs(scaled) < std::fabs(remaining)) remaining = scaled;
      }
      double total_violation = 0.0;
      for (size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        if (remaining == 0.0) {
          it.target_main = it.base;
        } else if (growing) {
          it.target_main = it.base + nearest_layout_unit(remaining * (it.style().flex_grow / sum_factors));
        } else {
          double scaled = it.style().flex_shrink * (it.base - item_pb_main(it, ax));
          it.target_main = sum_scaled > 0.0 ? it.base + nearest_layout_unit(remaining * (scaled / sum_scaled)) : it.base;
        }
        double clamped = std::max(clamp_opt(it.target_main, it.min_main, it.max_main), item_pb_main(it, ax));
        it.violation = clamped - it.target_main;
        it.target_main = clamped;
        total_violation += it.violation;
      }
      // The violations freeze items, in the same pass that sums the next round. One that is
      // not finite has no sign to settle on: it freezes every item, so the loop always ends.
      const bool settled = !std::isfinite(total_violation);
      all_frozen = true;
      sum_factors = sum_scaled = 0.0;
      used = gaps;
      for (size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        if (!it.frozen && (settled || total_violation == 0.0 || (total_violation > 0.0 && it.violation > 0.0) ||
                           (total_violation < 0.0 && it.violation < 0.0)))
          it.frozen = true;
        add_to_round(it);
      }
    }
  }
}

}  // namespace layout_engine::flex

