#include "sys/layout_engine/compute.h"

#include <algorithm>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/intrinsic.h"
#include "sys/layout_engine/limits.h"

namespace layout_engine {

using namespace detail;

void compute_root_layout(LayoutTree& tree, NodeId root, Size<AvailableSpace> available) {
  available = {limit_available(available.width), limit_available(available.height)};
  Style scratch;
  const Style& s = tree.style(root, scratch);
  Size<std::optional<double>> parent{available.width.as_optional(), available.height.as_optional()};
  AutoEdges m = resolve_margins(s, parent.width);
  Edges pb = padding_border(s, parent.width);

  LayoutInput probe;
  probe.parent = parent;
  bool height_from_ratio = false;
  Size<std::optional<double>> known = own_known_size(s, probe, pb, nullptr, &height_from_ratio);
  // The node itself applies the ratio with its content as the floor.
  if (height_from_ratio) known.height.reset();
  if (StyleSizes own = resolve_style_sizes(s, parent);
      known.width && s.display != Display::None && width_from_ratio(s, own)) {
    known.width = std::max(ratio_width_with_floor(tree, root, s, *known.width, known.height, parent, available.height,
                                                  own.max.width),
                           pb.horizontal());
  }
  StyleSizes sizes = with_transferred_width_limits(s, resolve_style_sizes(s, parent), pb.vertical());
  if (s.display != Display::None && has_intrinsic_widths(s)) {
    sizes.size.height = known.height;
    resolve_intrinsic_widths(tree, root, s, sizes, parent, available.width.minus(m.l() + m.r()));
    if (sizes.size.width)
      known.width = std::max(clamp_opt(*sizes.size.width, sizes.min.width, sizes.max.width), pb.horizontal());
  }
  if (!known.width && available.width.is_definite() && s.display != Display::None) {
    known.width = std::max(clamp_opt(available.width.value - m.l() - m.r(), sizes.min.width, sizes.max.width),
                           pb.horizontal());
  }

  // Keyword height limits are the root's own to resolve against its content.
  if (has_intrinsic_height_limits(s)) known.height.reset();
  LayoutInput in = perform_request(known, parent, available);
  in.is_root = 1;
  if (s.display == Display::None) in.run_mode = RunMode::PerformHiddenLayout;
  LayoutOutput out = tree.compute_child_layout(root, in);
  if (in.run_mode == RunMode::PerformHiddenLayout) return;
  if (!out.candidates.empty()) place_out_of_flow(tree, root, out, true, true);
  Point location{m.l(), m.t()};
  Point rel = relative_offset(s, parent);
  record(tree, root, pb, {location.x + rel.x, location.y + rel.y}, out.size);
}

namespace {

// A measured leaf's keyword sizes: widths from its content measured under min- and max-content
// constraints, height limits from its content height at the used width. Few leaves have them.
[[gnu::cold, gnu::noinline]] void resolve_leaf_keywords(const LayoutInput& in, const Style& s, const Edges& pb, const MeasureFunction& measure,
                           std::optional<uint32_t> measure_node, StyleSizes& sizes, Size<std::optional<double>>& known) {
  std::optional<double> content_h = opt_sub(known.height, pb.vertical());
  if (content_h) content_h = std::max(*content_h, 0.0);
  auto measure_width = [&](AvailableSpace constraint) {
    return measure.measure(measure_node, {std::nullopt, content_h}, {constraint, AvailableSpace::max_content()}).width +
           pb.horizontal();
  };
  if (has_intrinsic_widths(s)) {
    std::optional<double> min_c, max_c;
    auto min_content = [&] { return min_c ? *min_c : *(min_c = measure_width(AvailableSpace::min_content())); };
    auto max_content = [&] { return max_c ? *max_c : *(max_c = measure_width(AvailableSpace::max_content())); };
    AutoEdges m = resolve_margins(s, in.parent.width);
    AvailableSpace fill = in.available.width.minus(m.l() + m.r());
    if (s.width.is_intrinsic()) sizes.size.width = keyword_width(s.width, min_content, max_content, fill);
    if (s.min_width.is_intrinsic()) sizes.min.width = keyword_width(s.min_width, min_content, max_content, fill);
    if (s.max_width.is_intrinsic()) sizes.max.width = keyword_width(s.max_width, min_content, max_content, fill);
    if (!in.known.width) {
      std::optional<double> w = sizes.size.width;
      if (w) known.width = std::max(clamp_opt(*w, sizes.min.width, sizes.max.width), pb.horizontal());
    }
  }
  if (has_intrinsic_height_limits(s) && known.height) {
    double w = known.width ? std::max(*known.width - pb.horizontal(), 0.0) : 0.0;
    AvailableSpace aw = known.width ? AvailableSpace::definite(w) : in.available.width;
    double h = measure.measure(measure_node, {known.width ? std::optional<double>(w) : std::nullopt, std::nullopt},
                              {aw, AvailableSpace::max_content()}).height + pb.vertical();
    if (s.min_height.is_intrinsic()) sizes.min.height = h;
    if (s.max_height.is_intrinsic()) sizes.max.height = h;
    known.height = std::max(clamp_opt(*known.height, sizes.min.height, sizes.max.height), pb.vertical());
  }
}

}  // namespace

LeafResolved resolve_leaf(const Style& s, Size<std::optional<double>> parent) {
  AutoEdges m = resolve_margins(s, parent.width);
  LeafResolved r{padding_border(s, parent.width), resolve_style_sizes(s, parent), {m.l() + m.r(), m.t() + m.b()}};
  const StyleSizes& z = r.sizes;
  r.plain = !z.size.width && !z.size.height && !z.min.width && !z.min.height && !z.max.width && !z.max.height &&
            !s.aspect_ratio && !has_intrinsic_widths(s) && !has_intrinsic_height_limits(s);
  return r;
}

LayoutOutput compute_leaf_layout(const LayoutInput& in, const Style& s, const MeasureFunction& measure,
                                 std::optional<uint32_t> measure_node) {
  return compute_leaf_layout(in, s, resolve_leaf(s, in.parent), measure, measure_node);
}

LayoutOutput compute_leaf_layout(const LayoutInput& in, const Style& s, const LeafResolved& resolved,
                                 const MeasureFunction& measure, std::optional<uint32_t> measure_node) {
  const Edges& pb = resolved.pb;
  StyleSizes sizes;
  bool height_from_ratio = false;
  Size<std::optional<double>> known;
  if (resolved.plain) {
    // What `own_known_size` gives where the style sets no size.
    if (in.sizing == SizingMode::Inherent) sizes = resolved.sizes;
    if (in.known.width) known.width = std::max(*in.known.width, pb.horizontal());
    if (in.known.height) known.height = std::max(*in.known.height, pb.vertical());
  } else {
    known = own_known_size(s, in, pb, &sizes, &height_from_ratio, &resolved.sizes);
  }
  // The ratio's height is a floor below the measured content's (applied below).
  if (height_from_ratio) known.height.reset();
  if (in.sizing == SizingMode::Inherent && (has_intrinsic_widths(s) || has_intrinsic_height_limits(s)))
    resolve_leaf_keywords(in, s, pb, measure, measure_node, sizes, known);
  Size<double> size;
  if (in.measures_content_height && known.width) {
    double w = std::max(*known.width - pb.horizontal(), 0.0);
    double h = measure.measure(measure_node, {w, std::nullopt}, {AvailableSpace::definite(w), AvailableSpace::max_content()}).height;
    size = {*known.width, std::max(h + pb.vertical(), pb.vertical())};
  } else if (known.width && known.height) {
    size = {*known.width, *known.height};
  } else {
    auto content_avail = [&](std::optional<double> k, AvailableSpace a, double margins, double pad) {
      if (k) return AvailableSpace::definite(std::max(*k - pad, 0.0));
      return a.is_definite() ? AvailableSpace::definite(std::max(a.value - margins - pad, 0.0)) : a;
    };
    Size<std::optional<double>> known_content{opt_sub(known.width, pb.horizontal()), opt_sub(known.height, pb.vertical())};
    if (known_content.width) known_content.width = std::max(*known_content.width, 0.0);
    if (known_content.height) known_content.height = std::max(*known_content.height, 0.0);
    Size<AvailableSpace> avail{content_avail(known.width, in.available.width, resolved.margins.width, pb.horizontal()),
                               content_avail(known.height, in.available.height, resolved.margins.height, pb.vertical())};
    Size<float> content = measure.measure(measure_node, {known_content.width, known_content.height}, avail);
    double w = known.width ? *known.width : content.width + pb.horizontal();
    double h = known.height ? *known.height : content.height + pb.vertical();
    if (in.sizing == SizingMode::Inherent) {
      // A ratio carries the height's limits (and the padding and border) over to this width.
      if (!known.width && s.aspect_ratio) {
        StyleSizes limits = with_transferred_width_limits(s, sizes, pb.vertical());
        w = clamp_opt(w, limits.min.width, limits.max.width);
      } else if (!known.width) {
        w = clamp_opt(w, sizes.min.width, sizes.max.width);
      }
      if (!known.height) {
        // The ratio gives the height from the width, but never less than the content needs.
        if (s.aspect_ratio && *s.aspect_ratio > 0.0) h = std::max(ratio_height(w, *s.aspect_ratio), h);
        h = clamp_opt(h, sizes.min.height, sizes.max.height);
        // A keyword minimum height is the content's height, which wins over a smaller maximum.
        if (s.min_height.is_intrinsic()) h = std::max(h, content.height + pb.vertical());
      }
    }
    size = {std::max(w, pb.horizontal()), std::max(h, pb.vertical())};
  }
  return LayoutOutput::from_size(size);
}

LayoutOutput compute_hidden_layout(LayoutTree& tree, NodeId node) {
  tree.cache_clear(node);
  tree.set_unrounded_layout(node, Layout{});
  uint32_t n = tree.child_count(node);
  for (uint32_t i = 0; i < n; ++i) compute_hidden_layout(tree, tree.child(node, i));
  return LayoutOutput{};
}

namespace {

// Where a box with both insets of an axis set aligns between them (0 start, 0.5 centre, 1 end),
// or nothing where it stretches to fill the space (normal, stretch, auto).
std::optional<double> inset_alignment(const std::optional<ItemAlign>& a) {
  if (!a) return std::nullopt;
  switch (a->keyword) {
    case AlignKeyword::Normal:
    case AlignKeyword::Stretch: return std::nullopt;
    case AlignKeyword::Center: return 0.5;
    case AlignKeyword::End:
    case AlignKeyword::FlexEnd:
    case AlignKeyword::SelfEnd: return 1.0;
    default: return 0.0;
  }
}

struct Placed {
  Point position;  // border-box origin relative to the containing node's border box
  Size<double> size;
};

Placed place_candidate(LayoutTree& tree, const OutOfFlowCandidate& c, const ContainingBox& cb, const ContainingBox& whole,
                       LayoutOutput& out_fixed) {
  Style scratch;
  const Style& s = tree.style(c.node, scratch);
  Size<std::optional<double>> cb_size{cb.size.width, cb.size.height};
  AutoEdges m = resolve_margins(s, cb_size.width);
  std::optional<double> left = resolve(s.inset.left, cb_size.width), right = resolve(s.inset.right, cb_size.width);
  std::optional<double> top = resolve(s.inset.top, cb_size.height), bottom = resolve(s.inset.bottom, cb_size.height);
  Edges pb = padding_border(s, cb_size.width);
  StyleSizes sizes = resolve_style_sizes(s, cb_size);
  // The space between two insets, never negative: a box fills it (less its margins) where its
  // size is auto, and its auto margins share what its size leaves of it. Where both insets are
  // auto, a box aligned to the start of its static area reaches from there to the containing
  // block's end, one aligned to the end from the containing block's start to there, and one
  // centred in it twice as far as the nearer edge of the containing block is from that centre.
  auto between = [](double origin, double space, std::optional<double> a, std::optional<double> b, double static_start,
                    double static_area, double align) {
    if (!a && !b) {
      if (align == 0.0) {
        space = origin + space - static_start;
      } else if (align == 1.0) {
        space = static_start + static_area - origin;
      } else if (align == 0.5) {
        double centre = static_start + static_area / 2.0;
        space = 2.0 * std::min(centre - origin, origin + space - centre);
      }
    }
    return std::max(space - a.value_or(0.0) - b.value_or(0.0), 0.0);
  };
  double between_x = between(cb.offset.x, cb.size.width, left, right, c.parent_offset.x + c.static_position.x,
                            c.static_area.width, c.static_align.x);
  double between_y = between(cb.offset.y, cb.size.height, top, bottom, c.parent_offset.y + c.static_position.y,
                            c.static_area.height, c.static_align.y);
  // Keyword widths fit into the space between the insets.
  double fill_w = between_x - m.l() - m.r();
  resolve_intrinsic_widths(tree, c.node, s, sizes, cb_size, AvailableSpace::definite(fill_w));

  // Between two insets a box stretches, unless its self-alignment places it (then it fits its
  // content). A keyword height follows the content even between two insets.
  std::optional<double> align_x = inset_alignment(s.justify_self), align_y = inset_alignment(s.align_self);
  bool fill_x = left && right && !align_x;
  bool fill_y = top && bottom && !align_y && !s.height.is_intrinsic();
  // A ratio box between insets on both axes stretches one axis only: its width, which keeps to
  // the height's limits carried over through the ratio, unless its height is stretched
  // explicitly (and its width not).
  bool ratio = s.aspect_ratio && *s.aspect_ratio > 0.0;
  StyleSizes limits = sizes;
  auto stretched = [](const std::optional<ItemAlign>& a) { return a && a->keyword == AlignKeyword::Stretch; };
  if (ratio && fill_x && fill_y && !sizes.size.width && !sizes.size.height) {
    if (stretched(s.align_self) && stretched(s.justify_self)) {
      // Told to stretch both ways, it fills the space between the insets and ignores the ratio.
    } else if (stretched(s.align_self)) {
      fill_x = false;
    } else {
      fill_y = false;
      if (!stretched(s.justify_self)) limits = with_transferred_width_limits(s, sizes, pb.vertical());
    }
  } else if (ratio && fill_x && !fill_y && !sizes.size.width && !sizes.size.height) {
    // Stretched across the lines only, a ratio box keeps to the height's limits carried over
    // to its width.
    limits = with_transferred_width_limits(s, sizes, pb.vertical());
  }
  // A size the ratio carries over from the other axis is carried again below, once that axis is
  // limited and raised to the padding and border; neither insets nor the style stretch it.
  Size<std::optional<double>> size = sizes.size;
  // A box told to stretch between its left and right insets takes their width, not the ratio's.
  bool width_carried = ratio && sizes.size.width && !resolve(s.width, cb_size.width) && !s.width.is_intrinsic();
  bool width_by_ratio = width_carried && !(fill_x && stretched(s.justify_self));
  bool height_carried = ratio && sizes.size.height && !resolve(s.height, cb_size.height);
  // A box told to stretch between its top and bottom insets takes their height, not the ratio's.
  bool height_by_ratio = height_carried && !(fill_y && stretched(s.align_self));
  if (width_carried) size.width.reset();
  if (height_carried) size.height.reset();
  if (!size.width && fill_x && !width_by_ratio) size.width = between_x - m.l() - m.r();
  if (!size.height && fill_y && !height_by_ratio) size.height = between_y - m.t() - m.b();
  // The ratio follows a size already limited and raised to the padding and border.
  auto limit_size = [&] {
    size = clamp_size(size, limits);
    if (size.width) size.width = std::max(*size.width, pb.horizontal());
    if (size.height) size.height = std::max(*size.height, pb.vertical());
  };
  limit_size();
  size = apply_aspect_ratio(size, s.aspect_ratio);
  limit_size();
  // A box with a ratio and a height of its own (style or insets) is at least as wide as its
  // content's min-content width, even where it sets its width (as browsers place such boxes,
  // unless their overflow is anything but visible); max-width still wins.
  bool height_given = resolve(s.height, cb_size.height) || fill_y;
  bool overflow_visible = s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible;
  // A width stretched between two insets takes no floor; nor does one the style sets between
  // them where the insets give the height too, though one with a height of its own does (as
  // browsers place such boxes).
  bool width_stretched = fill_x && !width_by_ratio && (!sizes.size.width || !resolve(s.height, cb_size.height));
  // Nor does one told to stretch between its insets.
  if (s.aspect_ratio && *s.aspect_ratio > 0.0 && size.width && size.height && height_given && !width_stretched &&
      !(fill_x && stretched(s.justify_self)) && s.min_width.is_auto() && overflow_visible) {
    // The content is measured in the height the insets give, even where the ratio gives
    // another from a set width.
    double floor_height = *size.height;
    if (fill_y && height_by_ratio)
      floor_height = std::max(clamp_opt(between_y - m.t() - m.b(), sizes.min.height, sizes.max.height), pb.vertical());
    LayoutInput in = size_request({std::nullopt, floor_height}, cb_size,
                                  {AvailableSpace::min_content(), AvailableSpace::definite(floor_height)},
                                  RequestedAxis::Horizontal, SizingMode::Content);
    double content = tree.compute_child_layout(c.node, in).size.width;
    double floored = std::max({*size.width, clamp_opt(content, std::nullopt, sizes.max.width), pb.horizontal()});
    // A height that followed the width through the ratio, or stretched between the insets
    // without being told to, follows a width the content widened (the floor carries over as a
    // minimum height); one told to stretch stays.
    if (floored != *size.width && (height_by_ratio || !stretched(s.align_self)) && !resolve(s.height, cb_size.height))
      size.height = std::max(clamp_opt(ratio_height(floored, *s.aspect_ratio), sizes.min.height, sizes.max.height),
                             pb.vertical());
    size.width = floored;
  }
  // A height the ratio gives is found below, where the content can floor it. So is one that
  // stretched between the insets without being told to while the ratio gave the width: it
  // follows that width back through the ratio, within its limits (the padding, border or width
  // limits may have moved the width from what the insets' height gave), also where the content
  // floors neither (a scroll container, a set minimum height).
  std::optional<double> stretched_height;
  bool width_follows_stretched_height = fill_y && !height_by_ratio && !width_stretched && !stretched(s.align_self) &&
                                        !resolve(s.width, cb_size.width) && !s.width.is_intrinsic();
  if (ratio && !resolve(s.height, cb_size.height) && ratio_content_floor(s, s.height, s.min_height)) {
    if (!fill_y || height_by_ratio) {
      size.height.reset();
    } else if (width_follows_stretched_height) {
      stretched_height = size.height;
      size.height.reset();
    }
  } else if (ratio && !resolve(s.height, cb_size.height) && !s.height.is_intrinsic() && width_follows_stretched_height) {
    stretched_height = size.height;
    size.height.reset();
  }

  // Shrink to fit the space between the given insets: the width first, then the height at
  // that width.
  Size<AvailableSpace> avail{AvailableSpace::definite(between_x), AvailableSpace::definite(between_y)};
  if (!size.width) {
    LayoutInput in = size_request(size, cb_size, avail, RequestedAxis::Horizontal);
    // The height's limits carry over to a shrink-to-fit width through the ratio.
    StyleSizes limits = with_transferred_width_limits(s, sizes, pb.vertical());
    size.width = std::max(clamp_opt(tree.compute_child_layout(c.node, in).size.width, limits.min.width, limits.max.width),
                          pb.horizontal());
  }
  std::optional<double> before_keywords;
  if (!size.height) {
    double h = 0.0;
    if (ratio) h = ratio_height(*size.width, *s.aspect_ratio);
    if (!ratio || ratio_content_floor(s, s.height, s.min_height)) {
      // The content's height, which also floors a height the ratio gives.
      LayoutInput in = size_request(size, cb_size, avail, RequestedAxis::Vertical,
                                    ratio ? SizingMode::Content : SizingMode::Inherent);
      double content = tree.compute_child_layout(c.node, in).size.height;
      h = ratio ? std::max(h, content) : content;
    }
    resolve_intrinsic_heights(tree, c.node, s, sizes, cb_size, *size.width);
    size.height = std::max(clamp_opt(h, sizes.min.height, sizes.max.height), pb.vertical());
  } else if (has_intrinsic_height_limits(s)) {
    // A set or stretched height that keyword limits change stays what the content is laid out in.
    before_keywords = size.height;
    resolve_intrinsic_heights(tree, c.node, s, sizes, cb_size, *size.width, size.height);
    size.height = std::max(clamp_opt(*size.height, sizes.min.height, sizes.max.height), pb.vertical());
    if (before_keywords == size.height) before_keywords.reset();
  }
  double w = *size.width, h = *size.height;

  // Auto margins share what the box leaves of the space between its insets when both are
  // given. Across the lines a shortfall goes to the end margin, so the box keeps its start edge;
  // down the page the two margins split it, so the box stays centred.
  auto resolve_auto = [](std::optional<double> a, std::optional<double> b, std::optional<double> start_margin,
                         std::optional<double> end_margin, double space, double box, bool inline_axis, double& ms,
                         double& me) {
    ms = start_margin.value_or(0.0);
    me = end_margin.value_or(0.0);
    if (!a || !b) return;
    double free = space - box - ms - me;
    if (!start_margin && !end_margin) {
      if (free >= 0.0 || !inline_axis) ms = me = free / 2.0;
      else me = free;
    } else if (!start_margin) {
      ms = free;
    } else if (!end_margin) {
      me = free;
    }
  };
  double ml, mr, mt, mb;
  resolve_auto(left, right, m.left, m.right, between_x, w, true, ml, mr);
  resolve_auto(top, bottom, m.top, m.bottom, between_y, h, false, mt, mb);

  // A box that overflows the space between its insets (which starts at its start inset and is
  // never negative) stays at its start inset unless it sets its own alignment. Then safe
  // alignment keeps it at the start, and the default keeps it, as far as it fits, within the
  // containing block (for a grid area, the grid's padding box around it) and that space
  // together, and at their start where it is larger than both.
  auto aligned_between = [](std::optional<double> align, bool explicit_align, Safety safety, double origin, double start,
                            double between, double box, double ms, double me, double whole_origin, double whole_space) {
    double free = between - box - ms - me;
    double p = origin + start + ms + align.value_or(0.0) * free;
    if (free >= 0.0 || !explicit_align) return p;
    if (safety == Safety::Safe) return origin + start + ms;
    if (safety == Safety::Default) {
      double lo = std::min(whole_origin, origin + start);
      double hi = std::max(whole_origin + whole_space, origin + start + between);
      p = std::max(lo + ms, std::min(p, hi - box - me));
    }
    return p;
  };
  auto explicit_alignment = [](const std::optional<ItemAlign>& a) { return a && a->keyword != AlignKeyword::Normal; };
  auto safety = [](const std::optional<ItemAlign>& a) { return a ? a->safety : Safety::Default; };
  auto axis_position = [&](std::optional<double> start, std::optional<double> end, double origin, double space, double box,
                           double ms, double me, double static_origin, double static_area, double align, bool static_safe,
                           std::optional<double> self_align, bool explicit_align, Safety self_safety, double between,
                           double whole_origin, double whole_space) {
    if (start && end)
      return aligned_between(self_align, explicit_align, self_safety, origin, *start, between, box, ms, me, whole_origin,
                             whole_space);
    if (start) return origin + *start + ms;
    if (end) return origin + space - *end - me - box;
    double outer = box + ms + me;
    if (static_safe) {
      // Safe alignment keeps the box within the space it may take from its alignment point
      // towards the containing block's edges: from the point to the far edge for a start
      // alignment, to the near edge for an end one, centred on the point as far as the nearer
      // edge allows for a centre one (none where the point lies outside). A box that overflows
      // that space starts where the space does, as browsers place it.
      double point = static_origin + align * static_area;
      double before = point - origin, after = origin + space - point;
      double reach = align <= 0.0 ? after : align >= 1.0 ? before : std::min(before / align, after / (1.0 - align));
      reach = std::max(reach, 0.0);
      if (outer > reach) return point - align * reach + ms;
    }
    return static_origin + align * (static_area - outer) + ms;
  };
  Point pos;
  pos.x = axis_position(left, right, cb.offset.x, cb.size.width, w, ml, mr, c.parent_offset.x + c.static_position.x,
                        c.static_area.width, c.static_align.x, (c.static_safe & 1) != 0, align_x,
                        explicit_alignment(s.justify_self), safety(s.justify_self), between_x, whole.offset.x,
                        whole.size.width);
  pos.y = axis_position(top, bottom, cb.offset.y, cb.size.height, h, mt, mb, c.parent_offset.y + c.static_position.y,
                        c.static_area.height, c.static_align.y, (c.static_safe & 2) != 0, align_y,
                        explicit_alignment(s.align_self), safety(s.align_self), between_y, whole.offset.y,
                        whole.size.height);

  LayoutInput final_in = perform_request({w, h}, cb_size, {AvailableSpace::definite(w), AvailableSpace::definite(h)});
  // A height found from the content leaves the children's percentage heights unresolved; one
  // the ratio gives from the width stays their basis, however tall the content made the box;
  // so does one the insets gave a box whose ratio its content floors (the items of a flex box
  // stretch to that height, not to the content's).
  final_in.height_indefinite = (!resolve(s.height, cb_size.height) && !fill_y) || stretched_height;
  final_in.height_before_keywords = before_keywords;
  LayoutOutput out = tree.compute_child_layout(c.node, final_in);
  Point location{pos.x - c.parent_offset.x, pos.y - c.parent_offset.y};
  record(tree, c.node, pb, location, {w, h});
  // Fixed descendants pass through to the root.
  adopt_candidates(out_fixed, out, pos);
  return {pos, {w, h}};
}

}  // namespace

void place_out_of_flow(LayoutTree& tree, NodeId, LayoutOutput& output, bool place_here, bool is_root) {
  if (output.candidates.empty() || !output.containing_box) return;
  std::vector<OutOfFlowCandidate> pending = std::move(output.candidates);
  output.candidates.clear();
  std::vector<OutOfFlowCandidate> keep;
  while (!pending.empty()) {
    LayoutOutput passed;  // candidates that placed children hand on
    for (const OutOfFlowCandidate& c : pending) {
      bool here = is_root || (place_here && c.position == Position::Absolute);
      if (!here) {
        keep.push_back(c);
        continue;
      }
      Placed p = place_candidate(tree, c, *output.containing_box, *output.containing_box, passed);
      grow_content(output, p.position, p.size);
    }
    pending = std::move(passed.candidates);
  }
  output.candidates = std::move(keep);
}

void place_out_of_flow_in(LayoutTree& tree, const OutOfFlowCandidate& candidate, const ContainingBox& box,
                          const ContainingBox& whole, LayoutOutput& output) {
  LayoutOutput passed;
  Placed p = place_candidate(tree, candidate, box, whole, passed);
  grow_content(output, p.position, p.size);
  for (const OutOfFlowCandidate& c : passed.candidates) output.candidates.push_back(c);
}

}  // namespace layout_engine
