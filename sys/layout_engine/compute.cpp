#include "sys/layout_engine/compute.h"

#include <algorithm>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/intrinsic.h"

namespace layout_engine {

using namespace detail;

void compute_root_layout(LayoutTree& tree, NodeId root, Size<AvailableSpace> available) {
  Style scratch;
  const Style& s = tree.style(root, scratch);
  Size<std::optional<float>> parent{available.width.as_optional(), available.height.as_optional()};
  AutoEdges m = resolve_margins(s, parent.width);
  Edges pb = padding_border(s, parent.width);

  LayoutInput probe;
  probe.parent = parent;
  bool height_from_ratio = false;
  Size<std::optional<float>> known = own_known_size(s, probe, pb, nullptr, &height_from_ratio);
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
                           std::optional<uint32_t> measure_node, StyleSizes& sizes, Size<std::optional<float>>& known) {
  std::optional<float> content_h = opt_sub(known.height, pb.vertical());
  if (content_h) content_h = std::max(*content_h, 0.0f);
  auto measure_width = [&](AvailableSpace constraint) {
    return measure.measure(measure_node, {std::nullopt, content_h}, {constraint, AvailableSpace::max_content()}).width +
           pb.horizontal();
  };
  if (has_intrinsic_widths(s)) {
    std::optional<float> min_c, max_c;
    auto min_content = [&] { return min_c ? *min_c : *(min_c = measure_width(AvailableSpace::min_content())); };
    auto max_content = [&] { return max_c ? *max_c : *(max_c = measure_width(AvailableSpace::max_content())); };
    AutoEdges m = resolve_margins(s, in.parent.width);
    AvailableSpace fill = in.available.width.minus(m.l() + m.r());
    if (s.width.is_intrinsic()) sizes.size.width = keyword_width(s.width, min_content, max_content, fill);
    if (s.min_width.is_intrinsic()) sizes.min.width = keyword_width(s.min_width, min_content, max_content, fill);
    if (s.max_width.is_intrinsic()) sizes.max.width = keyword_width(s.max_width, min_content, max_content, fill);
    if (!in.known.width) {
      std::optional<float> w = sizes.size.width;
      if (w) known.width = std::max(clamp_opt(*w, sizes.min.width, sizes.max.width), pb.horizontal());
    }
  }
  if (has_intrinsic_height_limits(s) && known.height) {
    float w = known.width ? std::max(*known.width - pb.horizontal(), 0.0f) : 0.0f;
    AvailableSpace aw = known.width ? AvailableSpace::definite(w) : in.available.width;
    float h = measure.measure(measure_node, {known.width ? std::optional<float>(w) : std::nullopt, std::nullopt},
                              {aw, AvailableSpace::max_content()}).height + pb.vertical();
    if (s.min_height.is_intrinsic()) sizes.min.height = h;
    if (s.max_height.is_intrinsic()) sizes.max.height = h;
    known.height = std::max(clamp_opt(*known.height, sizes.min.height, sizes.max.height), pb.vertical());
  }
}

}  // namespace

LayoutOutput compute_leaf_layout(const LayoutInput& in, const Style& s, const MeasureFunction& measure,
                                 std::optional<uint32_t> measure_node) {
  Edges pb = padding_border(s, in.parent.width);
  StyleSizes sizes;
  bool height_from_ratio = false;
  Size<std::optional<float>> known = own_known_size(s, in, pb, &sizes, &height_from_ratio);
  // The ratio's height is a floor below the measured content's (applied below).
  if (height_from_ratio) known.height.reset();
  if (in.sizing == SizingMode::Inherent && (has_intrinsic_widths(s) || has_intrinsic_height_limits(s)))
    resolve_leaf_keywords(in, s, pb, measure, measure_node, sizes, known);
  Size<float> size;
  if (in.measures_content_height && known.width) {
    float w = std::max(*known.width - pb.horizontal(), 0.0f);
    float h = measure.measure(measure_node, {w, std::nullopt}, {AvailableSpace::definite(w), AvailableSpace::max_content()}).height;
    size = {*known.width, std::max(h + pb.vertical(), pb.vertical())};
  } else if (known.width && known.height) {
    size = {*known.width, *known.height};
  } else {
    AutoEdges m = resolve_margins(s, in.parent.width);
    auto content_avail = [&](std::optional<float> k, AvailableSpace a, float margins, float pad) {
      if (k) return AvailableSpace::definite(std::max(*k - pad, 0.0f));
      return a.is_definite() ? AvailableSpace::definite(std::max(a.value - margins - pad, 0.0f)) : a;
    };
    Size<std::optional<float>> known_content{opt_sub(known.width, pb.horizontal()), opt_sub(known.height, pb.vertical())};
    if (known_content.width) known_content.width = std::max(*known_content.width, 0.0f);
    if (known_content.height) known_content.height = std::max(*known_content.height, 0.0f);
    Size<AvailableSpace> avail{content_avail(known.width, in.available.width, m.l() + m.r(), pb.horizontal()),
                               content_avail(known.height, in.available.height, m.t() + m.b(), pb.vertical())};
    Size<float> content = measure.measure(measure_node, known_content, avail);
    float w = known.width ? *known.width : content.width + pb.horizontal();
    float h = known.height ? *known.height : content.height + pb.vertical();
    if (in.sizing == SizingMode::Inherent) {
      if (!known.width) w = clamp_opt(w, sizes.min.width, sizes.max.width);
      if (!known.height) {
        // The ratio gives the height from the width, but never less than the content needs.
        if (s.aspect_ratio && *s.aspect_ratio > 0.0f) h = std::max(ratio_height(w, *s.aspect_ratio), h);
        h = clamp_opt(h, sizes.min.height, sizes.max.height);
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

struct Placed {
  Point position;  // border-box origin relative to the containing node's border box
  Size<float> size;
};

Placed place_candidate(LayoutTree& tree, const OutOfFlowCandidate& c, const ContainingBox& cb, LayoutOutput& out_fixed) {
  Style scratch;
  const Style& s = tree.style(c.node, scratch);
  Size<std::optional<float>> cb_size{cb.size.width, cb.size.height};
  AutoEdges m = resolve_margins(s, cb_size.width);
  std::optional<float> left = resolve(s.inset.left, cb_size.width), right = resolve(s.inset.right, cb_size.width);
  std::optional<float> top = resolve(s.inset.top, cb_size.height), bottom = resolve(s.inset.bottom, cb_size.height);
  Edges pb = padding_border(s, cb_size.width);
  StyleSizes sizes = resolve_style_sizes(s, cb_size);
  // Keyword widths fit into the space between the insets.
  float fill_w = cb.size.width - left.value_or(0.0f) - right.value_or(0.0f) - m.l() - m.r();
  resolve_intrinsic_widths(tree, c.node, s, sizes, cb_size, AvailableSpace::definite(fill_w));

  Size<std::optional<float>> size = sizes.size;
  if (!size.width && left && right) size.width = cb.size.width - *left - *right - m.l() - m.r();
  // A keyword height follows the content even between two insets.
  if (!size.height && top && bottom && !s.height.is_intrinsic())
    size.height = cb.size.height - *top - *bottom - m.t() - m.b();
  size = apply_aspect_ratio(size, s.aspect_ratio);
  size = clamp_size(size, sizes);
  if (size.width) size.width = std::max(*size.width, pb.horizontal());
  if (size.height) size.height = std::max(*size.height, pb.vertical());
  // A box with a ratio and a height of its own (style or insets) is at least as wide as its
  // content's min-content width, even where it sets its width (as browsers place such boxes,
  // unless their overflow is anything but visible); max-width still wins.
  bool height_given = resolve(s.height, cb_size.height) || (top && bottom);
  bool overflow_visible = s.overflow_x == Overflow::Visible && s.overflow_y == Overflow::Visible;
  if (s.aspect_ratio && *s.aspect_ratio > 0.0f && size.width && size.height && height_given && !(left && right) &&
      s.min_width.is_auto() && overflow_visible) {
    LayoutInput in = size_request({std::nullopt, size.height}, cb_size,
                                  {AvailableSpace::min_content(), AvailableSpace::definite(*size.height)},
                                  RequestedAxis::Horizontal, SizingMode::Content);
    float content = tree.compute_child_layout(c.node, in).size.width;
    size.width = std::max({*size.width, clamp_opt(content, std::nullopt, sizes.max.width), pb.horizontal()});
  }
  // A height the ratio gives is found below, where the content can floor it.
  if (s.aspect_ratio && *s.aspect_ratio > 0.0f && !resolve(s.height, cb_size.height) && !(top && bottom) &&
      ratio_content_floor(s, s.height, s.min_height))
    size.height.reset();

  // Shrink to fit the space between the given insets: the width first, then the height at
  // that width.
  float avail_w = cb.size.width - left.value_or(0.0f) - right.value_or(0.0f);
  float avail_h = cb.size.height - top.value_or(0.0f) - bottom.value_or(0.0f);
  Size<AvailableSpace> avail{AvailableSpace::definite(avail_w), AvailableSpace::definite(avail_h)};
  if (!size.width) {
    LayoutInput in = size_request(size, cb_size, avail, RequestedAxis::Horizontal);
    // The height's limits carry over to a shrink-to-fit width through the ratio.
    StyleSizes limits = with_transferred_width_limits(s, sizes, pb.vertical());
    size.width = std::max(clamp_opt(tree.compute_child_layout(c.node, in).size.width, limits.min.width, limits.max.width),
                          pb.horizontal());
  }
  if (!size.height) {
    float h;
    bool ratio = s.aspect_ratio && *s.aspect_ratio > 0.0f;
    if (ratio) h = ratio_height(*size.width, *s.aspect_ratio);
    if (!ratio || ratio_content_floor(s, s.height, s.min_height)) {
      // The content's height, which also floors a height the ratio gives.
      LayoutInput in = size_request(size, cb_size, avail, RequestedAxis::Vertical,
                                    ratio ? SizingMode::Content : SizingMode::Inherent);
      float content = tree.compute_child_layout(c.node, in).size.height;
      h = ratio ? std::max(h, content) : content;
    }
    resolve_intrinsic_heights(tree, c.node, s, sizes, cb_size, *size.width);
    size.height = std::max(clamp_opt(h, sizes.min.height, sizes.max.height), pb.vertical());
  } else if (has_intrinsic_height_limits(s)) {
    resolve_intrinsic_heights(tree, c.node, s, sizes, cb_size, *size.width);
    size.height = std::max(clamp_opt(*size.height, sizes.min.height, sizes.max.height), pb.vertical());
  }
  float w = *size.width, h = *size.height;

  // Auto margins share what the insets leave when both insets are given. Across the lines a
  // shortfall goes to the end margin, so the box keeps its start edge; down the page the two
  // margins split it, so the box stays centred.
  auto resolve_auto = [](std::optional<float> a, std::optional<float> b, std::optional<float> start_margin,
                         std::optional<float> end_margin, float space, float box, bool inline_axis, float& ms,
                         float& me) {
    ms = start_margin.value_or(0.0f);
    me = end_margin.value_or(0.0f);
    if (!a || !b) return;
    float free = space - *a - *b - box - ms - me;
    if (!start_margin && !end_margin) {
      if (free >= 0.0f || !inline_axis) ms = me = free / 2.0f;
      else me = free;
    } else if (!start_margin) {
      ms = free;
    } else if (!end_margin) {
      me = free;
    }
  };
  float ml, mr, mt, mb;
  resolve_auto(left, right, m.left, m.right, cb.size.width, w, true, ml, mr);
  resolve_auto(top, bottom, m.top, m.bottom, cb.size.height, h, false, mt, mb);

  auto axis_position = [](std::optional<float> start, std::optional<float> end, float origin, float space, float box,
                          float ms, float me, float static_origin, float static_area, float align) {
    if (start) return origin + *start + ms;
    if (end) return origin + space - *end - me - box;
    return static_origin + align * (static_area - (box + ms + me)) + ms;
  };
  Point pos;
  pos.x = axis_position(left, right, cb.offset.x, cb.size.width, w, ml, mr, c.parent_offset.x + c.static_position.x,
                        c.static_area.width, c.static_align.x);
  pos.y = axis_position(top, bottom, cb.offset.y, cb.size.height, h, mt, mb, c.parent_offset.y + c.static_position.y,
                        c.static_area.height, c.static_align.y);

  LayoutInput final_in = perform_request({w, h}, cb_size, {AvailableSpace::definite(w), AvailableSpace::definite(h)});
  // A height found from the content leaves the children's percentage heights unresolved; one
  // the ratio gives from the width stays their basis, however tall the content made the box.
  final_in.height_indefinite = !resolve(s.height, cb_size.height) && !(top && bottom);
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
      Placed p = place_candidate(tree, c, *output.containing_box, passed);
      grow_content(output, p.position, p.size);
    }
    pending = std::move(passed.candidates);
  }
  output.candidates = std::move(keep);
}

void place_out_of_flow_in(LayoutTree& tree, const OutOfFlowCandidate& candidate, const ContainingBox& box,
                          LayoutOutput& output) {
  LayoutOutput passed;
  Placed p = place_candidate(tree, candidate, box, passed);
  grow_content(output, p.position, p.size);
  for (const OutOfFlowCandidate& c : passed.candidates) output.candidates.push_back(c);
}

}  // namespace layout_engine
