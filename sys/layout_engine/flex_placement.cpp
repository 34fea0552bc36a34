#include "sys/layout_engine/flex_placement.h"

namespace layout_engine::flex {

void place_items(const Container& fc, std::span<Line> lines, std::span<Item> items, double main_size, double gap_main,
                 const Edges& pb, Size<double> border, LayoutOutput& out) {
  const Axes& ax = fc.ax;
  LayoutTree& tree = fc.tree;
  const Style& cs = fc.style;
  const Size<std::optional<double>>& inner_size = fc.inner_size;
  const double border_main = ax.main(border), border_cross = ax.cross(border);
  // A flexed main size is definite when the container's is or the item's flex basis is; a cross
  // size when the item sets it or was stretched.
  Size<std::optional<double>> final_inner = inner_size;
  bool baseline_from_aligned = false;
  for (Line& line : lines) {
    // Main-axis alignment: auto margins take the free space, else justify-content spreads it.
    double free_main = main_size - line.used_main;
    Distribution d;
    double auto_margin = 0.0;
    bool auto_margins_take = line.auto_margins > 0 && free_main > 0.0;
    if (auto_margins_take) auto_margin = free_main / static_cast<double>(line.auto_margins);
    else if (line.auto_margins == 0 || free_main < 0.0)
      d = distribute(cs.justify_content, free_main, line.end - line.begin, ax.main_reversed);
    double cursor = ax.main_start(pb) + d.initial;
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& it = items[i];
      if (auto_margins_take) {
        if (!ax.main_start(it.margin())) it.margin_main_start = auto_margin;
        if (!ax.main_end(it.margin())) it.margin_main_end = auto_margin;
      }
      double offset_main = cursor;  // logical, outer box start
      // The browser's sums saturate at the longest length: an item after it starts there.
      cursor = saturate_length(cursor + it.target_main + it.outer_main_margins() + gap_main + d.between);

      // Cross-axis alignment within the line.
      double free = line.cross - it.target_cross - it.outer_cross_margins();
      std::optional<double> ms = ax.cross_start(it.margin()), me = ax.cross_end(it.margin());
      double offset = 0.0;
      if (!ms || !me) {
        if (!ms && !me) {
          if (free > 0.0) it.margin_cross_start = it.margin_cross_end = free / 2.0;
          else it.margin_cross_end = free;
        } else if (!ms) {
          it.margin_cross_start = free > 0.0 ? free : 0.0;
        } else {
          it.margin_cross_end = free;
        }
      } else if (it.baseline_aligned()) {
        offset = line.max_baseline - it.baseline;
      } else if (free < 0.0 && it.align().safety == Safety::Safe) {
        offset = free * item_fraction(AlignKeyword::Start, ax.cross_reversed);
      } else {
        offset = free * item_fraction(it.align().keyword, ax.cross_reversed);
      }
      double offset_cross = line.offset_cross + offset;

      Size<double> box = ax.size(it.target_main, it.target_cross);
      LayoutInput in = perform_request({box.width, box.height}, parent_for(it.style(), final_inner),
                                       {AvailableSpace::definite(box.width), AvailableSpace::definite(box.height)});
      bool item_main_definite = fc.main_definite_for(it);
      // A cross size the ratio gives is the percentage basis on its own, whatever the content
      // made of the box (see percent_basis); so it is for a stretched item with a ratio only
      // where the stretch changed its cross size (as browsers lay such an item out again at the
      // stretched size). Where a single line's definite cross size was the item's from the
      // start, what it changed is the item's own height at its width.
      bool stretched = stretches(it, ax);
      bool ratio_item = it.style().aspect_ratio.has_value();
      bool stretch_changed = false;
      if (stretched && ratio_item && ax.row) {
        double unstretched = it.hypo_cross;
        if (fc.single_line && ax.cross(inner_size)) {
          LayoutInput own = size_request({it.target_main, std::nullopt}, parent_for(it.style(), inner_size),
                                         {AvailableSpace::definite(it.target_main), AvailableSpace::max_content()},
                                         RequestedAxis::Vertical);
          unstretched = tree.compute_child_layout(it.node, own).size.height;
        }
        stretch_changed = it.target_cross != unstretched;
      }
      bool item_cross_definite =
          resolve(ax.row ? it.style().height : it.style().width, ax.cross(inner_size)).has_value() ||
          (stretched && (stretch_changed || !ratio_item));
      // Widths are always definite once laid out; only heights can leave percentages unresolved.
      // A column item whose ratio gives its flex basis from its width has a definite height: the
      // one it was flexed to, however far its content floor took it past the ratio's (as browsers
      // resolve its items' percentages), though the column's own height is not definite.
      if (!ax.row && ratio_item && *it.style().aspect_ratio > 0.0 && it.style().flex_basis.is_auto() &&
          it.style().height.is_auto())
        item_main_definite = true;
      in.height_indefinite = ax.row ? !item_cross_definite : !item_main_definite;
      in.height_before_keywords = it.cross_before_keywords;
      LayoutOutput co = tree.final_layout_needed(it.node) ? tree.compute_child_layout(it.node, in) : LayoutOutput::from_size(box);
      double main_pos = saturate_length(offset_main + it.margin_main_start);
      double cross_pos = offset_cross + it.margin_cross_start;
      if (ax.main_reversed) main_pos = border_main - main_pos - it.target_main;
      if (ax.cross_reversed) cross_pos = border_cross - cross_pos - it.target_cross;
      Point location = ax.row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
      Point rel = relative_offset(it.style(), final_inner);
      location.x += rel.x;
      location.y += rel.y;
      record(tree, it.node, it.pb(), location, box);
      // The container's baseline: the first baseline-aligned item of the first line, else its
      // first item, synthesised from the border box where the item has none.
      bool first_line = i < lines.front().end;
      if (first_line && !baseline_from_aligned && (i == 0 || it.baseline_aligned())) {
        out.first_baseline_y = location.y + co.first_baseline_y.value_or(box.height);
        baseline_from_aligned = it.baseline_aligned();
      }
      adopt_candidates(out, co, location);
      grow_content(out, location, box);
    }
  }
}

}  // namespace layout_engine::flex
