/*
 * Packs items greedily and in order into contiguous index ranges by hypothetical main size, then
 * measures such ranges, changing no item.
 */
#include "sys/layout_engine/flex_lines.h"

#include <algorithm>

namespace layout_engine::flex {

std::vector<Line> break_lines(std::span<const Item> items, double gap_main, double limit, bool single_line) {
  std::vector<Line> lines;
  size_t start = 0;
  double used = 0.0, hypo_sum = 0.0;
  for (size_t i = 0; i < items.size(); ++i) {
    double outer = items[i].hypo_main + items[i].outer_main_margins();
    // An item wider than the limit still gets a line, as the first is never tested; with limit 100
    // and gap 10, items of 50 and 40 share one, the tolerance absorbing rounding.
    if (!single_line && i > start && used + gap_main + outer > limit + 1e-4) {
      lines.push_back({.begin = start, .end = i, .hypo_sum = hypo_sum});
      start = i;
      used = 0.0;
      hypo_sum = 0.0;
    }
    used += (i > start ? gap_main : 0.0) + outer;
    hypo_sum += outer;
  }
  if (!items.empty() || lines.empty()) lines.push_back({.begin = start, .end = items.size(), .hypo_sum = hypo_sum});
  return lines;
}

double longest_line(std::span<const Line> lines, std::span<const Item> items, double gap_main) {
  double longest = 0.0;
  for (const Line& line : lines) {
    // An empty line must skip the unsigned subtraction, which would wrap around to a huge gap
    // count.
    double used = line.end > line.begin ? gap_main * static_cast<double>(line.end - line.begin - 1) : 0.0;
    for (size_t i = line.begin; i < line.end; ++i) used += items[i].hypo_main + items[i].outer_main_margins();
    longest = std::max(longest, used);
  }
  return longest;
}

}  // namespace layout_engine::flex
