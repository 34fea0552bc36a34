#pragma once
// The last step of a flex container's layout: each item aligned in its line along both axes,
// laid out at its final size and recorded at its place.
#include <span>

#include "sys/layout_engine/flex_container.h"

namespace layout_engine::flex {

// Places every line's items: auto margins or justify-content spread the main axis's free space,
// the item's alignment (or its baseline) the cross axis's; each item is laid out at its flexed
// and cross sizes, reverse directions flipped within `border` (the container's border box).
// The container's first baseline, its content extent and the candidates its items pass up land
// in `out`.
void place_items(const Container& fc, std::span<Line> lines, std::span<Item> items, double main_size, double gap_main,
                 const Edges& pb, Size<double> border, LayoutOutput& out);

}  // namespace layout_engine::flex
