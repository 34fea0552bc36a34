// Flex layout (CSS Flexible Box Layout Level 1, section 9), for border-box sizing.
//
// Positions are worked out in logical coordinates: main and cross offsets measured from the
// main-start and cross-start border edges. Reverse directions and wrap-reverse flip them to
// physical coordinates only when items are placed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sys/layout_engine/child_styles.h"
#include "sys/layout_engine/common.h"
#include "sys/layout_engine/compute.h"
#include "sys/layout_engine/flex_alignment.h"
#include "sys/layout_engine/flex_container.h"
#include "sys/layout_engine/flex_cross.h"
#include "sys/layout_engine/flex_items.h"
#include "sys/layout_engine/flex_lengths.h"
#include "sys/layout_engine/flex_lines.h"
#include "sys/layout_engine/flex_placement.h"
#include "sys/layout_engine/flex_run_record.h"
#include "sys/layout_engine/intrinsic.h"
#include "sys/layout_engine/large_block.h"

namespace layout_engine {

using namespace detail;

namespace {

// The final layout's last steps, whether the items were flexed in this run or taken from a kept
// sizing run: lines and items placed (`free_cross`: the cross space the lines leave), hidden
// children laid out, out-of-flow children handed up with their static positions.
void place_all(const flex::Container& fc, std::vector<flex::Line>& lines, flex::Items& items, const std::vector<NodeId>& hidden,
               const std::vector<NodeId>& out_of_flow, float main_size, float free_cross, float gap_main, float gap_cross,
               const Edges& pb, Size<float> border_box, Size<float> size, LayoutOutput& out) {
  using namespace flex;
  LayoutTree& tree = fc.tree;
  const Style& cs = fc.style;
  const LayoutInput& input = fc.input;
  const Axes& ax = fc.ax;
  // Lines in the cross axis.
  place_lines(lines, cs.align_content, fc.single_line, free_cross, ax.cross_start(pb), gap_cross, ax.cross_reversed);

  // Each item aligned in its line along both axes, then its final layout.
  place_items(fc, lines, items, main_size, gap_main, pb, border_box, out);

  for (NodeId h : hidden) {
    LayoutInput in;
    in.run_mode = RunMode::PerformHiddenLayout;
    tree.compute_child_layout(h, in);
  }

  // Out-of-flow children wait for their containing block, placed as if each were the only item.
  Size<float> content_box{size.width - pb.horizontal(), size.height - pb.vertical()};
  for (NodeId c : out_of_flow) {
    Style scratch;
    const Style& s = tree.style(c, scratch);
    OutOfFlowCandidate cand;
    cand.node = c;
    cand.position = s.position;
    cand.static_position = {pb.left, pb.top};
    cand.static_area = content_box;
    float main_frac = 0.0f;
    switch (cs.justify_content.keyword) {
      case ContentKeyword::SpaceAround:
      case ContentKeyword::SpaceEvenly: main_frac = 0.5f; break;
      case ContentKeyword::SpaceBetween: main_frac = 0.0f; break;
      default: main_frac = content_fraction(cs.justify_content.keyword, ax.main_reversed);
    }
    if (ax.main_reversed) main_frac = 1.0f - main_frac;
    ItemAlign a = s.align_self.value_or(cs.align_items);
    float cross_frac = a.keyword == AlignKeyword::Baseline ? 0.0f : item_fraction(a.keyword, ax.cross_reversed);
    if (ax.cross_reversed) cross_frac = 1.0f - cross_frac;
    cand.static_align = ax.row ? Point{main_frac, cross_frac} : Point{cross_frac, main_frac};
    // Only the box's own cross alignment keeps to the start where it overflows (as browsers
    // place it).
    if (s.align_self && s.align_self->safety == Safety::Safe) cand.static_safe = ax.row ? 2 : 1;
    out.candidates.push_back(cand);
  }

  Edges border = resolve_edges(cs.border, input.parent.width);
  out.containing_box = ContainingBox{{border.left, border.top},
                                     {size.width - border.horizontal(), size.height - border.vertical()}};
}

}  // namespace

LayoutOutput compute_flexbox_layout(LayoutTree& tree, NodeId node, const LayoutInput& request) {
  using namespace flex;
  Style container_scratch;
  const Style& cs = tree.style(node, container_scratch);
  const LayoutInput input = resolve_own_intrinsic(tree, node, cs, request);
  Axes ax;
  ax.row = cs.flex_direction == FlexDirection::Row || cs.flex_direction == FlexDirection::RowReverse;
  ax.main_reversed = cs.flex_direction == FlexDirection::RowReverse || cs.flex_direction == FlexDirection::ColumnReverse;
  ax.cross_reversed = cs.flex_wrap == FlexWrap::WrapReverse;
  bool single_line = cs.flex_wrap == FlexWrap::NoWrap;
  bool perform = input.run_mode == RunMode::PerformLayout;

  Edges pb = padding_border(cs, input.parent.width);
  StyleSizes csizes;
  bool height_from_ratio = false;
  Size<std::optional<float>> known = own_known_size(cs, input, pb, &csizes, &height_from_ratio);
  // A ratio carries the height's limits (and the padding and border) over to a width found
  // from the content.
  if (input.sizing == SizingMode::Inherent && !known.width) csizes = with_transferred_width_limits(cs, csizes, pb.vertical());
  // Sized by its content, a column that wraps still breaks its lines at its own height or
  // maximum height, and its content height is its longest line (as browsers measure it). A
  // percentage maximum breaks no lines there: the content is one line, which that maximum
  // clamps only once the column's height is found from it.
  bool content_sized_column_wrap = input.sizing == SizingMode::Content && !ax.row && !single_line && !known.height;
  if (content_sized_column_wrap) {
    csizes.max.height = resolve(cs.max_height, std::nullopt);
    if (std::optional<float> h = resolve(cs.height, input.parent.height))
      csizes.max.height = clamp_opt(*h, resolve(cs.min_height, input.parent.height), csizes.max.height);
  }
  // A height the ratio gives stays definite for percentages, but acts as a minimum the content
  // may exceed.
  if (!perform && !height_from_ratio && known.width && known.height && !input.measures_content_height)
    return LayoutOutput::from_size({*known.width, *known.height});
  Size<std::optional<float>> ratio_known = known;
  // Measured for its content at a given width, a box with a ratio still takes the height the
  // ratio gives as definite for its items, though the content may exceed it.
  if (input.sizing == SizingMode::Content && cs.aspect_ratio && *cs.aspect_ratio > 0.0f && known.width &&
      !known.height && cs.height.is_auto()) {
    ratio_known.height = ratio_height_within_limits(cs, *known.width, input, pb);
  }
  // Under a min-content height (a column measuring its item's content floor) that height is no
  // stretch target: the items' own cross sizes size the line, and the content may come out
  // taller (as browsers measure such a box).
  bool cross_from_measured_ratio = ax.row && ratio_known.height && !known.height &&
                                   input.available.height.kind == AvailableSpace::Kind::MinContent;
  if (height_from_ratio) {
    csizes.min.height = std::max(csizes.min.height.value_or(0.0f), *known.height);
    known.height.reset();
  }
  AutoEdges cmargin = resolve_margins(cs, input.parent.width);

  float pb_main = ax.main(Size<float>{pb.horizontal(), pb.vertical()});
  float pb_cross = ax.cross(Size<float>{pb.horizontal(), pb.vertical()});
  std::optional<float> inner_main = opt_sub(ax.main(known), pb_main);
  std::optional<float> inner_cross = opt_sub(ax.cross(known), pb_cross);
  std::optional<float> min_main_c = opt_sub(ax.main(csizes.min), pb_main), max_main_c = opt_sub(ax.main(csizes.max), pb_main);
  std::optional<float> min_cross_c = opt_sub(ax.cross(csizes.min), pb_cross), max_cross_c = opt_sub(ax.cross(csizes.max), pb_cross);

  auto avail_for_items = [&](std::optional<float> inner, AvailableSpace a, float margins, float pad) {
    if (inner) return AvailableSpace::definite(*inner);
    return a.is_definite() ? AvailableSpace::definite(std::max(a.value - margins - pad, 0.0f)) : a;
  };
  Size<AvailableSpace> avail{
      avail_for_items(opt_sub(known.width, pb.horizontal()), input.available.width, cmargin.l() + cmargin.r(), pb.horizontal()),
      avail_for_items(opt_sub(known.height, pb.vertical()), input.available.height, cmargin.t() + cmargin.b(), pb.vertical())};
  AvailableSpace avail_main = ax.main(avail), avail_cross = ax.cross(avail);

  // Gaps resolve against the content box; an indefinite percentage basis gives zero.
  auto resolve_gap = [](const Dim& d, std::optional<float> basis) {
    if (d.kind == DimKind::Percent && !basis) return 0.0f;
    return std::max(resolve(d, basis).value_or(0.0f), 0.0f);
  };
  // What the items resolve percentages against.
  // (Not so for a column measuring this box's content floor under a min-content height: there
  // the items' percentages of the height stay unresolved, and the content may exceed the ratio;
  // the box's items lie in a row or a column alike.)
  bool ratio_floor_pass = input.sizing == SizingMode::Content &&
                          input.available.height.kind == AvailableSpace::Kind::MinContent;
  Size<std::optional<float>> inner_size = percent_basis(cs, ratio_floor_pass ? known : ratio_known, pb, input);
  float gap_main = resolve_gap(ax.row ? cs.column_gap : cs.row_gap, ax.main(inner_size));
  float gap_cross = resolve_gap(ax.row ? cs.row_gap : cs.column_gap, ax.cross(inner_size));

  // Gather the items; hidden children and out-of-flow children are set aside.
  // Tables of one entry per item, for wide containers blocks of many megabytes.
  Items items;
  std::vector<NodeId> hidden, out_of_flow;
  bool items_follow_width = false;  // an item's size or basis refers to the container's width
  uint32_t n = tree.child_count(node);
  items.reserve(n);
  // Reserved in full so that the items' pointers into it stay put.
  std::vector<Resolved, LargeBlockAllocator<Resolved>> resolved;
  resolved.reserve(n);
  // Items refer to their styles for the whole visit.
  ChildStyles styles(tree);
  for (uint32_t i = 0; i < n; ++i) {
    NodeId c = tree.child(node, i);
    const Style& s = styles.of(c);
    if (s.display == Display::None || is_out_of_flow(s.position)) {
      (s.display == Display::None ? hidden : out_of_flow).push_back(c);
      continue;
    }
    // Keyword sizes measure each item's own content, so such an item resolves on its own.
    bool new_run = resolved.empty() || resolved.back().style != &s || has_intrinsic_widths(s) || has_intrinsic_height_limits(s);
    if (new_run) resolved.emplace_back().style = &s;
    Item& it = items.emplace_back();
    it.node = c;
    it.resolved = &resolved.back();
    // Alike items follow the width alike.
    if (new_run)
      items_follow_width = items_follow_width || parent_for(s, {0.0f, {}}).width || has_intrinsic_widths(s) ||
                           s.flex_basis.kind == DimKind::Percent || s.flex_basis.is_intrinsic();
  }

  // A column whose width is still open finds it before laying its items out, as browsers do: it
  // is what their percentages resolve against.
  bool width_request = input.run_mode == RunMode::ComputeSize && input.axis == RequestedAxis::Horizontal;
  if (!ax.row && !inner_size.width && !width_request &&
      std::any_of(items.begin(), items.end(), [](const Item& it) { return parent_for(it.style(), {0.0f, {}}).width; })) {
    LayoutInput in = input;
    in.run_mode = RunMode::ComputeSize;
    in.axis = RequestedAxis::Horizontal;
    in.sizing = SizingMode::Inherent;  // the box's own width, its limits included
    inner_size.width = std::max(tree.compute_child_layout(node, in).size.width - pb.horizontal(), 0.0f);
  }

  const Container fc{tree, cs, input, ax, single_line, inner_size, inner_cross, avail_cross, cross_from_measured_ratio};
  // The cross size an item is measured at while its main size is still open.
  auto measuring_cross = [&](const Item& it) -> std::optional<float> {
    // Only a cross size the style sets; one the ratio gives from the main size is not known yet.
    if (auto c = fc.styled_cross(it))
      return std::max(clamp_opt(*c, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax));
    if (std::optional<float> c = fc.stretched_cross(it)) return c;
    return std::nullopt;
  };
  // A column item with a ratio whose height does not give its flex basis takes its width
  // first, fitting the space offered; a height it sets but its flex basis replaces is left out.
  auto width_first = [&](const Item& it) -> std::optional<float> {
    if (ax.row || !it.style().aspect_ratio || *it.style().aspect_ratio <= 0.0f) return std::nullopt;
    bool height_set = fc.styled_main(it).has_value();
    if (height_set && it.style().flex_basis.is_auto()) return std::nullopt;
    LayoutInput in = size_request({}, parent_for(it.style(), inner_size),
                                  {avail_cross, AvailableSpace::max_content()},
                                  RequestedAxis::Horizontal, height_set ? SizingMode::Content : SizingMode::Inherent);
    float w = tree.compute_child_layout(it.node, in).size.width;
    return height_set ? std::max(clamp_opt(w, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax)) : w;
  };
  // The item's content main size under a constraint (border box).
  auto measure_content_main = [&](const Item& it, AvailableSpace constraint) {
    std::optional<float> cross = measuring_cross(it);
    // A column item with a ratio takes its width first (fitting the space offered) and its
    // height follows from it.
    if (!cross) cross = width_first(it);
    // With a definite cross size, a ratio gives the content sizes in the main axis too, but an
    // automatic minimum keeps them at least the min-content size.
    std::optional<float> from_ratio;
    if (cross && it.style().aspect_ratio && *it.style().aspect_ratio > 0.0f) {
      float r = *it.style().aspect_ratio;
      from_ratio = std::max(ax.row ? ratio_width(*cross, r) : ratio_height(*cross, r), item_pb_main(it, ax));
      const Dim& min_dim = ax.row ? it.style().min_width : it.style().min_height;
      // No floor either where the height is a percentage that behaves as auto (a width that
      // does still takes the floor).
      bool percent_as_auto = !ax.row && it.style().height.kind == DimKind::Percent && !fc.styled_main(it);
      if (!min_dim.is_auto() || is_scroll_container(it.style()) || percent_as_auto) return *from_ratio;
      constraint = AvailableSpace::min_content();
    }
    AvailableSpace cross_avail = cross ? AvailableSpace::definite(*cross) : fc.open_cross(it);
    Size<std::optional<float>> k = ax.size<std::optional<float>>(std::nullopt, cross);
    // A column asks for the content floor of a height its item's ratio gives under a min-content
    // height: the content laid out with no height to fill.
    AvailableSpace main_avail = ax.row ? constraint : avail_main.minus(it.outer_main_margins());
    if (!ax.row && from_ratio) main_avail = AvailableSpace::min_content();
    Size<AvailableSpace> a = ax.size(main_avail, cross_avail);
    // The item's own main size and limits must not apply here. Only items that set them are
    // asked in content sizing: a request in another sizing mode replaces a node's cache, so
    // the common unsized item keeps one cache for every request.
    const Style& is = it.style();
    bool sized = ax.row ? !(is.width.is_auto() && is.min_width.is_auto() && is.max_width.is_auto())
                        : !(is.height.is_auto() && is.min_height.is_auto() && is.max_height.is_auto());
    LayoutInput in = size_request(k, parent_for(it.style(), inner_size), a, ax.row ? RequestedAxis::Horizontal : RequestedAxis::Vertical,
                                  sized || is.aspect_ratio ? SizingMode::Content : SizingMode::Inherent);
    float measured = ax.main(tree.compute_child_layout(it.node, in).size);
    if (from_ratio) measured = std::max(*from_ratio, measured);
    // With its width still open, a column item's content height is at least what its ratio
    // gives from its min-content width.
    if (!cross && !ax.row && is.aspect_ratio && *is.aspect_ratio > 0.0f)
      measured = std::max(measured, ratio_height(content_width(tree, it.node, AvailableSpace::min_content(), std::nullopt,
                                                               parent_for(is, inner_size)),
                                                 *is.aspect_ratio));
    // The ratio carries the cross-axis limits over to the content size (transferred minimum
    // and maximum); with a cross size known, browsers do so only for a content height.
    if (it.style().aspect_ratio && *it.style().aspect_ratio > 0.0f && (!from_ratio || !ax.row)) {
      float r = *it.style().aspect_ratio;
      auto transfer = [&](std::optional<float> c) -> std::optional<float> {
        if (!c) return std::nullopt;
        return ax.row ? ratio_width(*c, r) : ratio_height(*c, r);
      };
      // The cross-axis minimum is never below the padding and border.
      float min_cross = std::max(ax.cross(it.sizes().min).value_or(0.0f), item_pb_cross(it, ax));
      measured = clamp_opt(measured, transfer(min_cross), transfer(ax.cross(it.sizes().max)));
    }
    return measured;
  };
  // The same, kept per constraint keyword: the bases, the automatic minimums and the
  // container's content size all ask for them while the items stay resolved as they are.
  // A row's earlier runs of this layout found the content widths of the items whose widths they
  // alone decide (see flex_run_record.h).
  RunRecord* widths_record = ax.row ? tree.run_record(node, true) : nullptr;
  if (widths_record && widths_record->content.size() != items.size()) widths_record->content.assign(items.size(), {});
  auto content_main = [&](const Item& it, AvailableSpace constraint) {
    if (constraint.is_definite()) return measure_content_main(it, constraint);
    bool min = constraint.kind == AvailableSpace::Kind::MinContent;
    std::optional<float>& kept = min ? it.content_min : it.content_max;
    if (!kept) {
      kept = measure_content_main(it, constraint);
      if (it.widths_kept) {
        ContentWidths& w = widths_record->content[static_cast<size_t>(&it - items.data())];
        (min ? w.min : w.max) = kept;
      }
    }
    return *kept;
  };

  // Resolves the items against the container's content box.
  auto prepare_items = [&] {
    // Items sharing one record (a run of alike children) are resolved once, at the first of
    // the run.
    const Resolved* done = nullptr;
    // Judged once a run of alike items too: what it reads is the run's.
    const Resolved* judged = nullptr;
    bool widths_kept = false;
    for (Item& it : items) {
      it.content_min.reset();
      it.content_max.reset();
      Resolved& r = *it.resolved;
      if (&r != done) {
        done = &r;
        const Style& s = *r.style;
        r.margin = resolve_margins(s, inner_size.width);
        r.pb = padding_border(s, inner_size.width);
        r.sizes = resolve_style_sizes(s, inner_size);
        // Keyword widths fit into the container's content box, or follow its own constraint.
        AvailableSpace width_space = ax.row ? avail_main : avail_cross;
        float margins_x = r.margin.l() + r.margin.r();
        resolve_intrinsic_widths(tree, it.node, s, r.sizes, parent_for(s, inner_size),
                                 inner_size.width ? AvailableSpace::definite(*inner_size.width - margins_x)
                                                  : width_space.minus(margins_x));
        r.align = s.align_self.value_or(cs.align_items);
        r.baseline_aligned = ax.row && r.align.keyword == AlignKeyword::Baseline && ax.cross_start(r.margin) &&
                             ax.cross_end(r.margin);
      }
      it.margin_main_start = ax.main_start(r.margin).value_or(0.0f);
      it.margin_main_end = ax.main_end(r.margin).value_or(0.0f);
      it.margin_cross_start = ax.cross_start(r.margin).value_or(0.0f);
      it.margin_cross_end = ax.cross_end(r.margin).value_or(0.0f);
      if (&r != judged) {
        judged = &r;
        widths_kept = widths_record && content_widths_are_the_items_own(*r.style) && !measuring_cross(it);
      }
      it.widths_kept = widths_kept;
      if (widths_kept) {
        const ContentWidths& w = widths_record->content[static_cast<size_t>(&it - items.data())];
        it.content_min = w.min;
        it.content_max = w.max;
      }
    }
  };
  // Flex base sizes, hypothetical main sizes and automatic minimum sizes.
  auto find_bases = [&] {
    for (Item& it : items) {
      const Style& s = it.style();
      float pbm = item_pb_main(it, ax);
      std::optional<float> basis = resolve(s.flex_basis, ax.main(inner_size));
      // A keyword basis is the content's width, or in a column the content's height.
      if (s.flex_basis.is_intrinsic() && ax.row) {
        AvailableSpace fill = inner_main ? AvailableSpace::definite(*inner_main - it.outer_main_margins())
                                         : avail_main.minus(it.outer_main_margins());
        basis = keyword_width(s.flex_basis, [&] { return content_main(it, AvailableSpace::min_content()); },
                              [&] { return content_main(it, AvailableSpace::max_content()); }, fill);
      }
      // A main size the ratio gives from the cross size is a content size, found below.
      if (!basis && s.flex_basis.is_auto()) basis = fc.styled_main(it);
      std::optional<float> ratio = s.aspect_ratio && *s.aspect_ratio > 0.0f ? s.aspect_ratio : std::nullopt;
      if (!basis && ratio) {
        if (std::optional<float> c = measuring_cross(it); c && ax.cross(it.sizes().size))
          basis = ax.row ? ratio_width(*c, *ratio) : ratio_height(*c, *ratio);
      }
      if (!basis) {
        AvailableSpace constraint = avail_main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content()
                                                                                       : AvailableSpace::max_content();
        basis = content_main(it, constraint);
      }
      it.base = std::max(*basis, pbm);

      if (!ax.row && has_intrinsic_height_limits(s)) {
        std::optional<float> w = measuring_cross(it);
        if (!w) {
          LayoutInput in = size_request({}, parent_for(s, inner_size), {fc.open_cross(it), AvailableSpace::max_content()},
                                        RequestedAxis::Horizontal);
          w = tree.compute_child_layout(it.node, in).size.width;
        }
        resolve_intrinsic_heights(tree, it.node, s, it.sizes(), parent_for(s, inner_size), *w, std::nullopt,
                                  HeightBasis::Open);
      }
      it.max_main = ax.main(it.sizes().max);
      it.min_main = ax.main(it.sizes().min);
      const Dim& min_dim = ax.row ? s.min_width : s.min_height;
      if (min_dim.is_auto() && !is_scroll_container(s)) {
        float content = content_main(it, AvailableSpace::min_content());
        if (it.max_main) content = std::min(content, *it.max_main);
        if (auto specified = fc.styled_main(it)) content = std::min(content, *specified);
        it.min_main = content;
      }
      it.hypo_main = std::max(clamp_opt(it.base, it.min_main, it.max_main), pbm);
    }
  };
  prepare_items();
  // A row sized at a width keeps what it found; its final layout at that width and the height
  // found only places the items (see flex_run_record.h).
  const bool outcome_kept = keeps_sizing_outcome(fc);
  if (perform && outcome_kept && inner_main && inner_cross) {
    if (RunRecord* kept = tree.run_record(node, false); kept && take_sizing_outcome(*kept, input, known, *inner_cross, items)) {
      std::vector<Line> lines{kept->line};
      float main_size = *inner_main, cross_size = *inner_cross;
      Size<float> size{*known.width, *known.height};
      LayoutOutput out = LayoutOutput::from_size(size);
      place_all(fc, lines, items, hidden, out_of_flow, main_size, cross_size - (0.0f + lines.front().cross), gap_main,
                gap_cross, pb, ax.size(main_size + pb_main, cross_size + pb_cross), size, out);
      return out;
    }
  }
  // A single-line column asked only for its width takes it from its items' widths alone, so
  // their heights are never asked, unless an item's width may follow its height (a ratio, a
  // keyword width, a height it sets, keyword height limits).
  bool width_alone = !ax.row && single_line && width_request && !input.measures_content_height &&
                     std::none_of(items.begin(), items.end(), [](const Item& it) {
                       return it.style().aspect_ratio || has_intrinsic_widths(it.style()) || it.sizes().size.height ||
                              has_intrinsic_height_limits(it.style());
                     });
  if (!width_alone) find_bases();

  // The container's main size when nothing fixed it.
  float line_limit = std::numeric_limits<float>::infinity();  // where items wrap when that is not the main size
  bool main_from_content = !inner_main;
  bool wraps_at_ratio_height = false;
  // Under one content constraint, the main size the other would give: both come from the same
  // walk over the items (see the width request's answer below).
  std::optional<float> other_constraint_main;
  if (!inner_main) {
    float content;
    if (ax.row) {
      // An item contributes its preferred size, or else its content size; an item with a
      // definite flex basis is held to it where it cannot grow or shrink past it (for the
      // min-content size only in a single line: several lines take their widest item).
      auto contribution = [&](const Item& it, AvailableSpace constraint) {
        float w = fc.styled_main(it) ? *fc.styled_main(it) : content_main(it, constraint);
        // A fit-content width contributes the content's size under the constraint itself.
        if (it.style().width.kind == DimKind::FitContentAvailable) w = content_main(it, constraint);
        if ((single_line || constraint.kind == AvailableSpace::Kind::MaxContent) &&
            resolve(it.style().flex_basis, ax.main(inner_size))) {
          if (it.style().flex_grow == 0.0f) w = std::min(w, it.base);
          if (it.style().flex_shrink == 0.0f) w = std::max(w, it.base);
        }
        return std::max(clamp_opt(w, it.min_main, it.max_main), item_pb_main(it, ax)) + it.outer_main_margins();
      };
      float sum_max = 0.0f, sum_min = 0.0f, widest_min = 0.0f;
      for (const Item& it : items) {
        sum_max += contribution(it, AvailableSpace::max_content());
        float mc = contribution(it, AvailableSpace::min_content());
        sum_min += mc;
        widest_min = std::max(widest_min, mc);
      }
      float gaps = items.empty() ? 0.0f : gap_main * static_cast<float>(items.size() - 1);
      float max_c = sum_max + gaps;
      float min_c = single_line ? sum_min + gaps : widest_min;
      // The max-content size is never below the min-content size (an item held to a smaller
      // basis in a wrapping row still needs its own line).
      max_c = std::max(max_c, min_c);
      if (avail_main.kind == AvailableSpace::Kind::MinContent) {
        content = min_c;
        other_constraint_main = max_c;
      } else if (avail_main.kind == AvailableSpace::Kind::MaxContent) {
        content = max_c;
        other_constraint_main = min_c;
      } else {
        content = std::min(max_c, std::max(min_c, avail_main.value));
      }
    } else {
      // A column container is as tall as its longest column; items wrap into columns at its
      // maximum height, if it has one.
      if (!single_line && max_main_c) line_limit = *max_main_c;
      // A height the ratio gives is where the items wrap, though a taller item still stretches it.
      if (!single_line && ratio_known.height) {
        line_limit = *ratio_known.height - pb_main;
        wraps_at_ratio_height = true;
      }
      float longest = 0.0f, column = 0.0f;
      bool column_empty = true;
      for (const Item& it : items) {
        float outer = it.hypo_main + it.outer_main_margins();
        if (!column_empty && column + gap_main + outer > line_limit + 1e-4f) {
          longest = std::max(longest, column);
          column = 0.0f;
          column_empty = true;
        }
        column += (column_empty ? 0.0f : gap_main) + outer;
        column_empty = false;
      }
      content = std::max(longest, column);
    }
    if (input.sizing == SizingMode::Inherent) {
      content = clamp_opt(content, min_main_c, max_main_c);
      if (other_constraint_main) other_constraint_main = clamp_opt(*other_constraint_main, min_main_c, max_main_c);
    }
    inner_main = std::max(content, 0.0f);
    if (ax.row) {
      // A width found from the content is definite from here on: percentages of the items
      // resolve against it. Items are prepared again only where that changes them: where their
      // sizes refer to the width, or their bases were found under a min-content constraint.
      bool bases_at_min_content = avail_main.kind == AvailableSpace::Kind::MinContent;
      inner_size.width = inner_main;
      avail_main = AvailableSpace::definite(*inner_main);
      gap_main = resolve_gap(cs.column_gap, inner_main);
      if (items_follow_width) prepare_items();
      if (items_follow_width || bases_at_min_content) find_bases();
    }
  }
  float main_size = *inner_main;
  // A row's width is settled here: asked for nothing else, it answers without its lines and
  // cross sizes, so its items' heights are not asked at a width only its parent's sizing saw.
  if (ax.row && width_request && !input.measures_content_height) {
    auto border_width = [&](float inner) {
      float border_main = inner + pb_main;
      if (input.sizing == SizingMode::Inherent && !known.width) border_main = std::max(border_main, pb_main);
      return known.width.value_or(border_main);
    };
    // Its width under the other content constraint came from the same items' contributions:
    // kept for the request that asks it (a parent asks both), where nothing else follows the
    // constraint (keyword sizes, which fit into the space offered; sizes and bases that refer to
    // the width; a box whose keyword sizes changed the request).
    if (other_constraint_main && !items_follow_width && !has_intrinsic_widths(cs) && !has_intrinsic_height_limits(cs)) {
      LayoutInput other = request;
      other.available.width = input.available.width.kind == AvailableSpace::Kind::MinContent
                                  ? AvailableSpace::max_content()
                                  : AvailableSpace::min_content();
      tree.cache_store(node, other, LayoutOutput::from_size({border_width(std::max(*other_constraint_main, 0.0f)), 0.0f}));
    }
    return LayoutOutput::from_size({border_width(main_size), 0.0f});
  }
  // A column breaks at a height it is given only where that height is definite: one its parent
  // found from its content (a column item in an auto-height column) leaves it a single line.
  // (A height its ratio gives stays definite.)
  bool ratio_height_given = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
  if (ax.row || (!main_from_content && (!input.height_indefinite || ratio_height_given))) line_limit = main_size;
  else if (!main_from_content && max_main_c) line_limit = std::min(main_size, *max_main_c);
  // Given a height that is not definite (the content floor of its ratio, say), a column of
  // automatic height still breaks where its ratio's height is, as browsers wrap it.
  if (!ax.row && !single_line && !main_from_content && input.height_indefinite && ratio_height_given &&
      cs.height.is_auto() && known.width)
    line_limit = std::min(line_limit, ratio_height_within_limits(cs, *known.width, input, pb) - pb_main);

  // Break into lines, a column at its height before keyword limits changed it.
  if (!ax.row && input.height_before_keywords) line_limit = *input.height_before_keywords - pb_main;
  std::vector<Line> lines = break_lines(items, gap_main, line_limit, single_line);
  // Resolves flexible lengths, line by line, in a main size.
  auto resolve_flexible = [&](float main_size) { resolve_flexible_lengths(lines, items, ax, gap_main, main_size); };

  // A column whose height follows its content wraps where its height is capped: a column too
  // long for that height shrinks into it first, and the longest column is the height. (A
  // height its own ratio gives only sets where items wrap; its columns keep their sizes.)
  if (!ax.row && main_from_content && !single_line && std::isfinite(line_limit) && !height_from_ratio &&
      !wraps_at_ratio_height) {
    resolve_flexible(line_limit);
    float longest = 0.0f;
    for (const Line& line : lines) {
      if (line.begin == line.end) continue;
      float gaps = gap_main * static_cast<float>(line.end - line.begin - 1);
      float hypo = gaps, flexed = gaps;
      for (size_t i = line.begin; i < line.end; ++i) {
        hypo += items[i].hypo_main + items[i].outer_main_margins();
        flexed += items[i].target_main + items[i].outer_main_margins();
      }
      longest = std::max(longest, hypo > line_limit ? flexed : hypo);
    }
    if (input.sizing == SizingMode::Inherent) longest = clamp_opt(longest, min_main_c, max_main_c);
    main_size = std::max(longest, 0.0f);
    inner_main = main_size;
  }
  resolve_flexible(main_size);

  find_cross_sizes(fc, lines, items, min_cross_c, max_cross_c);

  // The container's cross size.
  float line_gaps = lines.empty() ? 0.0f : gap_cross * static_cast<float>(lines.size() - 1);
  float lines_total = line_gaps;
  for (const Line& line : lines) lines_total += line.cross;
  float lines_cross = lines_total;  // the content's cross extent, before lines stretch
  float cross_size;
  if (inner_cross) {
    cross_size = *inner_cross;
  } else {
    cross_size = lines_total;
    if (!single_line && !ax.row && avail_cross.kind == AvailableSpace::Kind::MinContent) {
      // The min-content size of a multi-line container is that of its largest item.
      cross_size = 0.0f;
      for (const Item& it : items) cross_size = std::max(cross_size, it.hypo_cross + it.outer_cross_margins());
    } else if (!single_line && !ax.row && avail_cross.is_definite()) {
      // A multi-line column container's width fits its columns into the space offered
      // (min(max-content, max(min-content, available))): its min-content width is its widest
      // item's, and the items were already sized to fit that space.
      float widest = avail_cross.value;
      for (const Item& it : items) widest = std::max(widest, it.hypo_cross + it.outer_cross_margins());
      cross_size = std::min(cross_size, widest);
    }
    if (input.sizing == SizingMode::Inherent) cross_size = clamp_opt(cross_size, min_cross_c, max_cross_c);
    cross_size = std::max(cross_size, 0.0f);
  }

  // align-content: stretch lines into the spare cross space of a multi-line container.
  ContentAlign align_content = cs.align_content;
  lines_total = stretch_lines(lines, align_content, single_line, cross_size, gap_cross);

  // Used cross sizes, and what each line's items take of its main size.
  float tallest_used = use_cross_sizes(fc, lines, items, gap_main);
  // A single line's content is as tall as its tallest used item (as browsers measure it for
  // keyword height limits), however tall the line.
  if (single_line && !lines.empty()) lines_cross = tallest_used;

  float border_main = main_size + pb_main;
  float border_cross = cross_size + pb_cross;
  if (input.sizing == SizingMode::Inherent && !ax.main(known)) border_main = std::max(border_main, pb_main);
  Size<float> size = ax.size(border_main, border_cross);
  if (known.width) size.width = *known.width;
  if (known.height) size.height = *known.height;
  if (input.measures_content_height) size.height = ax.row ? lines_cross + pb_cross : longest_line(lines, items, gap_main) + pb_main;

  LayoutOutput out = LayoutOutput::from_size(size);
  if (!perform && outcome_kept && input.run_mode == RunMode::ComputeSize && known.width && !known.height &&
      !input.measures_content_height && !input.height_before_keywords && items_keep_sizing_outcome(fc, items)) {
    if (RunRecord* kept = tree.run_record(node, true)) keep_sizing_outcome(*kept, input, *known.width, size.height, lines.front(), items);
  }
  if (!perform) return out;

  place_all(fc, lines, items, hidden, out_of_flow, main_size, cross_size - lines_total, gap_main, gap_cross, pb,
            ax.size(border_main, border_cross), size, out);
  return out;
}

}  // namespace layout_engine
