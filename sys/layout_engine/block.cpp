// Block layout (CSS 2.1 §9.4.1, §10.3.3, §10.6.3) of in-flow children stacked one below the
// other, with vertical margins collapsing inside a block formatting context (§8.3.1).
//
// A block box that joins its parent's formatting context reports the margins that collapse
// through its top and bottom edges in its result; its parent folds them into its own margin
// bookkeeping. Boxes that start a new context (flow-root, scroll containers, flex and grid
// containers, the root) keep their children's margins inside.
#include <algorithm>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/compute.h"
#include "sys/layout_engine/grid_alignment.h"
#include "sys/layout_engine/intrinsic.h"

namespace layout_engine {

using namespace detail;

namespace {

// Adjoining margins: the largest positive one plus the most negative one.
struct MarginSet {
  double positive = 0.0;
  double negative = 0.0;  // zero or less

  static MarginSet of(double m) {
    MarginSet s;
    s.add(m);
    return s;
  }
  void add(double m) {
    if (m > 0.0) positive = std::max(positive, m);
    else negative = std::min(negative, m);
  }
  void add(const MarginSet& o) {
    positive = std::max(positive, o.positive);
    negative = std::min(negative, o.negative);
  }
  double value() const { return positive + negative; }
};

// Block boxes that are not scroll containers join the formatting context they sit in.
bool joins_context(const Style& s) { return s.display == Display::Block && !is_scroll_container(s); }

// A child's outer width contribution under a min- or max-content constraint.
double intrinsic_contribution(LayoutTree& tree, NodeId child, const Style& cs, AvailableSpace constraint,
                             Size<std::optional<double>> inner) {
  AutoEdges m = resolve_margins(cs, std::nullopt);
  Edges pb = padding_border(cs, std::nullopt);
  StyleSizes sizes = resolve_style_sizes(cs, {std::nullopt, inner.height});
  resolve_intrinsic_widths(tree, child, cs, sizes, {std::nullopt, inner.height}, constraint);
  double w;
  if (sizes.size.width) {
    w = *sizes.size.width;
    // A width the ratio gives from the height keeps to the content's min-content width. A
    // percentage width has no basis while the parent is sized by its content, so it behaves as
    // auto here and the ratio gives this width too.
    bool percent_width = cs.width.kind == DimKind::Percent;
    if (width_from_ratio(cs, sizes) || (percent_width && ratio_gives_width_from_height(cs, sizes))) {
      double h = *used_height(sizes, pb);
      w = ratio_width_with_floor(tree, child, cs, ratio_width(h, *cs.aspect_ratio), h, {std::nullopt, inner.height},
                                 AvailableSpace::max_content(), sizes.max.width, percent_width);
    }
  } else {
    LayoutInput in = size_request({std::nullopt, sizes.size.height}, {std::nullopt, inner.height},
                                  {constraint, AvailableSpace::max_content()}, RequestedAxis::Horizontal);
    in.in_block_context = joins_context(cs);
    w = tree.compute_child_layout(child, in).size.width;
  }
  StyleSizes limits = with_transferred_width_limits(cs, sizes, pb.vertical());
  w = std::max(clamp_opt(w, limits.min.width, limits.max.width), pb.horizontal());
  return w + m.l() + m.r();
}

// The shrink-to-fit width of the content box: between the widest min-content and max-content
// contributions of the in-flow children.
double shrink_to_fit_width(LayoutTree& tree, NodeId node, const Style& s, const LayoutInput& input, const Edges& pb,
                          std::optional<double> inner_height) {
  uint32_t n = tree.child_count(node);
  auto widest = [&](AvailableSpace constraint) {
    double best = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
      NodeId c = tree.child(node, i);
      Style cscratch;
      const Style& cs = tree.style(c, cscratch);
      if (cs.display == Display::None || is_out_of_flow(cs.position)) continue;
      best = std::max(best, intrinsic_contribution(tree, c, cs, constraint, {std::nullopt, inner_height}));
    }
    return best;
  };
  AvailableSpace aw = input.available.width;
  if (aw.kind == AvailableSpace::Kind::MinContent) return widest(AvailableSpace::min_content());
  double max_c = widest(AvailableSpace::max_content());
  if (!aw.is_definite()) return max_c;
  AutoEdges m = resolve_margins(s, input.parent.width);
  double avail = aw.value - m.l() - m.r() - pb.horizontal();
  if (avail >= max_c) return max_c;
  return std::max(widest(AvailableSpace::min_content()), avail);
}

}  // namespace

LayoutOutput compute_block_layout(LayoutTree& tree, NodeId node, const LayoutInput& request, bool inherits_context) {
  Style scratch;
  const Style& s = tree.style(node, scratch);
  LayoutInput input = resolve_own_intrinsic(tree, node, s, request);
  // A keyword minimum height over a maximum length is the automatic height itself, which the
  // maximum does not cut: the box lays out as auto, so its last margins collapse through its
  // bottom as ever.
  bool keyword_min_over_max = !request.known.height && input.known.height && s.height.is_auto() &&
                              s.min_height.is_intrinsic() && !s.max_height.is_intrinsic() && !s.aspect_ratio;
  if (keyword_min_over_max) {
    input.known.height = std::nullopt;
    input.height_indefinite = request.height_indefinite;
    input.height_before_keywords = request.height_before_keywords;
  }
  Edges pb = padding_border(s, input.parent.width);
  StyleSizes sizes;
  bool height_from_ratio = false;
  Size<std::optional<double>> known = own_known_size(s, input, pb, &sizes, &height_from_ratio);
  std::optional<double> ratio_height = ratio_height_as_minimum(known, sizes, height_from_ratio);
  uint32_t n = tree.child_count(node);

  if (!known.width) {
    // The children's percentage heights see the height only where it is definite for them.
    double content = shrink_to_fit_width(tree, node, s, input, pb, percent_basis(s, known, pb, input).height);
    double w = content + pb.horizontal();
    if (input.sizing == SizingMode::Inherent) {
      // A ratio carries the height's limits (and the padding and border) over to this width.
      StyleSizes limits = with_transferred_width_limits(s, sizes, pb.vertical());
      w = clamp_opt(w, limits.min.width, limits.max.width);
    }
    known.width = std::max(w, pb.horizontal());
  }

  // Measured for its content at a width, a box with a ratio still gives its children the height
  // the ratio gives as the basis of their percentages, though the content may exceed it (but
  // not where a column measures the content floor of that height, under a min-content height).
  if (input.sizing == SizingMode::Content && !ratio_height && !known.height && s.aspect_ratio &&
      *s.aspect_ratio > 0.0 && s.height.is_auto() && input.available.height.kind != AvailableSpace::Kind::MinContent)
    ratio_height = ratio_height_within_limits(s, *known.width, input, pb);
  double inner_w = *known.width - pb.horizontal();
  Size<std::optional<double>> inner = percent_basis(s, {known.width, ratio_height}, pb, input);
  inner.width = inner_w;  // block widths are always definite
  std::optional<double> inner_h = inner.height;
  bool perform = input.run_mode == RunMode::PerformLayout;
  if (!perform && input.axis == RequestedAxis::Horizontal) return LayoutOutput::from_size({*known.width, 0.0});

  // Margins of this box and of its children that collapse together (a box that does not join
  // its parent's context keeps its own margins out of it).
  bool joins = inherits_context && !is_scroll_container(s);
  AutoEdges own_margin = resolve_margins(s, input.parent.width);
  MarginSet top_set = joins ? MarginSet::of(own_margin.t()) : MarginSet{};
  bool at_top = joins && pb.top == 0.0;  // children's margins still adjoin this box's top margin
  MarginSet pending;                      // margins collapsed since the last box with height

  LayoutOutput out;
  double cursor = pb.top;
  for (uint32_t i = 0; i < n; ++i) {
    NodeId c = tree.child(node, i);
    Style cscratch;
    const Style& cs = tree.style(c, cscratch);
    if (cs.display == Display::None) {
      if (perform) {
        LayoutInput hidden;
        hidden.run_mode = RunMode::PerformHiddenLayout;
        tree.compute_child_layout(c, hidden);
      }
      continue;
    }
    if (is_out_of_flow(cs.position)) {
      if (perform) {
        OutOfFlowCandidate cand;
        cand.node = c;
        cand.position = cs.position;
        cand.static_position = {pb.left, at_top ? cursor : cursor + pending.value()};
        // Its own alignment places it across the content box's width (the container's
        // justify-items standing in for an auto one) and about the point it would sit at down
        // the page, where the container's align-items does not reach.
        cand.static_area = {inner_w, 0.0};
        cand.static_align = {grid::self_fraction(cs.justify_self.value_or(s.justify_items).keyword),
                             cs.align_self ? grid::self_fraction(cs.align_self->keyword) : 0.0};
        out.candidates.push_back(cand);
      }
      continue;
    }
    AutoEdges m = resolve_margins(cs, inner_w);
    Edges cpb = padding_border(cs, inner_w);
    StyleSizes csizes = with_transferred_width_limits(cs, resolve_style_sizes(cs, inner), cpb.vertical());
    resolve_intrinsic_widths(tree, c, cs, csizes, parent_for(cs, inner), AvailableSpace::definite(inner_w - m.l() - m.r()));
    double w = csizes.size.width ? *csizes.size.width : inner_w - m.l() - m.r();
    if (width_from_ratio(cs, csizes)) {
      double height = *used_height(csizes, cpb);
      w = ratio_width_with_floor(tree, c, cs, ratio_width(height, *cs.aspect_ratio), height, parent_for(cs, inner),
                                 AvailableSpace::definite(height), csizes.max.width);
    }
    w = std::max(clamp_opt(w, csizes.min.width, csizes.max.width), cpb.horizontal());
    // Auto horizontal margins centre a box narrower than the container.
    double ml = m.l();
    double free = inner_w - w - m.l() - m.r();
    if (!m.left && !m.right) ml = std::max(free, 0.0) / 2.0;
    else if (!m.left) ml = std::max(free, 0.0);

    bool child_joins = joins_context(cs);
    Size<std::optional<double>> child_known{w, std::nullopt};
    Size<AvailableSpace> avail{AvailableSpace::definite(inner_w),
                               inner_h ? AvailableSpace::definite(*inner_h) : input.available.height.minus(pb.vertical())};
    LayoutInput in = perform ? perform_request(child_known, parent_for(cs, inner), avail)
                             : size_request(child_known, parent_for(cs, inner), avail, RequestedAxis::Vertical);
    in.in_block_context = child_joins;
    LayoutOutput co = tree.compute_child_layout(c, in);
    double h = co.size.height;

    // The child's collapsible margins: reported by a block that joined this context, else its own.
    MarginSet child_top, child_bottom;
    bool through;
    if (child_joins && tree.child_count(c) > 0) {
      child_top = {co.top_margin_positive, co.top_margin_negative};
      child_bottom = {co.bottom_margin_positive, co.bottom_margin_negative};
      through = co.margins_collapse_through;  // the top set holds the children's margins
    } else {
      child_top = MarginSet::of(m.t());
      child_bottom = MarginSet::of(m.b());
      through = child_joins && h == 0.0 && csizes.min.height.value_or(0.0) <= 0.0;
      // Content overflowing a height set to zero still keeps the margins apart.
      if (through && (!cs.height.is_auto() || !cs.max_height.is_auto())) {
        LayoutInput content = size_request(child_known, parent_for(cs, inner), avail, RequestedAxis::Vertical);
        content.measures_content_height = 1;
        through = tree.compute_child_layout(c, content).size.height - cpb.vertical() <= 0.0;
      }
    }

    // A box its margins collapse through sits where its top border would sit if it had a
    // bottom border; it leaves the cursor where it was. Positions and the cursor saturate at
    // the longest length, as the browser's sums do: a margin after it counts from there.
    MarginSet before = pending;
    before.add(child_top);
    double y;
    if (through) {
      y = at_top ? cursor : saturate_length(cursor + before.value());
      pending = before;
      pending.add(child_bottom);
    } else {
      if (at_top) {
        top_set.add(before);
        at_top = false;
        y = cursor;
      } else {
        y = saturate_length(cursor + before.value());
      }
      cursor = saturate_length(y + h);
      pending = child_bottom;
    }

    if (perform) {
      Point location{pb.left + ml, y};
      Point rel = relative_offset(cs, inner);
      location.x += rel.x;
      location.y += rel.y;
      record(tree, c, cpb, location, {w, h});
      if (!out.first_baseline_y && co.first_baseline_y) out.first_baseline_y = location.y + *co.first_baseline_y;
      adopt_candidates(out, co, location);
      grow_content(out, location, {w, h});
    }
  }

  // The last margins collapse with this box's bottom margin when its height follows the
  // content; otherwise they stay inside. Where the ratio of a box in its parent's formatting
  // context gives its height (which its content only floors) they do neither: they count in no
  // floor and pass on to no parent, as browsers size such a box (a box that starts its own
  // context counts them, as ever, and so does one whose bottom padding or border holds them in).
  bool ratio_drops_last_margins = joins && height_from_ratio && pb.bottom == 0.0;
  bool bottom_adjoins = joins && pb.bottom == 0.0 && !known.height && !height_from_ratio;
  MarginSet bottom_set = joins ? MarginSet::of(own_margin.b()) : MarginSet{};
  double auto_height = saturate_length(bottom_adjoins || at_top || ratio_drops_last_margins
                                          ? cursor + pb.bottom
                                          : cursor + pending.value() + pb.bottom);
  double height = known.height && !input.measures_content_height ? *known.height : auto_height;
  if (!known.height && input.sizing == SizingMode::Inherent)
    height = clamp_opt(height, sizes.min.height, keyword_min_over_max ? std::nullopt : sizes.max.height);
  height = std::max(height, pb.vertical());

  if (at_top && pb.bottom == 0.0 && height == 0.0) {
    // Nothing separates the top margin from the bottom one: every margin collapses through.
    // The children's margins are reported with the top one, which places this box.
    top_set.add(pending);
    out.margins_collapse_through = true;
  } else if (at_top) {
    top_set.add(pending);
  } else if (bottom_adjoins && height == std::max(auto_height, pb.vertical())) {
    // A height that min or max sizes changed holds the last margins back (as browsers do); one
    // that negative margins would have made negative, floored at zero, does not.
    bottom_set.add(pending);
  }
  if (joins) {
    out.top_margin_positive = top_set.positive;
    out.top_margin_negative = top_set.negative;
    out.bottom_margin_positive = bottom_set.positive;
    out.bottom_margin_negative = bottom_set.negative;
  }

  out.size = {*known.width, height};
  out.content_x_end = std::max(out.content_x_end, out.size.width);
  out.content_y_end = std::max(out.content_y_end, out.size.height);
  if (perform) {
    Edges border = resolve_edges(s.border, input.parent.width);
    out.containing_box = ContainingBox{{border.left, border.top},
                                       {out.size.width - border.horizontal(), out.size.height - border.vertical()}};
  }
  return out;
}

}  // namespace layout_engine
