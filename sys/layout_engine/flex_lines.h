#pragma once
// Breaking a flex container's items into lines along the main axis.
#include <span>
#include <vector>

#include "sys/layout_engine/flex_items.h"

namespace layout_engine::flex {

// The items' lines: a new line starts where the next item's outer hypothetical main size would
// take the line past `limit`; a single-line container keeps every item on one line, and a
// container without items still has one empty line.
std::vector<Line> break_lines(std::span<const Item> items, double gap_main, double limit, bool single_line);

// The longest line's outer hypothetical main size, its gaps included.
double longest_line(std::span<const Line> lines, std::span<const Item> items, double gap_main);

}  // namespace layout_engine::flex
