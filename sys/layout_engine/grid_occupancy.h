#pragma once
// The areas auto-placement has filled so far, for asking whether a candidate area is free.
// Areas are kept by the lines of the outer axis (rows when the flow is by row) they cross, so a
// question looks only at the areas on the candidate's own lines: placing n items one after
// another costs about n times the items of a line, where scanning every placed area cost n².
#include <unordered_map>
#include <vector>

#include "sys/layout_engine/grid_placement.h"

namespace layout_engine::detail {

class GridOccupancy {
 public:
  explicit GridOccupancy(int outer_axis) : outer_(outer_axis), inner_(1 - outer_axis) {}

  void add(const GridArea& area);
  bool overlaps(const GridArea& area) const;

 private:
  // An area crossing more outer lines than this is kept in `tall_` and checked by every
  // question, so that no area is copied onto thousands of lines.
  static constexpr int kMostLinesIndexed = 16;

  bool inner_overlap(const GridArea& a, const GridArea& b) const {
    return a.start[inner_] < b.end[inner_] && b.start[inner_] < a.end[inner_];
  }
  bool both_overlap(const GridArea& a, const GridArea& b) const {
    return inner_overlap(a, b) && a.start[outer_] < b.end[outer_] && b.start[outer_] < a.end[outer_];
  }

  int outer_, inner_;
  std::unordered_map<int, std::vector<GridArea>> by_line_;
  std::vector<GridArea> tall_;
  std::vector<GridArea> all_;  // for candidates that are themselves tall
};

}  // namespace layout_engine::detail
