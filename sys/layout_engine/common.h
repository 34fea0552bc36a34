#pragma once
// Helpers shared by the engine's algorithms (not part of the engine's interface).
#include <optional>

#include "sys/layout_engine/request.h"
#include "sys/layout_engine/resolve.h"
#include "sys/layout_engine/tree.h"

namespace layout_engine::detail {

inline LayoutInput size_request(Size<std::optional<double>> known, Size<std::optional<double>> parent,
                                Size<AvailableSpace> available, RequestedAxis axis,
                                SizingMode sizing = SizingMode::Inherent) {
  LayoutInput in;
  in.known = known;
  in.parent = parent;
  in.available = available;
  in.run_mode = RunMode::ComputeSize;
  in.axis = axis;
  in.sizing = sizing;
  return in;
}

inline LayoutInput perform_request(Size<std::optional<double>> known, Size<std::optional<double>> parent,
                                   Size<AvailableSpace> available) {
  LayoutInput in;
  in.known = known;
  in.parent = parent;
  in.available = available;
  in.run_mode = RunMode::PerformLayout;
  in.axis = RequestedAxis::Both;
  return in;
}

// Margins with auto kept apart (absent).
struct AutoEdges {
  std::optional<double> left, right, top, bottom;
  double l() const { return left.value_or(0.0); }
  double r() const { return right.value_or(0.0); }
  double t() const { return top.value_or(0.0); }
  double b() const { return bottom.value_or(0.0); }
};

inline AutoEdges resolve_margins(const Style& s, std::optional<double> width_basis) {
  auto r = [&](const Dim& d) -> std::optional<double> {
    if (d.is_auto()) return std::nullopt;
    if (d.kind == DimKind::Percent && !width_basis) return 0.0;
    return resolve(d, width_basis).value_or(0.0);
  };
  return {r(s.margin.left), r(s.margin.right), r(s.margin.top), r(s.margin.bottom)};
}

// Offset of a relatively positioned box from where its parent placed it.
inline Point relative_offset(const Style& s, Size<std::optional<double>> containing) {
  if (s.position != Position::Relative) return {};
  Point p;
  if (auto l = resolve(s.inset.left, containing.width)) p.x = *l;
  else if (auto r = resolve(s.inset.right, containing.width)) p.x = -*r;
  if (auto t = resolve(s.inset.top, containing.height)) p.y = *t;
  else if (auto b = resolve(s.inset.bottom, containing.height)) p.y = -*b;
  return p;
}


inline bool is_scroll_container(const Style& s) {
  auto sc = [](Overflow o) { return o == Overflow::Hidden || o == Overflow::Scroll; };
  return sc(s.overflow_x) || sc(s.overflow_y);
}

// Whether the ratio's automatic minimum (the content floor) applies in an axis with the given
// size and min size: only where both are auto (a percentage that behaves as auto does not
// count) and the box is not a scroll container.
inline bool ratio_content_floor(const Style& s, const Dim& size, const Dim& min) {
  return size.is_auto() && min.is_auto() && !is_scroll_container(s);
}

// The node's own border-box size where it is already fixed: by the request, or (inherent sizing)
// by its style, clamped and at least its padding and border.
// `resolved`, where given, is `resolve_style_sizes(s, in.parent)` already found.
inline Size<std::optional<double>> own_known_size(const Style& s, const LayoutInput& in, const Edges& pb,
                                                 StyleSizes* sizes_out = nullptr, bool* height_from_ratio = nullptr,
                                                 const StyleSizes* resolved = nullptr) {
  StyleSizes sizes;
  Size<std::optional<double>> known = in.known;
  if (height_from_ratio) *height_from_ratio = false;
  if (in.sizing == SizingMode::Inherent) {
    sizes = resolved ? *resolved : resolve_style_sizes(s, in.parent);
    Size<std::optional<double>> styled = clamp_size(sizes.size, sizes);
    bool had_height = known.height || resolve(s.height, in.parent.height);
    // The ratio follows a size already raised to the padding and border, so a size the style
    // sets is floored first and the other one follows from it. A percentage without a basis
    // sets none: the ratio gives that axis from the floored other one.
    auto sets = [](const Dim& d, std::optional<double> basis) {
      return !d.is_auto() && (d.kind != DimKind::Percent || basis);
    };
    if (!known.width && sets(s.width, in.parent.width)) known.width = styled.width;
    if (!known.height && sets(s.height, in.parent.height)) known.height = styled.height;
    if (known.width) known.width = std::max(*known.width, pb.horizontal());
    if (known.height) known.height = std::max(*known.height, pb.vertical());
    known = apply_aspect_ratio(known, s.aspect_ratio);
    known = clamp_size(known, sizes);
    // Keyword minimums are resolved by whoever gave the size, which honours them already.
    if (in.known.width && s.min_width.is_intrinsic()) known.width = in.known.width;
    if (in.known.height && s.min_height.is_intrinsic()) known.height = in.known.height;
    // An automatic minimum height keeps a height the ratio gives from falling below the
    // content (CSS Sizing 4, automatic minimum size of boxes with an aspect ratio).
    if (height_from_ratio && !had_height && known.height && ratio_content_floor(s, s.height, s.min_height))
      *height_from_ratio = true;
  }
  if (known.width) known.width = std::max(*known.width, pb.horizontal());
  if (known.height) known.height = std::max(*known.height, pb.vertical());
  if (sizes_out) *sizes_out = sizes;
  return known;
}

// A height the ratio gives stays definite for percentages, but acts as a minimum the content
// may exceed: it moves from `known` into the minimum, and is returned.
inline std::optional<double> ratio_height_as_minimum(Size<std::optional<double>>& known, StyleSizes& sizes,
                                                   bool height_from_ratio) {
  std::optional<double> height = known.height;
  if (height_from_ratio) {
    sizes.min.height = std::max(sizes.min.height.value_or(0.0), *known.height);
    known.height.reset();
  }
  return height;
}

// The height a box with a set height takes: within its limits, at least its padding and border
// (what a width its ratio gives from that height, and the content floor of that width, follow).
inline std::optional<double> used_height(const StyleSizes& sizes, const Edges& pb) {
  if (!sizes.size.height) return std::nullopt;
  return std::max(clamp_opt(*sizes.size.height, sizes.min.height, sizes.max.height), pb.vertical());
}

// A width the ratio gives from a definite height: an automatic minimum width keeps it at least
// the content's min-content width (CSS Sizing 4), and max-width still wins over that floor. A
// percentage width that is cyclic (`width_cyclic`: its basis is being sized) counts as auto.
inline double ratio_width_with_floor(LayoutTree& tree, NodeId node, const Style& s, double ratio_width,
                                    std::optional<double> height, Size<std::optional<double>> parent,
                                    AvailableSpace avail_height, std::optional<double> max_width,
                                    bool width_cyclic = false) {
  bool width_auto = s.width.is_auto() || (width_cyclic && s.width.kind == DimKind::Percent);
  if (!width_auto || !ratio_content_floor(s, Dim::auto_(), s.min_width)) return ratio_width;
  LayoutInput in = size_request({std::nullopt, height}, parent, {AvailableSpace::min_content(), avail_height},
                                RequestedAxis::Horizontal, SizingMode::Content);
  double content = tree.compute_child_layout(node, in).size.width;
  return std::max(ratio_width, clamp_opt(content, std::nullopt, max_width));
}

// Whether a box's style sets a height its ratio turns into a width, where the width is left
// to the ratio (`sizes` resolved with no width basis for a percentage width).
inline bool ratio_gives_width_from_height(const Style& s, const StyleSizes& sizes) {
  return s.aspect_ratio && *s.aspect_ratio > 0.0 && sizes.size.width && sizes.size.height && !s.height.is_auto();
}

// Whether a box's width comes from its height through the ratio.
inline bool width_from_ratio(const Style& s, const StyleSizes& sizes) {
  return s.width.is_auto() && ratio_gives_width_from_height(s, sizes);
}

// The parent size a child is asked with: only the axes its own percentages refer to. A child
// without percentages gives the same answer for any parent size, so leaving the size out lets
// its cache serve every request alike.
inline Size<std::optional<double>> parent_for(const Style& child, Size<std::optional<double>> inner) {
  auto pct = [](const Dim& d) { return d.kind == DimKind::Percent; };
  bool width = pct(child.width) || pct(child.min_width) || pct(child.max_width) || pct(child.margin.left) ||
               pct(child.margin.right) || pct(child.margin.top) || pct(child.margin.bottom) ||
               pct(child.padding.left) || pct(child.padding.right) || pct(child.padding.top) ||
               pct(child.padding.bottom) || pct(child.border.left) || pct(child.border.right) ||
               pct(child.border.top) || pct(child.border.bottom) || pct(child.inset.left) || pct(child.inset.right);
  bool height = pct(child.height) || pct(child.min_height) || pct(child.max_height) || pct(child.inset.top) ||
                pct(child.inset.bottom);
  if (child.aspect_ratio) width = height = true;
  return {width ? inner.width : std::nullopt, height ? inner.height : std::nullopt};
}

// The border-box height a box's ratio gives at `width`, within its height limits.
inline double ratio_height_within_limits(const Style& s, double width, const LayoutInput& in, const Edges& pb) {
  double h = clamp_opt(ratio_height(width, *s.aspect_ratio), resolve(s.min_height, in.parent.height),
                      resolve(s.max_height, in.parent.height));
  return std::max(h, pb.vertical());
}

// The content-box size a node's children resolve percentages against.
inline Size<std::optional<double>> percent_basis(const Style& s, Size<std::optional<double>> known, const Edges& pb,
                                                const LayoutInput& in) {
  Size<std::optional<double>> b{opt_sub(known.width, pb.horizontal()), opt_sub(known.height, pb.vertical())};
  if (in.height_indefinite && in.known.height) {
    b.height.reset();
    // A height the ratio gives from the width stays definite for percentages, even where the
    // content made the box taller.
    if (s.aspect_ratio && *s.aspect_ratio > 0.0 && !resolve(s.height, in.parent.height) && known.width) {
      b.height = ratio_height_within_limits(s, *known.width, in, pb) - pb.vertical();
    }
  }
  if (in.height_before_keywords) b.height = *in.height_before_keywords - pb.vertical();
  return b;
}

// A child's candidates, moved into the parent's list with the child's offset added.
inline void adopt_candidates(LayoutOutput& parent, LayoutOutput& child, Point child_location) {
  for (OutOfFlowCandidate c : child.candidates) {
    c.parent_offset.x += child_location.x;
    c.parent_offset.y += child_location.y;
    parent.candidates.push_back(c);
  }
  child.candidates.clear();
}

inline void grow_content(LayoutOutput& out, Point at, Size<double> size) {
  out.content_x_start = std::min(out.content_x_start, at.x);
  out.content_y_start = std::min(out.content_y_start, at.y);
  out.content_x_end = std::max(out.content_x_end, at.x + size.width);
  out.content_y_end = std::max(out.content_y_end, at.y + size.height);
}

inline void record(LayoutTree& tree, NodeId node, const Edges& pb, Point location, Size<double> size) {
  tree.set_unrounded_layout(node, Layout{pb, location, size});
}

}  // namespace layout_engine::detail
