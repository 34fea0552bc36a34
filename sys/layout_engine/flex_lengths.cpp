#include "sys/layout_engine/flex_lengths.h"

#include <cmath>

namespace layout_engine::flex {

// Browsers hand out a line's free space in whole 1/64 px units that sum to it exactly: from the
// last item back to the first, each takes its share of what the items after it left, rounded to
// the nearest unit (halves away from zero), so the first takes the rest. Of two equal items
// sharing an odd number of units the second takes the odd one.
static double nearest_layout_unit(double share) { return std::round(share * 64.0) / 64.0; }

// Sets the unfrozen items' targets to their bases plus their shares of `remaining`, each item's
// share weighed by `weight(item)` against `sum_weights`.
template <typename Weight>
static void hand_out_free_space(std::span<Item> items, const Line& line, double remaining, double sum_weights,
                                Weight weight) {
  size_t first = line.begin;
  while (first < line.end && items[first].frozen) ++first;
  double left = remaining, weights_left = sum_weights;
  for (size_t i = line.end; i-- > first;) {
    Item& it = items[i];
    if (it.frozen) continue;
    double w = weight(it);
    double share = i == first ? left : weights_left > 0.0 ? nearest_layout_unit(left * (w / weights_left)) : 0.0;
    it.target_main = it.base + share;
    left -= share;
    weights_left -= w;
  }
}

bool line_grows(const Line& line, double gap_main, double main_size) {
  size_t count = line.end - line.begin;
  double gaps = count > 0 ? gap_main * static_cast<double>(count - 1) : 0.0;
  return line.hypo_sum + gaps < main_size;
}

bool starts_unfrozen(const Item& it, bool growing) {
  double factor = growing ? it.style().flex_grow : it.style().flex_shrink;
  return !(factor == 0.0 || (growing && it.base > it.hypo_main) || (!growing && it.base < it.hypo_main));
}

// Each round of the loop takes two passes over the line's items: one freezes the items the last
// round's violations settle and sums what the next round needs, the other sets and clamps the
// targets.
void resolve_flexible_lengths(std::span<Line> lines, std::span<Item> items, const Axes& ax, double gap_main,
                              double main_size) {
  for (Line& line : lines) {
    size_t count = line.end - line.begin;
    double gaps = count > 0 ? gap_main * static_cast<double>(count - 1) : 0.0;
    bool growing = line_grows(line, gap_main, main_size);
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
      it.frozen = !starts_unfrozen(it, growing);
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
      if (remaining == 0.0 || (!growing && !(sum_scaled > 0.0))) {
        for (size_t i = line.begin; i < line.end; ++i)
          if (!items[i].frozen) items[i].target_main = items[i].base;
      } else if (growing) {
        hand_out_free_space(items, line, remaining, sum_factors, [](const Item& it) { return it.style().flex_grow; });
      } else {
        hand_out_free_space(items, line, remaining, sum_scaled, [&](const Item& it) {
          return it.style().flex_shrink * (it.base - item_pb_main(it, ax));
        });
      }
      for (size_t i = line.begin; i < line.end; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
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

