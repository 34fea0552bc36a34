#pragma once
// Alignment in a grid: row baselines, items in their areas, tracks in the content box, and the
// area an absolutely positioned child finds between its lines.
#include <utility>
#include <vector>

#include "sys/layout_engine/grid_items.h"

namespace layout_engine::grid {

// Baseline self-alignment in rows: the items of one start row that align by their first
// baselines share them; each gets the shim that puts its baseline at the group's lowest. A box
// without a baseline takes its border box's bottom edge; auto margins opt an item out.
void align_row_baselines(LayoutTree& tree, GridItems& items, const std::vector<Track>& cols, double col_gap);

// Where an item alignment puts a box in its area's free space (0 start, 0.5 centre, 1 end).
double self_fraction(AlignKeyword k);

// Content distribution over tracks: the offset before the first track and the extra space
// between tracks. The space between is held in whole 1/64 px units, as browsers hold it, so
// its remainder stays at the end.
std::pair<double, double> distribute_tracks(ContentAlign a, double free, size_t count);

// Sets each track's offset from the border box's start edge.
void align_tracks(std::vector<Track>& tracks, double gap, double inner, double start_pad, ContentAlign align);

inline bool stretches(ContentAlign a) { return a.keyword == ContentKeyword::Normal || a.keyword == ContentKeyword::Stretch; }

// The containing block an absolutely positioned child finds in the grid: the area between its
// resolved lines, the padding edges where a side is auto.
ContainingBox absolute_area(const Style& s, const Style& child, const std::vector<Track>& cols, const std::vector<Track>& rows,
                            const GridPlacementResult& placement, Size<double> size, const Edges& border, const Edges& pb);

}  // namespace layout_engine::grid
