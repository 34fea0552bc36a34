#include "sys/layout_engine/grid_items.h"

#include <algorithm>

#include "sys/layout_engine/intrinsic.h"

namespace layout_engine::grid {

StyleSizes item_sizes(const Style& s, Size<std::optional<double>> basis, const Edges& pb) {
  StyleSizes sizes = resolve_style_sizes(s, basis);
  if (s.aspect_ratio && *s.aspect_ratio > 0.0 && sizes.size.width && !resolve(s.height, basis.height)) {
    double w = std::max(clamp_opt(*sizes.size.width, sizes.min.width, sizes.max.width), pb.horizontal());
    sizes.size.height = ratio_height(w, *s.aspect_ratio);
  }
  return sizes;
}

// Where `it` resolves its margins, padding and size limits as `resolved` did (the same basis,
// `same_area`; one shared style expansion, a run of alike children; no keyword width or ratio
// making the outcome depend on the item's own content or area), shares its record and says so.
bool take_resolved(const GridItem* resolved, GridItem& it, bool same_area) {
  if (!resolved || !same_area || &resolved->style != &it.style || has_intrinsic_widths(it.style) || has_ratio(it))
    return false;
  it.resolved = resolved->resolved;
  return true;
}

// The height a ratio box with no size of its own stretches to in its row area, where that area
// is known and its alignment stretches it; its width then follows from this height.
std::optional<double> ratio_stretch_height(const GridItem& it, std::optional<double> area_height) {
  if (!has_ratio(it) || it.sizes().size.width || it.sizes().size.height || !area_height) return std::nullopt;
  if (!stretch_keyword(it.align.keyword) || !it.margin().top || !it.margin().bottom) return std::nullopt;
  double h = clamp_opt(*area_height - it.margin().t() - it.margin().b(), it.sizes().min.height, it.sizes().max.height);
  return std::max(h, it.pb().vertical());
}

// Whether a ratio item without a size of its own stretches to its rows' height.
bool stretches_to_row(const GridItem& it) {
  return has_ratio(it) && (it.style.width.is_auto() || it.style.width.kind == DimKind::Percent) && it.style.height.is_auto() &&
         stretch_keyword(it.align.keyword) &&
         !it.style.margin.top.is_auto() && !it.style.margin.bottom.is_auto();
}

bool stretches_ratio_children(const GridItem& it) {
  return it.ratio_children && !has_ratio(it) && it.style.height.is_auto() && stretch_keyword(it.align.keyword) &&
         !it.style.margin.top.is_auto() && !it.style.margin.bottom.is_auto();
}

std::optional<double> ratio_children_stretch_height(const GridItem& it, std::optional<double> area_height) {
  if (!area_height || !stretches_ratio_children(it)) return std::nullopt;
  return std::max(clamp_opt(*area_height - it.margin().t() - it.margin().b(), it.sizes().min.height, it.sizes().max.height),
                  it.pb().vertical());
}

// The width a ratio item takes from the height its row stretches it to, at least the content's
// min-content width (automatic minimum size) within the maximum width. It is asked only while
// the item has no width of its own, so a percentage width there is cyclic. In its area the floor
// counts the percentage padding resolved against the area (`parent`).
double ratio_width_from_row(LayoutTree& tree, const GridItem& it, double height, Size<std::optional<double>> parent) {
  return ratio_width_with_floor(tree, it.node, it.style, ratio_width(height, *it.style.aspect_ratio), height, parent,
                                AvailableSpace::definite(height), it.sizes().max.width, true);
}

// The item's own width, where its style gives one or its ratio carries its height over. A width
// from the ratio keeps at least to the content's min-content width (automatic minimum size); so
// does one a percentage width left to the ratio while there is no width it resolves against.
double own_width(LayoutTree& tree, const GridItem& it, Size<std::optional<double>> parent) {
  double w = *it.sizes().size.width;
  bool cyclic_percent = it.style.width.kind == DimKind::Percent && !parent.width;
  if (has_ratio(it) && (it.style.width.is_auto() || cyclic_percent)) {
    std::optional<double> h = used_height(it.sizes(), it.pb());
    if (h) w = ratio_width(*h, *it.style.aspect_ratio);
    w = ratio_width_with_floor(tree, it.node, it.style, w, h, parent, AvailableSpace::max_content(), it.sizes().max.width,
                               cyclic_percent);
  }
  return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
}

// The height the ratio gives an item at width `w`; the content's height floors it (automatic
// minimum size).
double ratio_item_height(LayoutTree& tree, const GridItem& it, double w, Size<std::optional<double>> parent) {
  double h = ratio_height(w, *it.style.aspect_ratio);
  if (!ratio_content_floor(it.style, it.style.height, it.style.min_height)) return h;
  LayoutInput in = size_request({w, std::nullopt}, parent, {AvailableSpace::definite(w), AvailableSpace::max_content()},
                                RequestedAxis::Vertical, SizingMode::Content);
  return std::max(h, tree.compute_child_layout(it.node, in).size.height);
}

// Whether the item's height comes from its own width through its ratio; the content's height
// still floors such a height (automatic minimum size).
bool height_from_own_ratio(const GridItem& it) {
  return has_ratio(it) && it.style.height.is_auto() && ratio_content_floor(it.style, it.style.height, it.style.min_height);
}

// The width a ratio item of auto size contributes to its columns at least: its minimum height
// (a percentage one of an unknown height counts as none; the padding and border floor it),
// within its maximum height, carried over through the ratio. The content's height is no such
// minimum here: it floors the height once the width is known, not the width the columns get.
double ratio_minimum_width(const GridItem& it) {
  double h = std::max(it.sizes().min.height.value_or(0.0), it.pb().vertical());
  return ratio_width(clamp_opt(h, std::nullopt, it.sizes().max.height), *it.style.aspect_ratio);
}

// The width an item takes in its column area: its own, stretched to the area, or fitted to its
// content within the area. A ratio box stretches its width only where its alignment asks for
// it, or (the default alignment) where its height is not stretched explicitly; a default
// stretch keeps to the height's limits carried over through the ratio. Otherwise a ratio box
// whose height stretches to its row takes the width of that height.
double item_width_in_area(LayoutTree& tree, GridItem& it, double area_width, Size<std::optional<double>> inner,
                         std::optional<double> area_height) {
  double avail = area_width - it.margin().l() - it.margin().r();
  AlignKeyword k = it.justify.keyword;
  bool ratio = has_ratio(it);
  // Told to stretch, a box with no width of its own fills its area whatever its ratio gives.
  bool told_to_stretch = k == AlignKeyword::Stretch && it.style.width.is_auto() && it.margin().left && it.margin().right;
  if (it.sizes().size.width && !told_to_stretch) return own_width(tree, it, parent_for(it.style, inner));
  bool height_stretch_wins = k == AlignKeyword::Normal && it.align.keyword == AlignKeyword::Stretch && it.margin().top &&
                             it.margin().bottom;
  bool stretch = stretch_keyword(k) && it.margin().left && it.margin().right &&
                 (told_to_stretch || !(ratio && (it.sizes().size.height || height_stretch_wins)));
  StyleSizes limits = it.sizes();
  double w;
  if (stretch) {
    w = avail;
    if (ratio && k == AlignKeyword::Normal) limits = with_transferred_width_limits(it.style, it.sizes(), it.pb().vertical());
  } else if (std::optional<double> h = ratio_stretch_height(it, area_height)) {
    // Stretched by the default alignment, to whatever rows, the box takes the width its ratio
    // carries over from the height and no content floor: a row its own content sized holds the
    // height in whole units, and the width follows that height back. An explicit stretch keeps
    // the floor whole.
    bool told = it.align.keyword == AlignKeyword::Stretch;
    w = told ? ratio_width_from_row(tree, it, *h, parent_for(it.style, inner)) : ratio_width(*h, *it.style.aspect_ratio);
  } else if (ratio && height_stretch_wins && !area_height) {
    // Before its rows are sized, a box whose explicit stretch down the page wins over its width
    // contributes the height its ratio gives from the whole area's width.
    w = avail;
  } else {
    // Not stretched across, a box whose children's ratios follow its height fits the width
    // its content takes at the height its row stretches it to, as it does when it sizes the
    // columns once the rows are known; measured without that height, those children give none.
    std::optional<double> known_h = it.sizes().size.height;
    if (!known_h) known_h = ratio_children_stretch_height(it, area_height);
    Size<std::optional<double>> known{std::nullopt, known_h};
    auto measure = [&](AvailableSpace a) {
      LayoutInput in = size_request(known, parent_for(it.style, inner), {a, AvailableSpace::max_content()}, RequestedAxis::Horizontal);
      return tree.compute_child_layout(it.node, in).size.width;
    };
    double max_c = measure(AvailableSpace::max_content());
    w = max_c;
    if (max_c > avail) w = std::max(measure(AvailableSpace::min_content()), avail);
  }
  return std::max(clamp_opt(w, limits.min.width, limits.max.width), it.pb().horizontal());
}

// Resolves an item's keyword sizes in its grid area (percentages against the area where its
// height is known): widths fit the area, height limits follow the content at the item's width,
// which is returned.
double resolve_area_keywords(LayoutTree& tree, GridItem& it, double area_width,
                            std::optional<double> area_height) {
  Size<std::optional<double>> area{area_width, area_height};
  resolve_intrinsic_widths(tree, it.node, it.style, it.sizes(), parent_for(it.style, area),
                           AvailableSpace::definite(area_width - it.margin().l() - it.margin().r()));
  double w = item_width_in_area(tree, it, area_width, area, area_height);
  resolve_intrinsic_heights(tree, it.node, it.style, it.sizes(), parent_for(it.style, area), w);
  return w;
}

// `of_max`: the size the area has when its tracks take their fixed maximums.
double area_size(const std::vector<Track>& tracks, double gap, int start, int end, bool of_max) {
  double s = 0.0;
  for (int i = start; i < end; ++i) s += of_max ? tracks[static_cast<size_t>(i)].max.value : tracks[static_cast<size_t>(i)].base;
  return s + (end > start + 1 ? gap * static_cast<double>(end - start - 1) : 0.0);
}

}  // namespace layout_engine::grid
