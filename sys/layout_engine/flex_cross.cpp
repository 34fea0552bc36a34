#include "sys/layout_engine/flex_cross.h"

#include <algorithm>
#include <cmath>

#include "sys/layout_engine/intrinsic.h"

namespace layout_engine::flex {

void find_cross_sizes(const Container& fc, std::span<Line> lines, std::span<Item> items, std::optional<double> min_cross_c,
                      std::optional<double> max_cross_c) {
  const Axes& ax = fc.ax;
  LayoutTree& tree = fc.tree;
  const LayoutInput& input = fc.input;
  const Size<std::optional<double>>& inner_size = fc.inner_size;
  const std::optional<double>& inner_cross = fc.inner_cross;
  const AvailableSpace avail_cross = fc.avail_cross;
  const bool single_line = fc.single_line;
  for (Line& line : lines) {
    double largest = 0.0, above = 0.0, below = 0.0;
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& it = items[i];
      // A cross size the style sets or a definite stretch gives, else one the aspect ratio gives
      // from the used main size.
      if (!ax.row && has_intrinsic_widths(it.style())) {
        // A column item's keyword widths are its content's at its used height, which is definite
        // for the content's percentages only where the item's main size is.
        StyleSizes at_height = resolve_style_sizes(it.style(), inner_size);
        at_height.size.height = it.target_main;
        double margins_x = it.margin().l() + it.margin().r();
        resolve_intrinsic_widths(tree, it.node, it.style(), at_height, parent_for(it.style(), inner_size),
                                 inner_size.width ? AvailableSpace::definite(*inner_size.width - margins_x)
                                                  : avail_cross.minus(margins_x),
                                 std::nullopt, fc.main_definite_for(it));
        it.sizes().size.width = at_height.size.width;
        it.sizes().min.width = at_height.min.width;
        it.sizes().max.width = at_height.max.width;
      }
      std::optional<double> cross = fc.styled_cross(it);
      if (!cross) cross = fc.stretched_cross(it);
      // Keyword height limits are the content height at the used width.
      if (ax.row) resolve_intrinsic_heights(tree, it.node, it.style(), it.sizes(), parent_for(it.style(), inner_size), it.target_main);
      // Where a column's own width is still being found, its items' heights are not known to
      // their ratios (see the size request below).
      bool contributes_width = !ax.row && !inner_cross && !it.sizes().size.height;
      // A column's ratio item of automatic basis whose percentage height finds no height to
      // resolve against takes its content's width, within the minimum its minimum height carries
      // over, not the width its ratio gives from its maximum height; the width its ratio gives from
      // its flexed height counts once the free space grew it past that content width.
      bool width_from_content = !ax.row && it.style().height.kind == DimKind::Percent && !it.sizes().size.height &&
                                it.style().flex_basis.is_auto() && it.style().aspect_ratio &&
                                *it.style().aspect_ratio > 0.0;
      // Without an automatic minimum (a minimum width of its own, a scroll container) nothing
      // holds it at its content's width: the width follows the flexed height, a whole number of
      // units, back through the ratio.
      if (!cross && width_from_content && !it.baseline_aligned() &&
          !ratio_content_floor(it.style(), Dim::auto_(), it.style().min_width)) {
        double back = ratio_width(it.target_main, *it.style().aspect_ratio);
        cross = clamp_opt(back, it.sizes().min.width, it.sizes().max.width);
      }
      if (!cross && width_from_content && !it.baseline_aligned()) {
        LayoutInput in = size_request({}, parent_for(it.style(), inner_size), {fc.open_cross(it), AvailableSpace::max_content()},
                                      RequestedAxis::Horizontal, SizingMode::Content);
        StyleSizes transferred = with_transferred_width_limits(it.style(), it.sizes(), it.pb().vertical());
        double content = tree.compute_child_layout(it.node, in).size.width;
        if (!contributes_width && it.target_main > it.hypo_main)
          content = std::max(content, ratio_width(it.target_main, *it.style().aspect_ratio));
        cross = clamp_opt(content, transferred.min.width, it.sizes().max.width);
      }
      if (!cross && !contributes_width && it.style().aspect_ratio && *it.style().aspect_ratio > 0.0) {
        // Where a column's own width is still being found, an item's width follows the height its
        // style sets, whatever its flex basis makes of its main size.
        double main = it.target_main;
        if (!ax.row && !inner_cross)
          main = std::max(clamp_opt(*it.sizes().size.height, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
        cross = ax.row ? ratio_height(main, *it.style().aspect_ratio) : ratio_width(main, *it.style().aspect_ratio);
        // An automatic minimum keeps it at least the content's size at the used main size; in a
        // column, only where the item's own height (not the flexing) gave that size. A percentage
        // width in a column whose own width is still being found counts as auto.
        const Dim& min_dim = ax.row ? it.style().min_height : it.style().min_width;
        const Dim& own_cross = ax.row ? it.style().height : it.style().width;
        bool cyclic_cross = !ax.row && own_cross.kind == DimKind::Percent && !ax.cross(inner_size);
        if ((ax.row || fc.styled_main(it)) && ratio_content_floor(it.style(), cyclic_cross ? Dim::auto_() : own_cross, min_dim) &&
            !it.baseline_aligned()) {
          Size<std::optional<double>> k = ax.size<std::optional<double>>(it.target_main, std::nullopt);
          Size<AvailableSpace> a = ax.size(AvailableSpace::definite(it.target_main),
                                           ax.row ? AvailableSpace::max_content() : AvailableSpace::min_content());
          LayoutInput in = size_request(k, parent_for(it.style(), inner_size), a,
                                        ax.row ? RequestedAxis::Vertical : RequestedAxis::Horizontal, SizingMode::Content);
          cross = std::max(*cross, ax.cross(tree.compute_child_layout(it.node, in).size));
        }
      }
      if (cross && !it.baseline_aligned()) {
        it.hypo_cross = *cross;
      } else {
        Size<std::optional<double>> k = ax.size<std::optional<double>>(it.target_main, cross);
        Size<AvailableSpace> a = ax.size(AvailableSpace::definite(it.target_main),
                                         inner_cross && single_line ? AvailableSpace::definite(*inner_cross)
                                                                    : fc.open_cross(it));
        if (it.baseline_aligned()) {
          // Baselines come only from a performed layout; the final layout later replaces it.
          LayoutOutput o = tree.compute_child_layout(it.node, perform_request(k, parent_for(it.style(), inner_size), a));
          it.hypo_cross = ax.cross(o.size);
          it.baseline = it.margin_cross_start + o.first_baseline_y.value_or(it.hypo_cross);
        } else {
          // A column item's height is known here but, unless definite, does not stretch its own
          // items. Where the column's own width is still being found, an item contributes its
          // width without its flexed height, unless its style sets the height.
          if (contributes_width) {
            k.height.reset();
            a.height = AvailableSpace::max_content();
          } else if (!ax.row && !inner_cross) {
            // One whose style sets the height contributes its width at that height, not at the
            // height the column flexed it to.
            k.height = used_height(it.sizes(), it.pb());
            a.height = AvailableSpace::definite(*k.height);
          }
          LayoutInput in = size_request(k, parent_for(it.style(), inner_size), a, ax.row ? RequestedAxis::Vertical : RequestedAxis::Horizontal);
          in.height_indefinite = !ax.row && k.height && !fc.main_definite_for(it);
          it.hypo_cross = ax.cross(tree.compute_child_layout(it.node, in).size);
        }
      }
      // A width contributed without a height still takes the height's limits through the ratio.
      StyleSizes limits = contributes_width ? with_transferred_width_limits(it.style(), it.sizes(), it.pb().vertical())
                                            : it.sizes();
      it.hypo_cross = std::max(clamp_opt(it.hypo_cross, ax.cross(limits.min), ax.cross(limits.max)), item_pb_cross(it, ax));

      double outer = it.hypo_cross + it.outer_cross_margins();
      if (it.baseline_aligned()) {
        above = std::max(above, it.baseline);
        below = std::max(below, outer - it.baseline);
      } else {
        largest = std::max(largest, outer);
      }
    }
    line.max_baseline = above;
    if (single_line && inner_cross) {
      line.cross = *inner_cross;
    } else {
      line.cross = std::max(largest, above + below);
      if (single_line && input.sizing == SizingMode::Inherent) line.cross = clamp_opt(line.cross, min_cross_c, max_cross_c);
    }
  }
}

namespace {

// Whether a stretched item may keep the height its row's first layout in the run gave it: its
// percentage top or bottom margin made that height depend on the row's width, and its padding
// does not (the browser lays a box of percentage padding out anew at another width).
bool keeps_first_height(const Style& s) {
  auto percent = [](const Dim& d) { return d.kind == DimKind::Percent; };
  if (!percent(s.margin.top) && !percent(s.margin.bottom)) return false;
  return !percent(s.padding.left) && !percent(s.padding.right) && !percent(s.padding.top) && !percent(s.padding.bottom);
}

}  // namespace

double use_cross_sizes(const Container& fc, std::span<Line> lines, std::span<Item> items, double gap_main) {
  const Axes& ax = fc.ax;
  LayoutTree& tree = fc.tree;
  const Size<std::optional<double>>& inner_size = fc.inner_size;
  double tallest_used = 0.0;
  // Whether an item's width is its content's, found in less space than its line's cross size.
  auto fits_line = [&](const Item& it, const Line& line) {
    return !ax.row && !fc.single_line && !fc.styled_cross(it) && !it.style().aspect_ratio &&
           !has_intrinsic_widths(it.style()) && fc.avail_cross.is_definite() &&
           line.cross - it.outer_cross_margins() > fc.avail_cross.value;
  };
  for (Line& line : lines) {
    size_t count = line.end - line.begin;
    line.used_main = count > 0 ? gap_main * static_cast<double>(count - 1) : 0.0;
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& it = items[i];
      bool stretched = stretches(it, ax);
      double c = line.cross - it.outer_cross_margins();
      std::optional<double> before;
      if (ax.row && has_intrinsic_height_limits(it.style())) {
        // Keyword limits compare with the content laid out in the height the lengths give.
        StyleSizes lengths = resolve_style_sizes(it.style(), inner_size);
        std::optional<double> set = stretched ? std::optional<double>(c) : lengths.size.height;
        if (set) before = std::max(clamp_opt(*set, lengths.min.height, lengths.max.height), item_pb_cross(it, ax));
        if (stretched && before)
          resolve_intrinsic_heights(tree, it.node, it.style(), it.sizes(), parent_for(it.style(), inner_size), it.target_main,
                                    before, HeightBasis::PercentagesOnly);
      }
      if (stretched) {
        it.target_cross = std::max(clamp_opt(c, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax));
        // The browser keeps the height the row's first layout gave an item that was as wide there
        // and stretched in a line as high: its percentage margins count there at the row's width
        // then, though it is placed at the margins its width now gives.
        const FirstLayout* first = fc.first;
        if (first && keeps_first_height(it.style()) && first->items[i].main == it.target_main &&
            std::abs(first->line_cross - line.cross) < 1.0 / 1024.0)
          it.target_cross = first->items[i].cross;
      } else if (fits_line(it, line)) {
        // An item of several columns that is not stretched fits its width into its line's,
        // which a wider item may have made wider than the container (as browsers lay it out).
        Size<std::optional<double>> k{std::nullopt, it.target_main};
        Size<AvailableSpace> a{AvailableSpace::definite(line.cross), AvailableSpace::definite(it.target_main)};
        LayoutInput in = size_request(k, parent_for(it.style(), inner_size), a, RequestedAxis::Horizontal);
        in.height_indefinite = !fc.main_definite_for(it);
        double w = tree.compute_child_layout(it.node, in).size.width;
        it.target_cross = std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
      } else {
        it.target_cross = it.hypo_cross;
      }
      if (before && *before != it.target_cross) it.cross_before_keywords = before;
      tallest_used = std::max(tallest_used, it.target_cross + it.outer_cross_margins());
      line.used_main += it.target_main + it.outer_main_margins();
      line.auto_margins += !ax.main_start(it.margin()) + !ax.main_end(it.margin());
    }
  }
  return tallest_used;
}

}  // namespace layout_engine::flex
