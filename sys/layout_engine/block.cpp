// Block layout of simple stacks: in-flow children one below the other, each as wide as the
// container's content box unless it sets its own width. Margins do not collapse yet.
#include <algorithm>
#include <vector>

#include "sys/layout_engine/common.h"
#include "sys/layout_engine/compute.h"

namespace layout_engine {

using namespace detail;

namespace {

// A child's outer width contribution under a min- or max-content constraint.
float intrinsic_contribution(LayoutTree& tree, NodeId child, const Style& cs, AvailableSpace constraint,
                             Size<std::optional<float>> inner) {
  AutoEdges m = resolve_margins(cs, std::nullopt);
  Edges pb = padding_border(cs, std::nullopt);
  StyleSizes sizes = resolve_style_sizes(cs, {std::nullopt, inner.height});
  float w;
  if (sizes.size.width) {
    w = *sizes.size.width;
  } else {
    LayoutInput in = size_request({std::nullopt, sizes.size.height}, {std::nullopt, inner.height},
                                  {constraint, AvailableSpace::max_content()}, RequestedAxis::Horizontal);
    w = tree.compute_child_layout(child, in).size.width;
  }
  w = std::max(clamp_opt(w, sizes.min.width, sizes.max.width), pb.horizontal());
  return w + m.l() + m.r();
}

}  // namespace

LayoutOutput compute_block_layout(LayoutTree& tree, NodeId node, const LayoutInput& input, bool /*inherits_context*/) {
  Style scratch;
  const Style& s = tree.style(node, scratch);
  Edges pb = padding_border(s, input.parent.width);
  StyleSizes sizes;
  Size<std::optional<float>> known = own_known_size(s, input, pb, &sizes);
  uint32_t n = tree.child_count(node);

  if (!known.width) {
    // Shrink to fit: between the widest min-content and max-content contributions.
    Size<std::optional<float>> inner{std::nullopt, opt_sub(known.height, pb.vertical())};
    auto widest = [&](AvailableSpace constraint) {
      float best = 0.0f;
      for (uint32_t i = 0; i < n; ++i) {
        NodeId c = tree.child(node, i);
        Style cscratch;
        const Style& cs = tree.style(c, cscratch);
        if (cs.display == Display::None || is_out_of_flow(cs.position)) continue;
        best = std::max(best, intrinsic_contribution(tree, c, cs, constraint, inner));
      }
      return best;
    };
    float content;
    AvailableSpace aw = input.available.width;
    if (aw.kind == AvailableSpace::Kind::MinContent) {
      content = widest(AvailableSpace::min_content());
    } else {
      float max_c = widest(AvailableSpace::max_content());
      content = max_c;
      if (aw.is_definite()) {
        AutoEdges m = resolve_margins(s, input.parent.width);
        float avail = aw.value - m.l() - m.r() - pb.horizontal();
        if (avail < max_c) content = std::max(widest(AvailableSpace::min_content()), avail);
      }
    }
    float w = content + pb.horizontal();
    if (input.sizing == SizingMode::Inherent) w = clamp_opt(w, sizes.min.width, sizes.max.width);
    known.width = std::max(w, pb.horizontal());
  }

  float inner_w = *known.width - pb.horizontal();
  Size<std::optional<float>> inner = percent_basis(known, pb, input);
  inner.width = inner_w;  // block widths are always definite
  std::optional<float> inner_h = inner.height;
  bool perform = input.run_mode == RunMode::PerformLayout;
  if (!perform && input.axis == RequestedAxis::Horizontal) return LayoutOutput::from_size({*known.width, 0.0f});

  LayoutOutput out;
  float cursor = pb.top;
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
        cand.static_position = {pb.left, cursor};
        out.candidates.push_back(cand);
      }
      continue;
    }
    AutoEdges m = resolve_margins(cs, inner_w);
    Edges cpb = padding_border(cs, inner_w);
    StyleSizes csizes = resolve_style_sizes(cs, inner);
    float w = csizes.size.width ? *csizes.size.width : inner_w - m.l() - m.r();
    w = std::max(clamp_opt(w, csizes.min.width, csizes.max.width), cpb.horizontal());
    // Auto horizontal margins centre a box narrower than the container.
    float ml = m.l();
    float free = inner_w - w - m.l() - m.r();
    if (!m.left && !m.right) ml = std::max(free, 0.0f) / 2.0f;
    else if (!m.left) ml = std::max(free, 0.0f);

    Size<std::optional<float>> child_known{w, std::nullopt};
    Size<AvailableSpace> avail{AvailableSpace::definite(inner_w),
                               inner_h ? AvailableSpace::definite(*inner_h) : input.available.height.minus(pb.vertical())};
    LayoutOutput co;
    if (perform) {
      co = tree.compute_child_layout(c, perform_request(child_known, parent_for(cs, inner), avail));
    } else {
      co = tree.compute_child_layout(c, size_request(child_known, parent_for(cs, inner), avail, RequestedAxis::Vertical));
    }
    float h = co.size.height;
    Point location{pb.left + ml, cursor + m.t()};
    if (perform) {
      Point rel = relative_offset(cs, inner);
      location.x += rel.x;
      location.y += rel.y;
      record(tree, c, cpb, location, {w, h});
      if (!out.first_baseline_y && co.first_baseline_y) out.first_baseline_y = location.y + *co.first_baseline_y;
      adopt_candidates(out, co, location);
      grow_content(out, location, {w, h});
    }
    cursor += m.t() + h + m.b();
  }

  float height = known.height ? *known.height : cursor + pb.bottom;
  if (!known.height && input.sizing == SizingMode::Inherent)
    height = clamp_opt(height, sizes.min.height, sizes.max.height);
  height = std::max(height, pb.vertical());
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
