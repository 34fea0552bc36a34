#include "sys/layout_engine/grid_alignment.h"

#include <algorithm>

namespace layout_engine::grid {

// Baseline self-alignment in rows: the items of one start row that align by their first
// baselines share them; each gets the shim that puts its baseline at the group's lowest. A box
// without a baseline takes its border box's bottom edge; auto margins opt an item out.
void align_row_baselines(LayoutTree& tree, GridItems& items, const std::vector<Track>& cols, double col_gap) {
  // Sized at the first aligned item: most grids have none, and this runs at every row sizing.
  std::vector<double> above;
  std::vector<std::optional<double>> row_max;
  for (size_t i = 0; i < items.size(); ++i) {
    GridItem& it = items[i];
    it.baseline_aligned = it.align.keyword == AlignKeyword::Baseline && it.margin().top && it.margin().bottom;
    it.baseline_shim = 0.0;
    if (!it.baseline_aligned) continue;
    if (above.empty()) above.resize(items.size(), 0.0);
    double area_w = area_size(cols, col_gap, it.start(kColumns), it.end(kColumns));
    Size<std::optional<double>> area{area_w, std::nullopt};
    double w = item_width_in_area(tree, it, area_w, area);
    std::optional<double> own_h = it.sizes().size.height;
    LayoutOutput o = tree.compute_child_layout(
        it.node, perform_request({w, own_h}, parent_for(it.style, area),
                                 {AvailableSpace::definite(w), AvailableSpace::max_content()}));
    double h = std::max(clamp_opt(own_h.value_or(o.size.height), it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
    above[i] = it.margin().t() + o.first_baseline_y.value_or(h);
    size_t row = static_cast<size_t>(it.start(kRows));
    if (row_max.size() <= row) row_max.resize(row + 1);
    row_max[row] = std::max(row_max[row].value_or(0.0), above[i]);
  }
  if (above.empty()) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].baseline_aligned) items[i].baseline_shim = *row_max[static_cast<size_t>(items[i].start(kRows))] - above[i];
}

// Where an item alignment puts a box in its area's free space (0 start, 0.5 centre, 1 end).
double self_fraction(AlignKeyword k) {
  switch (k) {
    case AlignKeyword::End:
    case AlignKeyword::SelfEnd:
    case AlignKeyword::FlexEnd: return 1.0;
    case AlignKeyword::Center: return 0.5;
    default: return 0.0;
  }
}

// Content distribution over tracks: the offset before the first track and the extra space
// between tracks. The space between is held in whole 1/64 px units, as browsers hold it, so
// its remainder stays at the end.
std::pair<double, double> distribute_tracks(ContentAlign a, double free, size_t count) {
  ContentKeyword k = a.keyword;
  bool spaced = k == ContentKeyword::SpaceAround || k == ContentKeyword::SpaceEvenly;
  if (free < 0.0 && (a.safety == Safety::Safe || spaced || k == ContentKeyword::SpaceBetween)) return {0.0, 0.0};
  switch (k) {
    case ContentKeyword::SpaceBetween:
      return {0.0, count > 1 ? layout_unit_of_sum(free / static_cast<double>(count - 1)) : 0.0};
    case ContentKeyword::SpaceAround: {
      double between = count > 0 ? layout_unit_of_sum(free / static_cast<double>(count)) : 0.0;
      return {between / 2.0, between};
    }
    case ContentKeyword::SpaceEvenly: {
      double between = layout_unit_of_sum(free / static_cast<double>(count + 1));
      return {between, between};
    }
    case ContentKeyword::End:
    case ContentKeyword::FlexEnd: return {free, 0.0};
    case ContentKeyword::Center: return {free / 2.0, 0.0};
    default: return {0.0, 0.0};
  }
}

// Sets each track's offset from the border box's start edge.
void align_tracks(std::vector<Track>& tracks, double gap, double inner, double start_pad, ContentAlign align) {
  double used = tracks.size() > 1 ? gap * static_cast<double>(tracks.size() - 1) : 0.0;
  for (const Track& t : tracks) used += t.base;
  auto [initial, between] = distribute_tracks(align, inner - used, tracks.size());
  double cursor = start_pad + initial;
  for (Track& t : tracks) {
    t.offset = saturate_length(cursor);
    cursor += t.base + gap + between;
  }
}

// The containing block an absolutely positioned child finds in the grid: the area between its
// resolved lines, the padding edges where a side is auto.
ContainingBox absolute_area(const Style& s, const Style& child, const std::vector<Track>& cols, const std::vector<Track>& rows,
                            const GridPlacementResult& placement, Size<double> size, const Edges& border, const Edges& pb) {
  ContainingBox box;
  std::array<const std::vector<Track>*, 2> tracks{&cols, &rows};
  std::array<double, 2> lo{border.left, border.top};
  std::array<double, 2> hi{size.width - border.right, size.height - border.bottom};
  for (int axis = 0; axis < 2; ++axis) {
    GridAxisLines lines = grid_axis_lines(s, axis);
    auto [a, b] = definite_lines(lines, axis == kColumns ? child.grid_column : child.grid_row);
    const std::vector<Track>& t = *tracks[axis];
    int first = placement.first_line[axis];
    int count = static_cast<int>(t.size());
    double start = lo[axis], end = hi[axis];
    // A line outside the implicit grid counts as auto.
    // Where each line sits; a grid without tracks has its one line where its content alignment
    // puts an empty grid in the content box.
    auto line_position = [&](int i) {
      if (count == 0) {
        double inner = axis == kColumns ? size.width - pb.horizontal() : size.height - pb.vertical();
        double start = axis == kColumns ? pb.left : pb.top;
        return start + distribute_tracks(axis == kColumns ? s.justify_content : s.align_content, inner, 0).first;
      }
      if (i < count) return t[static_cast<size_t>(i)].offset;
      return saturate_length(t.back().offset + t.back().base);
    };
    if (a && *a - first >= 0 && *a - first <= count) start = line_position(*a - first);
    if (b && *b - first >= 0 && *b - first <= count) {
      int i = *b - first;
      end = i == 0 ? line_position(0) : saturate_length(t[static_cast<size_t>(i - 1)].offset + t[static_cast<size_t>(i - 1)].base);
    }
    if (axis == kColumns) {
      box.offset.x = start;
      box.size.width = std::max(end - start, 0.0);
    } else {
      box.offset.y = start;
      box.size.height = std::max(end - start, 0.0);
    }
  }
  return box;
}

}  // namespace layout_engine::grid
