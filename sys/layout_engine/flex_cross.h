#pragma once
// The cross axis of a flex container's lines: each item's hypothetical cross size (and baseline
// where it aligns by one) with each line's cross size, then the cross sizes the items take in
// their lines.
#include <optional>
#include <span>

#include "sys/layout_engine/flex_container.h"

namespace layout_engine::flex {

// Each item's hypothetical cross size, from its style, a definite stretch, its ratio or its
// content at its flexed main size, and baselines where items align by them; each line's cross
// size (a single line's clamped by the container's own cross limits, `min_cross` and
// `max_cross`, in its content box).
void find_cross_sizes(const Container& fc, std::span<Line> lines, std::span<Item> items, std::optional<double> min_cross,
                      std::optional<double> max_cross);

// Each item's used cross size (stretched items take their line's), with what each line's items
// take of its main size and how many auto margins it has along it. Returns the tallest item's
// outer cross size.
double use_cross_sizes(const Container& fc, std::span<Line> lines, std::span<Item> items, double gap_main);

}  // namespace layout_engine::flex
