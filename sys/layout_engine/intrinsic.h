#pragma once
// Sizes a box's content gives it: the min-content, max-content and fit-content keywords of the
// width, height, minimum and maximum size properties (CSS Sizing 3).
//
// Widths resolve to the box's content widths. Heights follow the content whatever the keyword,
// so a height keyword lays out as auto (though it keeps the box from stretching), while a
// keyword minimum or maximum height is the content height at the used width.
#include <optional>

#include "sys/layout_engine/common.h"

namespace layout_engine::detail {

inline bool has_intrinsic_widths(const Style& s) {
  return s.width.is_intrinsic() || s.min_width.is_intrinsic() || s.max_width.is_intrinsic();
}
inline bool has_intrinsic_height_limits(const Style& s) {
  return s.min_height.is_intrinsic() || s.max_height.is_intrinsic();
}

// The border-box width of a node's content under a min- or max-content constraint, its own size
// properties aside. `height` is a border-box height the content is laid out in, definite for the
// content's percentages unless `height_definite` says otherwise (a column item's flexed height
// where the column's own height is not definite).
double content_width(LayoutTree& tree, NodeId node, AvailableSpace constraint, std::optional<double> height,
                    Size<std::optional<double>> parent, bool height_definite = true);
// The border-box height of a node's content at a border-box width, its own size properties aside.
// With `height`, the content as laid out in that set border-box height (its percentages resolve
// against it, a single flex line takes it, a wrapping column breaks at it); a `stretched` height
// only gives the percentages their basis (as browsers measure a stretched flex item).
double content_height(LayoutTree& tree, NodeId node, double width, Size<std::optional<double>> parent,
                     std::optional<double> height = std::nullopt, bool stretched = false);

// The border-box width a keyword gives from the content widths. `fill` is the space a
// fit-content box fits into: a definite width, or the constraint its parent is sized under.
template <class MinContent, class MaxContent>
double keyword_width(const Dim& d, MinContent&& min_content, MaxContent&& max_content, AvailableSpace fill) {
  switch (d.kind) {
    case DimKind::MinContent: return min_content();
    case DimKind::MaxContent: return max_content();
    case DimKind::FitContent: return std::min(max_content(), std::max<double>(min_content(), d.value));
    default:
      if (fill.kind == AvailableSpace::Kind::MinContent) return min_content();
      if (fill.kind == AvailableSpace::Kind::MaxContent) return max_content();
      return std::min(max_content(), std::max(min_content(), fill.value));
  }
}

// Resolves the keyword width, minimum width and maximum width of a box into `sizes`, measured at
// the height `sizes` holds, if any (definite unless `height_definite` says otherwise). `parent` is
// what the box's percentages resolve against. A fit-content minimum width fits into `min_fill`
// where given, else into `fill`.
void resolve_intrinsic_widths(LayoutTree& tree, NodeId node, const Style& s, StyleSizes& sizes,
                              Size<std::optional<double>> parent, AvailableSpace fill,
                              std::optional<AvailableSpace> min_fill = std::nullopt, bool height_definite = true);
// The height a box's length limits give a set height: what its content is laid out in when
// keyword limits then change it.
inline std::optional<double> height_before_keywords(const StyleSizes& sizes) {
  return sizes.size.height ? clamp_opt(sizes.size.height, sizes.min.height, sizes.max.height) : std::nullopt;
}
// How a box's content is measured for its keyword height limits: laid out in a height it is
// given, (a stretched flex item) with that height only as its percentages' basis, or (a column
// flex item, whose height is its main size) without any height.
enum class HeightBasis : uint8_t { LaidOut, PercentagesOnly, Open };
// Resolves a keyword minimum or maximum height of a box to its content height at `width`, laid
// out in `height` (by default its set height limited by its length limits).
void resolve_intrinsic_heights(LayoutTree& tree, NodeId node, const Style& s, StyleSizes& sizes,
                               Size<std::optional<double>> parent, double width,
                               std::optional<double> height = std::nullopt, HeightBasis basis = HeightBasis::LaidOut);

// A request in inherent sizing for a box whose own size properties hold intrinsic keywords, with
// the width they give filled in as its known width (and a definite height clamped by keyword
// limits as its known height). Every other request comes back unchanged.
LayoutInput resolve_own_intrinsic(LayoutTree& tree, NodeId node, const Style& s, const LayoutInput& in);

}  // namespace layout_engine::detail
