/*
 * Measures a box's content by asking the tree to size the node in content mode, and turns the
 * answers into numbers for keyword sizes. Two functions issue the measurements, two more write
 * them over the keyword entries of a StyleSizes, and the last chains these for one incoming
 * request, returning a copy with known sizes filled in. Widths are settled before heights, because
 * content height is measured at the used width. No state is kept here between calls.
 */
#include "sys/layout_engine/intrinsic.h"

#include <algorithm>

namespace layout_engine::detail {

double content_width(LayoutTree& tree, NodeId node, AvailableSpace constraint, std::optional<double> height,
                    Size<std::optional<double>> parent, bool height_definite) {
  // The height goes in as a known size, so content whose width depends on its height is measured
  // at that height.
  LayoutInput in = size_request({std::nullopt, height}, parent, {constraint, AvailableSpace::max_content()},
                                RequestedAxis::Horizontal, SizingMode::Content);
  in.height_indefinite = height && !height_definite;
  return tree.compute_child_layout(node, in).size.width;
}

double content_height(LayoutTree& tree, NodeId node, double width, Size<std::optional<double>> parent,
                     std::optional<double> height, bool stretched) {
  AvailableSpace avail_h = height ? AvailableSpace::definite(*height) : AvailableSpace::max_content();
  // A stretched height is withheld from the known size, so the answer can differ from it; it still
  // travels as the available height and as height_before_keywords.
  LayoutInput in = size_request({width, stretched ? std::nullopt : height}, parent,
                                {AvailableSpace::definite(width), avail_h}, RequestedAxis::Vertical, SizingMode::Content);
  in.measures_content_height = height && !stretched;
  if (stretched) in.height_before_keywords = height;
  return tree.compute_child_layout(node, in).size.height;
}

void resolve_intrinsic_widths(LayoutTree& tree, NodeId node, const Style& s, StyleSizes& sizes,
                              Size<std::optional<double>> parent, AvailableSpace fill,
                              std::optional<AvailableSpace> min_fill, bool height_definite) {
  if (!has_intrinsic_widths(s)) return;
  std::optional<double> min_c, max_c;
  std::optional<double> height = sizes.size.height;
  // Each measurement runs on first use and is then shared by the three properties; a style with
  // only a min-content width never asks for the max-content one.
  auto min_content = [&] {
    if (!min_c) min_c = content_width(tree, node, AvailableSpace::min_content(), height, parent, height_definite);
    return *min_c;
  };
  auto max_content = [&] {
    if (!max_c) max_c = content_width(tree, node, AvailableSpace::max_content(), height, parent, height_definite);
    return *max_c;
  };
  auto resolve_one = [&](const Dim& d, std::optional<double>& out, AvailableSpace space) {
    if (d.is_intrinsic()) out = keyword_width(d, min_content, max_content, space);
  };
  // With content widths 100 and 600 and a definite fill of 450, a plain fit-content gives min(600,
  // max(100, 450)) = 450.
  resolve_one(s.width, sizes.size.width, fill);
  resolve_one(s.min_width, sizes.min.width, min_fill.value_or(fill));
  resolve_one(s.max_width, sizes.max.width, fill);
}

void resolve_intrinsic_heights(LayoutTree& tree, NodeId node, const Style& s, StyleSizes& sizes,
                               Size<std::optional<double>> parent, double width, std::optional<double> height,
                               HeightBasis basis) {
  if (!has_intrinsic_height_limits(s)) return;
  // This has to precede the writes to sizes below, which replace the limits it reads. Open keeps
  // the height empty.
  if (!height && basis != HeightBasis::Open) height = height_before_keywords(sizes);
  double content = content_height(tree, node, width, parent, height, basis == HeightBasis::PercentagesOnly);
  if (s.min_height.is_intrinsic()) sizes.min.height = content;
  if (s.max_height.is_intrinsic()) sizes.max.height = content;
}

LayoutInput resolve_own_intrinsic(LayoutTree& tree, NodeId node, const Style& s, const LayoutInput& in) {
  // Content-mode requests leave here, which keeps the measurements made below from resolving the
  // same keywords again.
  if (in.sizing != SizingMode::Inherent || in.run_mode == RunMode::PerformHiddenLayout) return in;
  bool widths = has_intrinsic_widths(s) && !in.known.width;
  // A width request does not depend on the height's limits, and a height the request gives has
  // honoured them already.
  bool heights = has_intrinsic_height_limits(s) && !in.known.height &&
                 !(in.run_mode == RunMode::ComputeSize && in.axis == RequestedAxis::Horizontal);
  if (!widths && !heights) return in;

  LayoutInput out = in;
  StyleSizes sizes = resolve_style_sizes(s, in.parent);
  Edges pb = padding_border(s, in.parent.width);
  // A height the request gives replaces the styled one, so keyword widths are measured at it.
  if (in.known.height) sizes.size.height = in.known.height;
  if (widths) {
    AutoEdges m = resolve_margins(s, in.parent.width);
    // Margins come out of the fill: 500 available with margins of 20 and 30 leaves 450.
    resolve_intrinsic_widths(tree, node, s, sizes, in.parent, in.available.width.minus(m.l() + m.r()));
    double w;
    if (sizes.size.width) {
      w = *sizes.size.width;
    } else {
      // An automatic width only bounded by keywords: the layout's own width, limits aside.
      LayoutInput probe = size_request({std::nullopt, sizes.size.height}, in.parent, in.available,
                                       RequestedAxis::Horizontal, SizingMode::Content);
      w = tree.compute_child_layout(node, probe).size.width;
    }
    // Padding and border are a floor applied after the limits: a width limited to 10 with 24 of
    // horizontal padding and border becomes 24.
    out.known.width = std::max(clamp_opt(w, sizes.min.width, sizes.max.width), pb.horizontal());
  }
  // The limits of an automatic height are its content height itself: they only matter where a
  // keyword minimum overrides a maximum length, or where a set height is clamped.
  bool min_over_max = !sizes.size.height && s.min_height.is_intrinsic() && sizes.max.height;
  if (heights && (sizes.size.height || min_over_max)) {
    // The height the length limits alone give, which the content is laid out in.
    std::optional<double> before = height_before_keywords(sizes);
    // The fallback is reached only when no keyword width was pending, since the branch above
    // always fills in a known width.
    double w = out.known.width ? *out.known.width
                              : tree.compute_child_layout(node, size_request({}, in.parent, in.available,
                                                                             RequestedAxis::Horizontal))
                                    .size.width;
    resolve_intrinsic_heights(tree, node, s, sizes, in.parent, w);
    // Without a set height, min_over_max held, so the call above has just filled in the minimum
    // read here.
    double h = sizes.size.height ? *sizes.size.height : *sizes.min.height;
    out.known.height = std::max(clamp_opt(h, sizes.min.height, sizes.max.height), pb.vertical());
    // The earlier height is passed on only if the keywords changed it: a set height of 200 under a
    // keyword maximum measured at 120 gives a known height of 120 and passes on 200.
    if (before && *out.known.height != std::max(*before, pb.vertical()))
      out.height_before_keywords = std::max(*before, pb.vertical());
    // A height the content gives leaves the children's percentages unresolved.
    if (!sizes.size.height) out.height_indefinite = true;
  }
  return out;
}

}  // namespace layout_engine::detail
