// Flex layout (CSS Flexible Box Layout Level 1, section 9), for border-box sizing.
//
// `compute_flexbox_layout` runs the steps of `kSteps` below over one `Visit`, the record of
// what the container's visit has found so far. The steps follow the algorithm's numbering
// (given beside each); once a step answers the request the steps after it do not run
// (visit_steps.h).
//
// Positions are worked out in logical coordinates: main and cross offsets measured from the
// main-start and cross-start border edges. Reverse directions and wrap-reverse flip them to
// physical coordinates only when items are placed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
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
#include "sys/layout_engine/visit_steps.h"
#include "sys/layout_engine/large_block.h"

namespace layout_engine {

using namespace detail;

namespace {

// The final layout's last steps, whether the items were flexed in this run or taken from a kept
// sizing run: lines and items placed (`free_cross`: the cross space the lines leave), hidden
// children laid out, out-of-flow children handed up with their static positions.
void place_all(const flex::Container& fc, std::vector<flex::Line>& lines, flex::Items& items, const std::vector<NodeId>& hidden,
               const std::vector<NodeId>& out_of_flow, double main_size, double free_cross, double gap_main, double gap_cross,
               const Edges& pb, Size<double> border_box, Size<double> size, LayoutOutput& out) {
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
  Size<double> content_box{size.width - pb.horizontal(), size.height - pb.vertical()};
  for (NodeId c : out_of_flow) {
    Style scratch;
    const Style& s = tree.style(c, scratch);
    OutOfFlowCandidate cand;
    cand.node = c;
    cand.position = s.position;
    cand.static_position = {pb.left, pb.top};
    cand.static_area = content_box;
    double main_frac = 0.0;
    switch (cs.justify_content.keyword) {
      case ContentKeyword::SpaceAround:
      case ContentKeyword::SpaceEvenly: main_frac = 0.5; break;
      case ContentKeyword::SpaceBetween: main_frac = 0.0; break;
      default: main_frac = content_fraction(cs.justify_content.keyword, ax.main_reversed);
    }
    if (ax.main_reversed) main_frac = 1.0 - main_frac;
    ItemAlign a = s.align_self.value_or(cs.align_items);
    double cross_frac = a.keyword == AlignKeyword::Baseline ? 0.0 : item_fraction(a.keyword, ax.cross_reversed);
    if (ax.cross_reversed) cross_frac = 1.0 - cross_frac;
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


// Gaps resolve against the content box; an indefinite percentage basis gives zero.
double resolve_gap(const Dim& d, std::optional<double> basis) {
  if (d.kind == DimKind::Percent && !basis) return 0.0;
  return std::max(resolve(d, basis).value_or(0.0), 0.0);
}

// The space offered to the items along one axis: the content box where it is known, else what
// the request offers less the container's margins and padding.
AvailableSpace available_for_items(std::optional<double> inner, AvailableSpace a, double margins, double pad) {
  if (inner) return AvailableSpace::definite(*inner);
  return a.is_definite() ? AvailableSpace::definite(std::max(a.value - margins - pad, 0.0)) : a;
}

// One visit of a flex container: its request and style, and what the steps have found so far,
// in the order they find it.
struct Visit : VisitAnswer {
  Visit(LayoutTree& t, NodeId n, const LayoutInput& r)
      : tree(t), node(n), request(r), cs(t.style(n, container_scratch)), input(resolve_own_intrinsic(t, n, cs, r)),
        styles(t) {
    ax.row = cs.flex_direction == FlexDirection::Row || cs.flex_direction == FlexDirection::RowReverse;
    ax.main_reversed = cs.flex_direction == FlexDirection::RowReverse || cs.flex_direction == FlexDirection::ColumnReverse;
    ax.cross_reversed = cs.flex_wrap == FlexWrap::WrapReverse;
    single_line = cs.flex_wrap == FlexWrap::NoWrap;
    perform = input.run_mode == RunMode::PerformLayout;
    width_request = input.run_mode == RunMode::ComputeSize && input.axis == RequestedAxis::Horizontal;
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  LayoutTree& tree;
  const NodeId node;
  const LayoutInput& request;
  Style container_scratch;
  const Style& cs;
  // The request with the container's own keyword sizes resolved.
  const LayoutInput input;
  flex::Axes ax;
  bool single_line = true;
  bool perform = false;
  bool width_request = false;  // asked for its width alone
  // Laid out again as its first layout in the run was, for the final layout's sake (see
  // `replay_first_layout`): it keeps nothing for later runs and answers no size early.
  bool replay = false;
  std::optional<flex::FirstLayout> first_layout;

  // The container's own sizes (`resolve_own_size`).
  Edges pb;
  StyleSizes csizes;
  bool height_from_ratio = false;
  Size<std::optional<double>> known;
  // The sizes with a height a ratio gives where the content is measured at a given width.
  Size<std::optional<double>> ratio_known;
  bool cross_from_measured_ratio = false;

  // The space the items are laid out in (`find_available_space`).
  double pb_main = 0.0, pb_cross = 0.0;
  std::optional<double> inner_main, inner_cross;
  std::optional<double> min_main_c, max_main_c, min_cross_c, max_cross_c;
  AvailableSpace avail_main, avail_cross;
  Size<std::optional<double>> inner_size;  // what the items resolve percentages against
  double gap_main = 0.0, gap_cross = 0.0;

  // The items (`gather_items`); hidden children and out-of-flow children set aside. Tables of
  // one entry per item, for wide containers blocks of many megabytes.
  flex::Items items;
  std::vector<NodeId> hidden, out_of_flow;
  bool items_follow_width = false;  // an item's size or basis refers to the container's width
  // Reserved in full so that the items' pointers into it stay put.
  std::vector<flex::Resolved, LargeBlockAllocator<flex::Resolved>> resolved;
  // Items refer to their styles for the whole visit.
  ChildStyles styles;

  // What the steps after the items are resolved read of the container (`resolve_items`).
  std::optional<flex::Container> fc;
  flex::RunRecord* widths_record = nullptr;  // a row's kept content widths of its items
  bool minimums_pending = false;             // some item's automatic minimum is not asked yet
  bool outcome_kept = false;                 // a row that keeps its sizing outcome

  // The main size (`find_container_main_size`).
  double line_limit = std::numeric_limits<double>::infinity();  // where items wrap when that is not the main size
  bool main_from_content = false;
  bool wraps_at_ratio_height = false;
  // Under one content constraint, the main size the other would give: both come from the same
  // walk over the items (see `answer_width_request`).
  std::optional<double> other_constraint_main;
  double main_size = 0.0;

  std::vector<flex::Line> lines;
  // The cross axis: the lines' cross sizes with their gaps, the content's cross extent before
  // the lines stretch, the container's inner cross size.
  double lines_total = 0.0, lines_cross = 0.0, cross_size = 0.0;
  double border_main = 0.0, border_cross = 0.0;
  Size<double> size;

  // The cross size an item is measured at while its main size is still open.
  std::optional<double> measuring_cross(const flex::Item& it) const {
    // Only a cross size the style sets; one the ratio gives from the main size is not known yet.
    if (auto c = fc->styled_cross(it))
      return std::max(clamp_opt(*c, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax));
    if (std::optional<double> c = fc->stretched_cross(it)) return c;
    return std::nullopt;
  }

  // A column item with a ratio whose height does not give its flex basis takes its width
  // first, fitting the space offered; a height it sets but its flex basis replaces is left out.
  std::optional<double> width_first(const flex::Item& it) const {
    if (ax.row || !it.style().aspect_ratio || *it.style().aspect_ratio <= 0.0) return std::nullopt;
    bool height_set = fc->styled_main(it).has_value();
    if (height_set && it.style().flex_basis.is_auto()) return std::nullopt;
    LayoutInput in = size_request({}, parent_for(it.style(), inner_size),
                                  {avail_cross, AvailableSpace::max_content()},
                                  RequestedAxis::Horizontal, height_set ? SizingMode::Content : SizingMode::Inherent);
    double w = tree.compute_child_layout(it.node, in).size.width;
    return height_set ? std::max(clamp_opt(w, ax.cross(it.sizes().min), ax.cross(it.sizes().max)), item_pb_cross(it, ax)) : w;
  }

  // A column item of open width measured for its height in content sizing, which leaves its
  // own sizes out, still keeps to its width limits: it is measured at the width they give it
  // in the space offered. (A ratio item takes its width first instead.)
  std::optional<double> limited_open_width(const flex::Item& it) const {
    const Style& s = it.style();
    bool content_sized = !(s.height.is_auto() && s.min_height.is_auto() && s.max_height.is_auto());
    if (ax.row || s.aspect_ratio || !content_sized || !(it.sizes().min.width || it.sizes().max.width)) return std::nullopt;
    LayoutInput in = size_request({}, parent_for(s, inner_size), {fc->open_cross(it), AvailableSpace::max_content()},
                                  RequestedAxis::Horizontal);
    return tree.compute_child_layout(it.node, in).size.width;
  }

  // The item's content main size under a constraint (border box).
  double measure_content_main(const flex::Item& it, AvailableSpace constraint) const {
    std::optional<double> cross = measuring_cross(it);
    // A column item with a ratio takes its width first (fitting the space offered) and its
    // height follows from it; one without keeps to its width limits.
    if (!cross && !ax.row) {
      cross = width_first(it);
      if (!cross) cross = limited_open_width(it);
    }
    // With a definite cross size, a ratio gives the content sizes in the main axis too, but an
    // automatic minimum keeps them at least the min-content size.
    std::optional<double> from_ratio;
    if (cross && it.style().aspect_ratio && *it.style().aspect_ratio > 0.0) {
      double r = *it.style().aspect_ratio;
      from_ratio = std::max(ax.row ? ratio_width(*cross, r) : ratio_height(*cross, r), item_pb_main(it, ax));
      const Dim& min_dim = ax.row ? it.style().min_width : it.style().min_height;
      // No floor either where the height is a percentage that behaves as auto (a width that
      // does still takes the floor).
      bool percent_as_auto = !ax.row && it.style().height.kind == DimKind::Percent && !fc->styled_main(it);
      if (!min_dim.is_auto() || is_scroll_container(it.style()) || percent_as_auto) return *from_ratio;
      constraint = AvailableSpace::min_content();
    }
    AvailableSpace cross_avail = cross ? AvailableSpace::definite(*cross) : fc->open_cross(it);
    Size<std::optional<double>> k = ax.size<std::optional<double>>(std::nullopt, cross);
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
    double measured = ax.main(tree.compute_child_layout(it.node, in).size);
    if (from_ratio) measured = std::max(*from_ratio, measured);
    // With its width still open, a column item's content height is at least what its ratio
    // gives from its min-content width.
    if (!cross && !ax.row && is.aspect_ratio && *is.aspect_ratio > 0.0)
      measured = std::max(measured, ratio_height(content_width(tree, it.node, AvailableSpace::min_content(), std::nullopt,
                                                               parent_for(is, inner_size)),
                                                 *is.aspect_ratio));
    // The ratio carries the cross-axis limits over to the content size (transferred minimum
    // and maximum); with a cross size known, browsers do so only for a content height.
    if (it.style().aspect_ratio && *it.style().aspect_ratio > 0.0 && (!from_ratio || !ax.row)) {
      double r = *it.style().aspect_ratio;
      auto transfer = [&](std::optional<double> c) -> std::optional<double> {
        if (!c) return std::nullopt;
        return ax.row ? ratio_width(*c, r) : ratio_height(*c, r);
      };
      // The cross-axis minimum is never below the padding and border.
      double min_cross = std::max(ax.cross(it.sizes().min).value_or(0.0), item_pb_cross(it, ax));
      measured = clamp_opt(measured, transfer(min_cross), transfer(ax.cross(it.sizes().max)));
    }
    return measured;
  }

  // The same, kept per constraint keyword: the bases, the automatic minimums and the
  // container's content size all ask for them while the items stay resolved as they are.
  // A row's earlier runs of this layout found the content widths of the items whose widths they
  // alone decide (see flex_run_record.h).
  double content_main(const flex::Item& it, AvailableSpace constraint) {
    if (constraint.is_definite()) return measure_content_main(it, constraint);
    bool min = constraint.kind == AvailableSpace::Kind::MinContent;
    std::optional<double>& kept = min ? it.content_min : it.content_max;
    if (!kept) {
      kept = measure_content_main(it, constraint);
      if (it.widths_kept) {
        flex::ContentWidths& w = widths_record->content[static_cast<size_t>(&it - items.data())];
        (min ? w.min : w.max) = kept;
      }
    }
    return *kept;
  }

  // Resolves the items against the container's content box.
  void prepare_items() {
    // Items sharing one record (a run of alike children) are resolved once, at the first of
    // the run.
    const flex::Resolved* done = nullptr;
    // Judged once a run of alike items too: what it reads is the run's.
    const flex::Resolved* judged = nullptr;
    bool widths_kept = false;
    for (flex::Item& it : items) {
      it.content_min.reset();
      it.content_max.reset();
      flex::Resolved& r = *it.resolved;
      if (&r != done) {
        done = &r;
        const Style& s = *r.style;
        r.margin = resolve_margins(s, inner_size.width);
        r.pb = padding_border(s, inner_size.width);
        r.sizes = resolve_style_sizes(s, inner_size);
        // Keyword widths fit into the container's content box, or follow its own constraint;
        // but a row of automatic width fits the fit-content minimum width of an item that
        // cannot grow, and whose basis is no content keyword, into no space at all: to its
        // min-content width, as browsers do.
        AvailableSpace width_space = ax.row ? avail_main : avail_cross;
        double margins_x = r.margin.l() + r.margin.r();
        AvailableSpace fill = inner_size.width ? AvailableSpace::definite(*inner_size.width - margins_x)
                                               : width_space.minus(margins_x);
        std::optional<AvailableSpace> min_fill;
        if (ax.row && !inner_size.width && fill.kind != AvailableSpace::Kind::MinContent && s.flex_grow == 0.0 &&
            !s.flex_basis.is_intrinsic())
          min_fill = AvailableSpace::min_content();
        resolve_intrinsic_widths(tree, it.node, s, r.sizes, parent_for(s, inner_size), fill, min_fill);
        r.align = s.align_self.value_or(cs.align_items);
        r.baseline_aligned = ax.row && r.align.keyword == AlignKeyword::Baseline && ax.cross_start(r.margin) &&
                             ax.cross_end(r.margin);
      }
      it.margin_main_start = ax.main_start(r.margin).value_or(0.0);
      it.margin_main_end = ax.main_end(r.margin).value_or(0.0);
      it.margin_cross_start = ax.cross_start(r.margin).value_or(0.0);
      it.margin_cross_end = ax.cross_end(r.margin).value_or(0.0);
      if (&r != judged) {
        judged = &r;
        widths_kept = widths_record && flex::content_widths_are_the_items_own(*r.style) && !measuring_cross(it);
      }
      it.widths_kept = widths_kept;
      if (widths_kept) {
        const flex::ContentWidths& w = widths_record->content[static_cast<size_t>(&it - items.data())];
        it.content_min = w.min;
        it.content_max = w.max;
      }
    }
  }

  // The content-based minimum of an item whose minimum main size is automatic: its
  // min-content size, within its own main size and its maximum.
  double automatic_minimum(const flex::Item& it) {
    double content = content_main(it, AvailableSpace::min_content());
    if (it.max_main) content = std::min(content, *it.max_main);
    if (auto specified = fc->styled_main(it)) content = std::min(content, *specified);
    return content;
  }

  // The automatic minimums `find_bases` left open, for the items that read them: every item
  // where the items' contributions give the main size (no `main_size`), else the items of each
  // line that flex in `main_size`.
  void settle_minimums(std::optional<double> main_size) {
    if (!minimums_pending) return;
    minimums_pending = false;
    if (!main_size) {
      for (flex::Item& it : items)
        if (it.min_pending) settle_minimum(it);
      return;
    }
    for (const flex::Line& line : lines) {
      const bool growing = flex::line_grows(line, gap_main, *main_size);
      for (size_t i = line.begin; i < line.end; ++i) {
        flex::Item& it = items[i];
        if (!it.min_pending) continue;
        // One that keeps its size here may still flex in another main size (a wrapping column
        // flexes in two).
        if (flex::starts_unfrozen(it, growing)) settle_minimum(it);
        else minimums_pending = true;
      }
    }
  }
  void settle_minimum(flex::Item& it) {
    it.min_main = automatic_minimum(it);
    it.min_pending = false;
  }

  // Flex base sizes, hypothetical main sizes and automatic minimum sizes.
  void find_bases() {
    minimums_pending = false;
    for (flex::Item& it : items) {
      const Style& s = it.style();
      double pbm = item_pb_main(it, ax);
      std::optional<double> basis = resolve(s.flex_basis, ax.main(inner_size));
      // A keyword basis is the content's width, or in a column the content's height.
      if (s.flex_basis.is_intrinsic() && ax.row) {
        AvailableSpace fill = inner_main ? AvailableSpace::definite(*inner_main - it.outer_main_margins())
                                         : avail_main.minus(it.outer_main_margins());
        basis = keyword_width(s.flex_basis, [&] { return content_main(it, AvailableSpace::min_content()); },
                              [&] { return content_main(it, AvailableSpace::max_content()); }, fill);
      }
      // A main size the ratio gives from the cross size is a content size, found below.
      bool basis_is_own_size = false;
      if (!basis && s.flex_basis.is_auto()) {
        basis = fc->styled_main(it);
        basis_is_own_size = basis.has_value();
      }
      std::optional<double> ratio = s.aspect_ratio && *s.aspect_ratio > 0.0 ? s.aspect_ratio : std::nullopt;
      // With a definite cross size, set or stretched to a definite line, the basis is that size
      // carried over through the ratio; the content floors the item only as its automatic
      // minimum, so the free space shared out counts the ratio's size, not the content's.
      if (!basis && ratio) {
        if (std::optional<double> c = measuring_cross(it))
          basis = ax.row ? ratio_width(*c, *ratio) : ratio_height(*c, *ratio);
        // So does a column item's width that fits the space offered: the content floors that
        // basis only as the automatic minimum too.
        else if (s.flex_basis.is_auto())
          if (std::optional<double> w = width_first(it)) basis = ratio_height(*w, *ratio);
      }
      if (!basis) {
        AvailableSpace constraint = avail_main.kind == AvailableSpace::Kind::MinContent ? AvailableSpace::min_content()
                                                                                       : AvailableSpace::max_content();
        basis = content_main(it, constraint);
      }
      it.base = std::max(*basis, pbm);

      if (!ax.row && has_intrinsic_height_limits(s)) {
        std::optional<double> w = measuring_cross(it);
        if (!w) {
          LayoutInput in = size_request({}, parent_for(s, inner_size), {fc->open_cross(it), AvailableSpace::max_content()},
                                        RequestedAxis::Horizontal);
          w = tree.compute_child_layout(it.node, in).size.width;
        }
        resolve_intrinsic_heights(tree, it.node, s, it.sizes(), parent_for(s, inner_size), *w, std::nullopt,
                                  HeightBasis::Open);
      }
      it.max_main = ax.main(it.sizes().max);
      it.min_main = ax.main(it.sizes().min);
      it.min_pending = false;
      const Dim& min_dim = ax.row ? s.min_width : s.min_height;
      if (min_dim.is_auto() && !is_scroll_container(s)) {
        // The automatic minimum never exceeds the item's own main size, so where that size is
        // the basis and no maximum caps it, the hypothetical size is the basis whatever the
        // minimum: it is asked only where flexing reads it. An item that keeps its size asks
        // its content nothing.
        if (basis_is_own_size && !it.max_main && !tree.may_note_layout_widths(it.node)) {
          it.min_pending = true;
          minimums_pending = true;
        } else {
          it.min_main = automatic_minimum(it);
        }
      }
      it.hypo_main = std::max(clamp_opt(it.base, it.min_main, it.max_main), pbm);
    }
  }
};

// --- the steps --------------------------------------------------------------------------------

using Step = void (*)(Visit& v);

// The container's own border-box size as far as its style and the request fix it, and its
// limits.
void resolve_own_size(Visit& v) {
  const Style& cs = v.cs;
  const LayoutInput& input = v.input;
  v.pb = padding_border(cs, input.parent.width);
  v.known = own_known_size(cs, input, v.pb, &v.csizes, &v.height_from_ratio);
  // A ratio carries the height's limits (and the padding and border) over to a width found
  // from the content.
  if (input.sizing == SizingMode::Inherent && !v.known.width)
    v.csizes = with_transferred_width_limits(cs, v.csizes, v.pb.vertical());
  // Sized by its content, a column that wraps still breaks its lines at its own height or
  // maximum height, and its content height is its longest line (as browsers measure it). A
  // percentage maximum breaks no lines there: the content is one line, which that maximum
  // clamps only once the column's height is found from it.
  bool content_sized_column_wrap = input.sizing == SizingMode::Content && !v.ax.row && !v.single_line && !v.known.height;
  if (content_sized_column_wrap) {
    v.csizes.max.height = resolve(cs.max_height, std::nullopt);
    if (std::optional<double> h = resolve(cs.height, input.parent.height))
      v.csizes.max.height = clamp_opt(*h, resolve(cs.min_height, input.parent.height), v.csizes.max.height);
  }
}

// A size request whose answer the style and the request already fix. A height the ratio gives
// stays definite for percentages, but acts as a minimum the content may exceed.
void answer_fixed_size(Visit& v) {
  if (!v.perform && !v.replay && !v.height_from_ratio && v.known.width && v.known.height && !v.input.measures_content_height)
    v.answer(LayoutOutput::from_size({*v.known.width, *v.known.height}));
}

// 1. The in-flow children become the items; hidden and out-of-flow children are set aside.
void gather_items(Visit& v) {
  LayoutTree& tree = v.tree;
  uint32_t n = tree.child_count(v.node);
  v.items.reserve(n);
  v.resolved.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    NodeId c = tree.child(v.node, i);
    const Style& s = v.styles.of(c);
    if (s.display == Display::None || is_out_of_flow(s.position)) {
      (s.display == Display::None ? v.hidden : v.out_of_flow).push_back(c);
      continue;
    }
    // Keyword sizes measure each item's own content, so such an item resolves on its own.
    bool new_run = v.resolved.empty() || v.resolved.back().style != &s || has_intrinsic_widths(s) ||
                   has_intrinsic_height_limits(s);
    if (new_run) v.resolved.emplace_back().style = &s;
    flex::Item& it = v.items.emplace_back();
    it.node = c;
    it.resolved = &v.resolved.back();
    // Alike items follow the width alike.
    if (new_run)
      v.items_follow_width = v.items_follow_width || parent_for(s, {0.0, {}}).width || has_intrinsic_widths(s) ||
                             s.flex_basis.kind == DimKind::Percent || s.flex_basis.is_intrinsic();
  }
}

// 2. The space available to the items along each axis, what their percentages resolve
// against, and the gaps between them.
void find_available_space(Visit& v) {
  const Style& cs = v.cs;
  const LayoutInput& input = v.input;
  const flex::Axes& ax = v.ax;
  const Edges& pb = v.pb;
  v.ratio_known = v.known;
  // Measured for its content at a given width, a box with a ratio still takes the height the
  // ratio gives as definite for its items, though the content may exceed it.
  if (input.sizing == SizingMode::Content && cs.aspect_ratio && *cs.aspect_ratio > 0.0 && v.known.width &&
      !v.known.height && cs.height.is_auto()) {
    v.ratio_known.height = ratio_height_within_limits(cs, *v.known.width, input, pb);
  }
  // Under a min-content height (a column measuring its item's content floor) that height is no
  // stretch target: the items' own cross sizes size the line, and the content may come out
  // taller (as browsers measure such a box).
  v.cross_from_measured_ratio = ax.row && v.ratio_known.height && !v.known.height &&
                                input.available.height.kind == AvailableSpace::Kind::MinContent;
  if (v.height_from_ratio) {
    v.csizes.min.height = std::max(v.csizes.min.height.value_or(0.0), *v.known.height);
    v.known.height.reset();
  }
  AutoEdges cmargin = resolve_margins(cs, input.parent.width);

  v.pb_main = ax.main(Size<double>{pb.horizontal(), pb.vertical()});
  v.pb_cross = ax.cross(Size<double>{pb.horizontal(), pb.vertical()});
  v.inner_main = opt_sub(ax.main(v.known), v.pb_main);
  v.inner_cross = opt_sub(ax.cross(v.known), v.pb_cross);
  // Limits below the padding and border leave the content box no size, never a negative one.
  auto content_limit = [](std::optional<double> border_box, double pb) -> std::optional<double> {
    if (!border_box) return std::nullopt;
    return std::max(*border_box - pb, 0.0);
  };
  v.min_main_c = content_limit(ax.main(v.csizes.min), v.pb_main);
  v.max_main_c = content_limit(ax.main(v.csizes.max), v.pb_main);
  v.min_cross_c = content_limit(ax.cross(v.csizes.min), v.pb_cross);
  v.max_cross_c = content_limit(ax.cross(v.csizes.max), v.pb_cross);

  Size<AvailableSpace> avail{
      available_for_items(opt_sub(v.known.width, pb.horizontal()), input.available.width, cmargin.l() + cmargin.r(),
                          pb.horizontal()),
      available_for_items(opt_sub(v.known.height, pb.vertical()), input.available.height, cmargin.t() + cmargin.b(),
                          pb.vertical())};
  v.avail_main = ax.main(avail);
  v.avail_cross = ax.cross(avail);

  // What the items resolve percentages against.
  // (Not so for a column measuring this box's content floor under a min-content height: there
  // the items' percentages of the height stay unresolved, and the content may exceed the ratio;
  // the box's items lie in a row or a column alike.)
  bool ratio_floor_pass = input.sizing == SizingMode::Content &&
                          input.available.height.kind == AvailableSpace::Kind::MinContent;
  v.inner_size = percent_basis(cs, ratio_floor_pass ? v.known : v.ratio_known, pb, input);
  v.gap_main = resolve_gap(ax.row ? cs.column_gap : cs.row_gap, ax.main(v.inner_size));
  v.gap_cross = resolve_gap(ax.row ? cs.row_gap : cs.column_gap, ax.cross(v.inner_size));
}

// A column whose width is still open finds it before laying its items out, as browsers do: it
// is what their percentages resolve against.
void find_open_column_width(Visit& v) {
  if (v.ax.row || v.inner_size.width || v.width_request ||
      std::none_of(v.items.begin(), v.items.end(),
                   [](const flex::Item& it) { return parent_for(it.style(), {0.0, {}}).width.has_value(); }))
    return;
  LayoutInput in = v.input;
  in.run_mode = RunMode::ComputeSize;
  in.axis = RequestedAxis::Horizontal;
  in.sizing = SizingMode::Inherent;  // the box's own width, its limits included
  v.inner_size.width = std::max(v.tree.compute_child_layout(v.node, in).size.width - v.pb.horizontal(), 0.0);
}

// The items' margins, padding, borders and size limits, resolved against the content box.
void resolve_items(Visit& v) {
  v.fc.emplace(flex::Container{v.tree, v.cs, v.input, v.ax, v.single_line, v.inner_size, v.inner_cross, v.avail_cross,
                               v.cross_from_measured_ratio});
  v.widths_record = v.ax.row ? v.tree.run_record(v.node, true) : nullptr;
  if (v.widths_record && v.widths_record->content.size() != v.items.size())
    v.widths_record->content.assign(v.items.size(), {});
  v.prepare_items();
  v.outcome_kept = flex::keeps_sizing_outcome(*v.fc);
}

void replay_first_layout(Visit& v);

// A row sized at a width keeps what it found; its final layout at that width and the height
// found only places the items (see flex_run_record.h).
void place_from_kept_outcome(Visit& v) {
  if (!v.perform || v.first_layout || !v.outcome_kept || !v.inner_main || !v.inner_cross) return;
  flex::RunRecord* kept = v.tree.run_record(v.node, false);
  if (!kept || !flex::take_sizing_outcome(*kept, v.input, v.known, *v.inner_cross, v.items)) return;
  std::vector<flex::Line> lines{kept->line};
  double main_size = *v.inner_main, cross_size = *v.inner_cross;
  Size<double> size{*v.known.width, *v.known.height};
  LayoutOutput out = LayoutOutput::from_size(size);
  place_all(*v.fc, lines, v.items, v.hidden, v.out_of_flow, main_size, cross_size - (0.0 + lines.front().cross),
            v.gap_main, v.gap_cross, v.pb, v.ax.size(main_size + v.pb_main, cross_size + v.pb_cross), size, out);
  v.answer(std::move(out));
}

// 3. Each item's flex base size and hypothetical main size. A single-line column asked only
// for its width takes it from its items' widths alone, so their heights are never asked,
// unless an item's width may follow its height (a ratio, a keyword width, a height it sets,
// keyword height limits).
void find_flex_bases(Visit& v) {
  bool width_alone = !v.ax.row && v.single_line && v.width_request && !v.input.measures_content_height &&
                     std::none_of(v.items.begin(), v.items.end(), [](const flex::Item& it) {
                       return it.style().aspect_ratio || has_intrinsic_widths(it.style()) || it.sizes().size.height ||
                              has_intrinsic_height_limits(it.style());
                     });
  if (!width_alone) v.find_bases();
}

// 4. The container's main size when nothing fixed it.
void find_container_main_size(Visit& v) {
  const flex::Axes& ax = v.ax;
  const LayoutInput& input = v.input;
  v.main_from_content = !v.inner_main;
  if (!v.inner_main) {
    double content;
    if (ax.row) {
      // An item contributes its preferred size, or else its content size; an item with a
      // definite flex basis is held to it where it cannot grow or shrink past it (for the
      // min-content size only in a single line: several lines take their widest item).
      auto contribution = [&](const flex::Item& it, AvailableSpace constraint) {
        const Style& s = it.style();
        double w = v.fc->styled_main(it) ? *v.fc->styled_main(it) : v.content_main(it, constraint);
        // A fit-content width contributes the content's size under the constraint itself.
        if (s.width.kind == DimKind::FitContentAvailable) w = v.content_main(it, constraint);
        // Fit-content limits fit the item's own size to its content under the constraint.
        // Where a basis then holds that size, the row keeps it between the item's min-content
        // width (a fit-content minimum) and its max-content width (a fit-content maximum),
        // whatever the constraint.
        bool fit_min = s.min_width.kind == DimKind::FitContentAvailable;
        bool fit_max = s.max_width.kind == DimKind::FitContentAvailable;
        std::optional<double> min_main = it.min_main, max_main = it.max_main;
        if (fit_min) min_main = v.content_main(it, constraint);
        if (fit_max) max_main = v.content_main(it, constraint);
        if (fit_min || fit_max) w = clamp_opt(w, min_main, max_main);
        // A length basis holds the size, and so does a length width standing for an automatic
        // basis; a keyword one does not.
        bool basis_holds = resolve(s.flex_basis, ax.main(v.inner_size)) ||
                           (s.flex_basis.is_auto() && resolve(s.width, ax.main(v.inner_size)));
        if ((v.single_line || constraint.kind == AvailableSpace::Kind::MaxContent) && basis_holds) {
          if (s.flex_grow == 0.0) w = std::min(w, it.base);
          if (s.flex_shrink == 0.0) w = std::max(w, it.base);
          if (fit_min) min_main = v.content_main(it, AvailableSpace::min_content());
          if (fit_max) max_main = v.content_main(it, AvailableSpace::max_content());
        }
        return std::max(clamp_opt(w, min_main, max_main), item_pb_main(it, ax)) + it.outer_main_margins();
      };
      v.settle_minimums(std::nullopt);
      double sum_max = 0.0, sum_min = 0.0, widest_min = 0.0;
      // The sums saturate at the longest length, as the browser's do.
      for (const flex::Item& it : v.items) {
        sum_max = saturate_length(sum_max + contribution(it, AvailableSpace::max_content()));
        double mc = contribution(it, AvailableSpace::min_content());
        sum_min = saturate_length(sum_min + mc);
        widest_min = std::max(widest_min, mc);
      }
      double gaps = v.items.empty() ? 0.0 : v.gap_main * static_cast<double>(v.items.size() - 1);
      double max_c = sum_max + gaps;
      double min_c = v.single_line ? sum_min + gaps : widest_min;
      // The max-content size is never below the min-content size (an item held to a smaller
      // basis in a wrapping row still needs its own line).
      max_c = std::max(max_c, min_c);
      if (v.avail_main.kind == AvailableSpace::Kind::MinContent) {
        content = min_c;
        v.other_constraint_main = max_c;
      } else if (v.avail_main.kind == AvailableSpace::Kind::MaxContent) {
        content = max_c;
        v.other_constraint_main = min_c;
      } else {
        content = std::min(max_c, std::max(min_c, v.avail_main.value));
      }
    } else {
      // A column container is as tall as its longest column; items wrap into columns at its
      // maximum height, if it has one.
      if (!v.single_line && v.max_main_c) v.line_limit = *v.max_main_c;
      // A height the ratio gives is where the items wrap, though a taller item still stretches it.
      if (!v.single_line && v.ratio_known.height) {
        v.line_limit = *v.ratio_known.height - v.pb_main;
        v.wraps_at_ratio_height = true;
      }
      double longest = 0.0, column = 0.0;
      bool column_empty = true;
      for (const flex::Item& it : v.items) {
        double outer = it.hypo_main + it.outer_main_margins();
        if (!column_empty && column + v.gap_main + outer > v.line_limit + 1e-4) {
          longest = std::max(longest, column);
          column = 0.0;
          column_empty = true;
        }
        column = saturate_length(column + (column_empty ? 0.0 : v.gap_main) + outer);
        column_empty = false;
      }
      content = std::max(longest, column);
    }
    if (input.sizing == SizingMode::Inherent) {
      content = clamp_opt(content, v.min_main_c, v.max_main_c);
      if (v.other_constraint_main) v.other_constraint_main = clamp_opt(*v.other_constraint_main, v.min_main_c, v.max_main_c);
    }
    v.inner_main = std::max(content, 0.0);
    if (ax.row) {
      // A width found from the content is definite from here on: percentages of the items
      // resolve against it. Items are prepared again only where that changes them: where their
      // sizes refer to the width, or their bases were found under a min-content constraint.
      bool bases_at_min_content = v.avail_main.kind == AvailableSpace::Kind::MinContent;
      v.inner_size.width = v.inner_main;
      v.avail_main = AvailableSpace::definite(*v.inner_main);
      v.gap_main = resolve_gap(v.cs.column_gap, v.inner_main);
      if (v.items_follow_width) v.prepare_items();
      if (v.items_follow_width || bases_at_min_content) v.find_bases();
    }
  }
  v.main_size = *v.inner_main;
}

// A row's width is settled here: asked for nothing else, it answers without its lines and
// cross sizes, so its items' heights are not asked at a width only its parent's sizing saw.
void answer_width_request(Visit& v) {
  const LayoutInput& input = v.input;
  if (!v.ax.row || !v.width_request || input.measures_content_height) return;
  auto border_width = [&](double inner) {
    double border_main = inner + v.pb_main;
    if (input.sizing == SizingMode::Inherent && !v.known.width) border_main = std::max(border_main, v.pb_main);
    return v.known.width.value_or(border_main);
  };
  // Its width under the other content constraint came from the same items' contributions:
  // kept for the request that asks it (a parent asks both), where nothing else follows the
  // constraint (keyword sizes, which fit into the space offered; sizes and bases that refer to
  // the width; a box whose keyword sizes changed the request).
  if (v.other_constraint_main && !v.items_follow_width && !has_intrinsic_widths(v.cs) &&
      !has_intrinsic_height_limits(v.cs)) {
    LayoutInput other = v.request;
    other.available.width = input.available.width.kind == AvailableSpace::Kind::MinContent
                                ? AvailableSpace::max_content()
                                : AvailableSpace::min_content();
    v.tree.cache_store(v.node, other,
                       LayoutOutput::from_size({border_width(std::max(*v.other_constraint_main, 0.0)), 0.0}));
  }
  v.answer(LayoutOutput::from_size({border_width(v.main_size), 0.0}));
}

// 5. The items collected into lines.
void collect_lines(Visit& v) {
  const LayoutInput& input = v.input;
  const Style& cs = v.cs;
  // A column breaks at a height it is given only where that height is definite: one its parent
  // found from its content (a column item in an auto-height column) leaves it a single line.
  // (A height its ratio gives stays definite.)
  bool ratio_height_given = cs.aspect_ratio && *cs.aspect_ratio > 0.0;
  if (v.ax.row || (!v.main_from_content && (!input.height_indefinite || ratio_height_given))) v.line_limit = v.main_size;
  else if (!v.main_from_content && v.max_main_c) v.line_limit = std::min(v.main_size, *v.max_main_c);
  // Given a height that is not definite (the content floor of its ratio, say), a column of
  // automatic height still breaks where its ratio's height is, as browsers wrap it.
  if (!v.ax.row && !v.single_line && !v.main_from_content && input.height_indefinite && ratio_height_given &&
      cs.height.is_auto() && v.known.width)
    v.line_limit = std::min(v.line_limit, ratio_height_within_limits(cs, *v.known.width, input, v.pb) - v.pb_main);

  // Break into lines, a column at its height before keyword limits changed it.
  if (!v.ax.row && input.height_before_keywords) v.line_limit = *input.height_before_keywords - v.pb_main;
  v.lines = flex::break_lines(v.items, v.gap_main, v.line_limit, v.single_line);
}

// 6. Flexible lengths resolved, line by line, in the main size.
void resolve_flexible_sizes(Visit& v) {
  auto resolve_flexible = [&](double main_size) {
    v.settle_minimums(main_size);
    flex::resolve_flexible_lengths(v.lines, v.items, v.ax, v.gap_main, main_size);
  };
  // A column whose height follows its content wraps where its height is capped: a column too
  // long for that height shrinks into it first, and the longest column is the height. (A
  // height its own ratio gives only sets where items wrap; its columns keep their sizes.)
  if (!v.ax.row && v.main_from_content && !v.single_line && std::isfinite(v.line_limit) && !v.height_from_ratio &&
      !v.wraps_at_ratio_height) {
    resolve_flexible(v.line_limit);
    double longest = 0.0;
    for (const flex::Line& line : v.lines) {
      if (line.begin == line.end) continue;
      double gaps = v.gap_main * static_cast<double>(line.end - line.begin - 1);
      double hypo = gaps, flexed = gaps;
      for (size_t i = line.begin; i < line.end; ++i) {
        hypo += v.items[i].hypo_main + v.items[i].outer_main_margins();
        flexed += v.items[i].target_main + v.items[i].outer_main_margins();
      }
      longest = std::max(longest, hypo > v.line_limit ? flexed : hypo);
    }
    if (v.input.sizing == SizingMode::Inherent) longest = clamp_opt(longest, v.min_main_c, v.max_main_c);
    v.main_size = std::max(longest, 0.0);
    v.inner_main = v.main_size;
  }
  resolve_flexible(v.main_size);
}

// 7 and 8. Each item's hypothetical cross size, and each line's cross size.
void find_line_cross_sizes(Visit& v) { flex::find_cross_sizes(*v.fc, v.lines, v.items, v.min_cross_c, v.max_cross_c); }

// 15. The container's cross size, settled before the lines stretch (step 9) since the stretch
// shares out the space it leaves.
void find_container_cross_size(Visit& v) {
  const flex::Axes& ax = v.ax;
  double line_gaps = v.lines.empty() ? 0.0 : v.gap_cross * static_cast<double>(v.lines.size() - 1);
  v.lines_total = line_gaps;
  for (const flex::Line& line : v.lines) v.lines_total += line.cross;
  v.lines_cross = v.lines_total;
  if (v.inner_cross) {
    v.cross_size = *v.inner_cross;
    return;
  }
  double cross_size = v.lines_total;
  if (!v.single_line && !ax.row && v.avail_cross.kind == AvailableSpace::Kind::MinContent) {
    // The min-content size of a multi-line container is that of its largest item.
    cross_size = 0.0;
    for (const flex::Item& it : v.items) cross_size = std::max(cross_size, it.hypo_cross + it.outer_cross_margins());
  } else if (!v.single_line && !ax.row && v.avail_cross.is_definite()) {
    // A multi-line column container's width fits its columns into the space offered
    // (min(max-content, max(min-content, available))): its min-content width is its widest
    // item's, and the items were already sized to fit that space.
    double widest = v.avail_cross.value;
    for (const flex::Item& it : v.items) widest = std::max(widest, it.hypo_cross + it.outer_cross_margins());
    cross_size = std::min(cross_size, widest);
  }
  if (v.input.sizing == SizingMode::Inherent) cross_size = clamp_opt(cross_size, v.min_cross_c, v.max_cross_c);
  v.cross_size = std::max(cross_size, 0.0);
}

// 9. align-content: stretch lines into the spare cross space of a multi-line container.
void stretch_lines_across(Visit& v) {
  v.lines_total = flex::stretch_lines(v.lines, v.cs.align_content, v.single_line, v.cross_size, v.gap_cross);
}

// 11. Used cross sizes, and what each line's items take of its main size.
void find_used_cross_sizes(Visit& v) {
  double tallest_used = flex::use_cross_sizes(*v.fc, v.lines, v.items, v.gap_main);
  // A single line's content is as tall as its tallest used item (as browsers measure it for
  // keyword height limits), however tall the line.
  if (v.single_line && !v.lines.empty()) v.lines_cross = tallest_used;
}

// The container's border box; a size request is answered here, and a row sized at a width
// keeps what it found for its final layout.
void answer_size(Visit& v) {
  const flex::Axes& ax = v.ax;
  const LayoutInput& input = v.input;
  v.border_main = v.main_size + v.pb_main;
  v.border_cross = v.cross_size + v.pb_cross;
  if (input.sizing == SizingMode::Inherent && !ax.main(v.known)) v.border_main = std::max(v.border_main, v.pb_main);
  v.size = ax.size(v.border_main, v.border_cross);
  if (v.known.width) v.size.width = *v.known.width;
  if (v.known.height) v.size.height = *v.known.height;
  if (input.measures_content_height)
    v.size.height = ax.row ? v.lines_cross + v.pb_cross : flex::longest_line(v.lines, v.items, v.gap_main) + v.pb_main;

  v.out = LayoutOutput::from_size(v.size);
  if (!v.perform && !v.replay && v.outcome_kept && input.run_mode == RunMode::ComputeSize && v.known.width && !v.known.height &&
      !input.measures_content_height && !input.height_before_keywords && flex::items_keep_sizing_outcome(*v.fc, v.items)) {
    if (flex::RunRecord* kept = v.tree.run_record(v.node, true))
      flex::keep_sizing_outcome(*kept, input, *v.known.width, v.size.height, v.lines.front(), v.items);
  }
  if (!v.perform) v.answered = true;
}

// 12 to 14 and 16. Free space along the main axis, alignment across, the lines placed, and
// every item laid out at its place.
void place_lines_and_items(Visit& v) {
  place_all(*v.fc, v.lines, v.items, v.hidden, v.out_of_flow, v.main_size, v.cross_size - v.lines_total, v.gap_main,
            v.gap_cross, v.pb, v.ax.size(v.border_main, v.border_cross), v.size, v.out);
}

// The steps in order, numbered as the algorithm numbers them. Step 10 (collapsed items) has
// nothing to do: no item collapses.
constexpr Step kSteps[] = {
    resolve_own_size,
    answer_fixed_size,
    gather_items,               //  1
    find_available_space,       //  2
    find_open_column_width,
    resolve_items,
    replay_first_layout,
    place_from_kept_outcome,
    find_flex_bases,            //  3
    find_container_main_size,   //  4
    answer_width_request,
    collect_lines,              //  5
    resolve_flexible_sizes,     //  6
    find_line_cross_sizes,      //  7 and 8
    find_container_cross_size,  // 15
    stretch_lines_across,       //  9
    find_used_cross_sizes,      // 11
    answer_size,
    place_lines_and_items,      // 12 to 14 and 16
};
static_assert(std::size(kSteps) == 19);

// A row's final layout at another width than its first in the run (a grid item laid out to
// size the grid's rows at other columns than it ends in, say) lays the row out once more as
// that first layout was, its height open, and keeps what it gave the items. The browser keeps
// the height each stretched item took in that first layout where the item's width and its
// line's height have not changed since, though the item's percentage top and bottom margins
// now resolve against another width; only such an item asks for it.
void replay_first_layout(Visit& v) {
  if (!v.perform || !v.ax.row || !v.single_line || !v.inner_main || !v.inner_cross) return;
  std::optional<FirstLayoutWidth> first = v.tree.first_layout_width(v.node);
  if (!first || first->width == *v.known.width) return;
  bool asks = std::any_of(v.items.begin(), v.items.end(), [&](const flex::Item& it) {
    const Style& s = it.style();
    return stretches(it, v.ax) && (s.margin.top.kind == DimKind::Percent || s.margin.bottom.kind == DimKind::Percent);
  });
  if (!asks) return;
  LayoutInput in = size_request({first->width, std::nullopt}, {first->parent_width, std::nullopt},
                                {AvailableSpace::definite(first->width), AvailableSpace::max_content()}, RequestedAxis::Vertical);
  Visit again(v.tree, v.node, in);
  again.replay = true;
  run_steps(again, kSteps);
  if (again.lines.size() != 1 || again.items.size() != v.items.size()) return;
  flex::FirstLayout& kept = v.first_layout.emplace();
  kept.line_cross = again.lines.front().cross;
  for (const flex::Item& it : again.items) kept.items.push_back({it.target_main, it.target_cross});
  v.fc->first = &kept;
}

}  // namespace

LayoutOutput compute_flexbox_layout(LayoutTree& tree, NodeId node, const LayoutInput& request) {
  Visit v(tree, node, request);
  return run_steps(v, kSteps);
}

}  // namespace layout_engine
