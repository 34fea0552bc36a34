#pragma once
// Resolving flexible lengths: each line's items grown or shrunk into a main size.
#include <span>

#include "sys/layout_engine/flex_items.h"

namespace layout_engine::flex {

// Whether a line's items grow into `main_size` (else they shrink into it, or fill it as they are).
bool line_grows(const Line& line, double gap_main, double main_size);
// Whether an item takes part in flexing its line; one that does not keeps its hypothetical size,
// and its limits are never read.
bool starts_unfrozen(const Item& it, bool growing);

// Sets every item's `target_main` to its flexed size within `main_size`, line by line, items
// clamped by their limits and frozen round by round until none is left to settle.
void resolve_flexible_lengths(std::span<Line> lines, std::span<Item> items, const Axes& ax, double gap_main,
                              double main_size);

}  // namespace layout_engine::flex
