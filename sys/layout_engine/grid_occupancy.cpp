/*
 * Records filled grid areas and answers whether a candidate overlaps one of them, by a full scan
 * or a per-line lookup depending on how many outer lines the candidate crosses.
 */
#include "sys/layout_engine/grid_occupancy.h"

namespace layout_engine::detail {

void GridOccupancy::add(const GridArea& area) {
  all_.push_back(area);
  if (area.end[outer_] - area.start[outer_] > kMostLinesIndexed) {
    tall_.push_back(area);
    return;
  }
  for (int line = area.start[outer_]; line < area.end[outer_]; ++line) by_line_[line].push_back(area);
}

bool GridOccupancy::overlaps(const GridArea& area) const {
  // A tall candidate is checked against every area, as walking its lines could cost more.
  if (area.end[outer_] - area.start[outer_] > kMostLinesIndexed) {
    for (const GridArea& placed : all_)
      if (both_overlap(area, placed)) return true;
    return false;
  }
  for (const GridArea& placed : tall_)
    if (both_overlap(area, placed)) return true;
  // Sharing an outer line already proves overlap on that axis, so only the inner ranges are
  // compared; tall areas sit on no line and had to be checked above.
  for (int line = area.start[outer_]; line < area.end[outer_]; ++line) {
    const auto found = by_line_.find(line);
    if (found == by_line_.end()) continue;
    for (const GridArea& placed : found->second)
      if (inner_overlap(area, placed)) return true;
  }
  return false;
}

}  // namespace layout_engine::detail
