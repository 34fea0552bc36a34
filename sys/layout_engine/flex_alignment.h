#pragma once
// Alignment in a flex container: where the alignment keywords put lines and items in free
// space, which items stretch, and the lines stretched and placed along the cross axis.
#include <cstddef>
#include <span>

#include "sys/layout_engine/flex_items.h"

namespace layout_engine::flex {

struct Distribution {
  double initial = 0.0;
  double between = 0.0;
};

// Where an alignment puts a box in free space: 0 start, 0.5 centre, 1 end (logical).
double content_fraction(ContentKeyword k, bool reversed);
double item_fraction(AlignKeyword k, bool reversed);

// Free space spread by a content-distribution keyword over `count` boxes.
Distribution distribute(ContentAlign a, double free, size_t count, bool reversed);

// Whether an item stretches to its line's cross size: stretch alignment, no cross size of its
// own and no auto margin across.
bool stretches(const Item& it, const Axes& ax);

// align-content's stretch: the spare cross space of a multi-line container shared among its
// lines. Returns the lines' cross sizes with the gaps between them.
double stretch_lines(std::span<Line> lines, ContentAlign align_content, bool single_line, double cross_size,
                    double gap_cross);

// Each line's cross offset, from the content box's cross start, as align-content places them.
void place_lines(std::span<Line> lines, ContentAlign align_content, bool single_line, double free, double start,
                 double gap_cross, bool reversed);

}  // namespace layout_engine::flex
