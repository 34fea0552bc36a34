#pragma once
// Grid items and tracks as the grid layout's steps share them: the tracks of one axis, each
// item's area and resolved style, and how an item's width follows from its area, its own size
// or its ratio.
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/grid_placement.h"
#include "sys/layout_engine/large_block.h"
#include "sys/layout_engine/tree.h"

namespace layout_engine::grid {

using namespace detail;

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Track {
  Dim min, max;  // sizing functions, percentages already resolved or turned into auto
  double base = 0.0;
  double limit = kInfinity;  // growth limit
  bool infinitely_growable = false;
  double planned = 0.0;  // increase planned for the item group being distributed
  double incurred = 0.0;  // increase one item of the group needs
  bool in_group = false;  // affected by some item of the group
  double offset = 0.0;  // from the border box's start edge, after alignment
  // Starts a run of tracks of one sizing function that no item edge and neither end of the
  // explicit grid divides: browsers size such a run as one.
  bool run_start = false;

  bool flexible() const { return max.kind == DimKind::Fr; }
  bool intrinsic_min() const {
    return min.kind == DimKind::Auto || min.kind == DimKind::MinContent || min.kind == DimKind::MaxContent;
  }
  bool intrinsic_max() const {
    return max.kind == DimKind::Auto || max.kind == DimKind::MinContent || max.kind == DimKind::MaxContent ||
           max.kind == DimKind::FitContent;
  }
  bool max_content_max() const {
    return max.kind == DimKind::Auto || max.kind == DimKind::MaxContent || max.kind == DimKind::FitContent;
  }
  bool fixed_max() const { return max.kind == DimKind::Points; }
};

// What an item's style resolves to against the area it is measured or placed in. A run of alike
// items (one shared style expansion, areas of one size, no keyword widths or ratio) shares one
// record per pass, so the items every track-sizing step sweeps stay small however many there are.
struct GridResolved {
  AutoEdges margin;
  Edges pb;
  StyleSizes sizes;
};

struct GridItem {
  explicit GridItem(const Style& s) : style(s) {}
  NodeId node = 0;
  const Style& style;  // stays put for the container's visit (see where the items are gathered)
  GridResolved* resolved = nullptr;  // set by each pass before it reads the item
  GridArea area;  // implicit track indices
  ItemAlign justify, align;
  // Contributions per axis (outer sizes), found lazily; rows are found once columns are sized.
  std::array<std::optional<double>, 2> min_content, max_content, minimum;
  double width = 0.0, height = 0.0;  // used border-box size
  Point location;
  // Row baseline alignment: whether the item takes part, and the space above its margin box
  // that lines its baseline up with its row's (added to its row contribution, as CSS Grid §11.5
  // asks).
  bool baseline_aligned = false;
  double baseline_shim = 0.0;
  // The height of the item's row area where every row it spans has a fixed maximum: the space
  // its height may stretch to before the rows are sized.
  std::optional<double> fixed_row_area;
  // Every row the item spans has a fixed maximum, or is flexible in a grid of definite height
  // (`rows_settled`).
  bool fixed_rows = false;
  // Whether an in-flow child has an aspect ratio, or one a few levels down through flex and grid
  // children of automatic height: stretched to its row, the item may then take the width that
  // ratio carries over from the height, so its columns are sized again
  // once the rows are, at `row_height` (the height the row stretches it to).
  bool ratio_children = false;
  // Whether it has children, whose sizes a layout of it may keep (see `note_layout_width`).
  bool has_children = false;
  std::optional<double> row_height;

  int start(int axis) const { return area.start[axis]; }
  int end(int axis) const { return area.end[axis]; }
  int span(int axis) const { return area.end[axis] - area.start[axis]; }
  // Written only where the record is the item's own (keyword sizes, ratios, the final placement).
  AutoEdges& margin() const { return resolved->margin; }
  Edges& pb() const { return resolved->pb; }
  StyleSizes& sizes() const { return resolved->sizes; }
  double margins(int axis) const { return axis == kColumns ? margin().l() + margin().r() : margin().t() + margin().b(); }
  double pb_sum(int axis) const { return axis == kColumns ? pb().horizontal() : pb().vertical(); }
};

// One entry per item: for wide grids blocks of many megabytes.
using GridItems = std::vector<GridItem, LargeBlockAllocator<GridItem>>;

inline bool stretch_keyword(AlignKeyword k) { return k == AlignKeyword::Normal || k == AlignKeyword::Stretch; }

inline bool has_ratio(const GridItem& it) { return it.style.aspect_ratio && *it.style.aspect_ratio > 0.0; }

// An item's preferred and limit sizes against `basis`. A height its ratio carries over from a
// set width follows that width raised to the padding and border `pb`, as the border box is.
StyleSizes item_sizes(const Style& s, Size<std::optional<double>> basis, const Edges& pb);

// Where `it` resolves its margins, padding and size limits as `resolved` did (the same basis,
// `same_area`; one shared style expansion, a run of alike children; no keyword width or ratio
// making the outcome depend on the item's own content or area), shares its record and says so.
bool take_resolved(const GridItem* resolved, GridItem& it, bool same_area);

// The height a ratio box with no size of its own stretches to in its row area, where that area
// is known and its alignment stretches it; its width then follows from this height.
std::optional<double> ratio_stretch_height(const GridItem& it, std::optional<double> area_height);

// Whether a ratio item without a size of its own stretches to its rows' height.
bool stretches_to_row(const GridItem& it);

// Whether an item without a ratio stretches to its rows' height where a child's ratio may turn
// that height into its width.
bool stretches_ratio_children(const GridItem& it);

// The height such an item stretches to in an area of `area_height`, within its limits; none
// where the item does not stretch so or the height is not known yet.
std::optional<double> ratio_children_stretch_height(const GridItem& it, std::optional<double> area_height);

// The width a ratio item takes from the height its row stretches it to, at least the content's
// min-content width (automatic minimum size) within the maximum width; `parent`: the area the
// floor's percentage padding resolves against, where it is known.
double ratio_width_from_row(LayoutTree& tree, const GridItem& it, double height, Size<std::optional<double>> parent = {});

// The item's own width, where its style gives one or its ratio carries its height over. A width
// from the ratio keeps at least to the content's min-content width (automatic minimum size).
double own_width(LayoutTree& tree, const GridItem& it, Size<std::optional<double>> parent);

// The height the ratio gives an item at width `w`; the content's height floors it (automatic
// minimum size).
double ratio_item_height(LayoutTree& tree, const GridItem& it, double w, Size<std::optional<double>> parent);

// Whether the item's height comes from its own width through its ratio; the content's height
// still floors such a height (automatic minimum size).
bool height_from_own_ratio(const GridItem& it);

// The width a ratio item of auto size contributes to its columns at least: its minimum height
// (padding and border included) within its maximum height, carried over through the ratio.
double ratio_minimum_width(const GridItem& it);

// The width an item takes in its column area: its own, stretched to the area, or fitted to its
// content within the area. A ratio box stretches its width only where its alignment asks for
// it, or (the default alignment) where its height is not stretched explicitly; a default
// stretch keeps to the height's limits carried over through the ratio. Otherwise a ratio box
// whose height stretches to its row takes the width of that height.
double item_width_in_area(LayoutTree& tree, GridItem& it, double area_width, Size<std::optional<double>> inner,
                         std::optional<double> area_height = std::nullopt);

// Resolves an item's keyword sizes in its grid area (percentages against the area where its
// height is known): widths fit the area, height limits follow the content at the item's width,
// which is returned.
double resolve_area_keywords(LayoutTree& tree, GridItem& it, double area_width,
                            std::optional<double> area_height = std::nullopt);

// `of_max`: the size the area has when its tracks take their fixed maximums.
double area_size(const std::vector<Track>& tracks, double gap, int start, int end, bool of_max = false);

}  // namespace layout_engine::grid
