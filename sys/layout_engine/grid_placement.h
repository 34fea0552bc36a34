#pragma once
// Grid item placement (CSS Grid Level 1 §8): line resolution against the explicit grid's numbers
// and names, and the auto-placement algorithm. Internal to the engine.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sys/layout_engine/style.h"

namespace layout_engine::detail {

// Axis 0 runs along the columns (horizontal), axis 1 along the rows.
constexpr int kColumns = 0;
constexpr int kRows = 1;

// The explicit grid of one axis: its track count and each line's names (template names and
// the "-start" / "-end" names template areas give).
struct GridAxisLines {
  int explicit_tracks = 0;
  std::vector<std::vector<std::string>> names;  // explicit_tracks + 1 lines

  // The line of a definite placement, numbered from the explicit grid's first line (0), or
  // nothing when `line` is not definite by itself.
  std::optional<int> resolve(const GridLine& line, bool is_start) const;
  // The line `span` reaches from line `from`, counting forward or backward.
  int span_from(const GridLine& span, int from, bool forward) const;
};

GridAxisLines grid_axis_lines(const Style& container, int axis);

// A half-open range of lines per axis, numbered from the explicit grid's first line.
struct GridArea {
  std::array<int, 2> start{};
  std::array<int, 2> end{};
};

struct GridPlacementResult {
  std::vector<GridArea> areas;  // one per item, in item order
  // The implicit grid: its first line (at or before 0) and its track count, per axis.
  std::array<int, 2> first_line{};
  std::array<int, 2> track_count{};
};

// Places the in-flow items (their styles in document order) on the grid.
GridPlacementResult place_grid_items(const Style& container, const std::vector<const Style*>& items);

// The lines a placement resolves to on its own, or nothing for auto sides (absolutely
// positioned items resolve this way; lines outside the implicit grid count as auto).
std::array<std::optional<int>, 2> definite_lines(const GridAxisLines& lines, const GridPlacement& p);

}  // namespace layout_engine::detail
