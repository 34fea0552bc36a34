// Grid layout (CSS Grid Layout Level 1), for border-box sizing. `compute_grid_layout` runs the
// steps of `kSteps` below over one `Visit`, the record of what the container's visit has found
// so far, in the order of the grid layout algorithm (section 11, numbered beside each step);
// once a step answers the request the steps after it do not run (visit_steps.h).
// Placement is grid_placement.cpp, the items and tracks grid_items.h, the track sizing algorithm
// (§11) grid_track_sizing.cpp, alignment of tracks and items (§10) and the areas of absolutely
// positioned children (§9) grid_alignment.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "sys/layout_engine/child_styles.h"
#include "sys/layout_engine/common.h"
#include "sys/layout_engine/compute.h"
#include "sys/layout_engine/grid_alignment.h"
#include "sys/layout_engine/grid_placement.h"
#include "sys/layout_engine/grid_track_sizing.h"
#include "sys/layout_engine/intrinsic.h"
#include "sys/layout_engine/visit_steps.h"

namespace layout_engine {

using namespace detail;


namespace grid {
namespace {

TrackSize track_function(const std::vector<TrackSize>& templ, const std::vector<TrackSize>& auto_tracks, int line) {
  int explicit_count = static_cast<int>(templ.size());
  if (line >= 0 && line < explicit_count) return templ[static_cast<size_t>(line)];
  if (auto_tracks.empty()) return {Dim::auto_(), Dim::auto_()};
  int n = static_cast<int>(auto_tracks.size());
  // Implicit tracks after the explicit grid repeat the pattern from its first entry, those
  // before it from its last entry backwards.
  int index = line >= explicit_count ? (line - explicit_count) % n : (n - (-line) % n) % n;
  return auto_tracks[static_cast<size_t>(index)];
}

// Percentages resolve against the content box when it is definite, else behave as auto.
Dim resolve_track_dim(Dim d, std::optional<double> basis, bool is_min) {
  // Browsers hold the resolved size in whole 1/64 px units, truncated (a basis a hair under a
  // whole unit from double sums still counts as that unit).
  if (d.kind == DimKind::Percent) {
    if (!basis) return Dim::auto_();
    return Dim::points(static_cast<float>(std::floor(percent_of(*basis, d.value) * 64.0 + 1e-3) / 64.0));
  }
  if (is_min && (d.kind == DimKind::Fr || d.kind == DimKind::FitContent)) return Dim::auto_();
  return d;
}

double gap_value(const Dim& d, std::optional<double> basis) {
  if (d.kind == DimKind::Percent && !basis) return 0.0;
  return std::max(resolve(d, basis).value_or(0.0), 0.0);
}

// Whether a ratio box among `node`'s in-flow children may turn the height `node` is stretched to
// into width: a child's own ratio, or one further down through children that hand a stretched
// height on (flex and grid containers of auto height, and a grid's items of auto or percentage
// height, blocks too, which take their height from its rows and hand it to their children's
// percentage heights), up to `depth` levels.
bool ratio_below(LayoutTree& tree, NodeId node, int depth, bool node_is_grid = false) {
  for (uint32_t k = 0, m = tree.child_count(node); k < m; ++k) {
    NodeId c = tree.child(node, k);
    Style scratch;
    const Style& cs = tree.style(c, scratch);
    if (cs.display == Display::None || is_out_of_flow(cs.position)) continue;
    // A ratio box of set width takes its height from that width: the stretched height moves
    // only its automatic minimum, and browsers widen no column for that.
    if (cs.aspect_ratio && *cs.aspect_ratio > 0.0 && cs.width.kind != DimKind::Points) return true;
    bool container = cs.display == Display::Flex || cs.display == Display::Grid;
    bool hands_on = (container && cs.height.is_auto()) ||
                    (node_is_grid && (container || cs.display == Display::Block) &&
                     (cs.height.is_auto() || cs.height.kind == DimKind::Percent));
    if (depth > 1 && hands_on && ratio_below(tree, c, depth - 1, cs.display == Display::Grid)) return true;
  }
  return false;
}

bool has_percent_tracks(const std::vector<TrackSize>& templ, const std::vector<TrackSize>& autos) {
  auto pct = [](const TrackSize& t) { return t.min.kind == DimKind::Percent || t.max.kind == DimKind::Percent; };
  return std::any_of(templ.begin(), templ.end(), pct) || std::any_of(autos.begin(), autos.end(), pct);
}

std::vector<Track> make_tracks(const Style& s, int axis, const GridPlacementResult& placement, std::optional<double> basis) {
  const auto& templ = axis == kColumns ? s.grid_template_columns : s.grid_template_rows;
  const auto& autos = axis == kColumns ? s.grid_auto_columns : s.grid_auto_rows;
  std::vector<Track> tracks(static_cast<size_t>(placement.track_count[axis]));
  for (size_t i = 0; i < tracks.size(); ++i) {
    TrackSize f = track_function(templ, autos, placement.first_line[axis] + static_cast<int>(i));
    tracks[i].min = resolve_track_dim(f.min, basis, true);
    tracks[i].max = resolve_track_dim(f.max, basis, false);
    if (tracks[i].max.kind == DimKind::Percent) tracks[i].max = Dim::auto_();
    int line = placement.first_line[axis] + static_cast<int>(i);
    tracks[i].run_start = i == 0 || line == 0 || line == static_cast<int>(templ.size()) ||
                          !(f == track_function(templ, autos, line - 1));
  }
  for (const GridArea& a : placement.areas) {
    for (int line : {a.start[axis], a.end[axis]}) {
      int i = line - placement.first_line[axis];
      if (i >= 0 && i < static_cast<int>(tracks.size())) tracks[static_cast<size_t>(i)].run_start = true;
    }
  }
  return tracks;
}

// Whether every row `it` spans has a fixed maximum, or is flexible in a grid of definite height:
// flexible rows share that height out, and an item stretched to them is stretched to a height
// as settled as a fixed one.
bool rows_settled(const std::vector<Track>& rows, const GridItem& it, bool definite_height) {
  for (int i = it.start(kRows); i < it.end(kRows); ++i) {
    const Track& row = rows[static_cast<size_t>(i)];
    if (!row.fixed_max() && !(definite_height && row.flexible())) return false;
  }
  return true;
}

// Whether a ratio item's percentage height resolved against the estimate of the grid's one
// automatic row (the grid's height) before the rows were sized.
bool height_estimated_from_grid(const GridItem& it) {
  return has_ratio(it) && it.style.height.kind == DimKind::Percent && it.fixed_row_area && !it.fixed_rows;
}

// The tracks' extent: the browser adds each track with the gap after it, saturating at the
// longest length, and takes the last gap back off, so an extent that saturates comes a gap
// short of that length.
double columns_width(const std::vector<Track>& cols, double gap) {
  if (cols.empty()) return 0.0;
  double w = 0.0;
  for (const Track& t : cols) w = saturate_length(w + t.base + gap);
  return w - gap;
}

// One visit of a grid container: its request and style, and what the steps have found so far,
// in the order they find it.
struct Visit : VisitAnswer {
  Visit(LayoutTree& t, NodeId n, const LayoutInput& r)
      : tree(t), node(n), s(t.style(n, container_scratch)), input(resolve_own_intrinsic(t, n, s, r)), styles(t) {
    perform = input.run_mode == RunMode::PerformLayout;
    percent_rows_auto = input.height_indefinite && input.known.height.has_value() && !s.aspect_ratio;
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  LayoutTree& tree;
  const NodeId node;
  Style container_scratch;
  const Style& s;
  // The request with the container's own keyword sizes resolved.
  const LayoutInput input;
  bool perform = false;

  // The container's own sizes (`resolve_own_size`).
  Edges pb;
  StyleSizes csizes;
  bool height_from_ratio = false;
  Size<std::optional<double>> known;
  std::optional<double> height_by_ratio;

  // The items (`gather_items`); hidden and out-of-flow children set aside.
  uint32_t child_count = 0;
  GridItems items;
  std::vector<NodeId> hidden, out_of_flow;
  ChildStyles styles;
  // The records each pass resolves its items into, at most one per item: reserved in full so
  // that the items' pointers into it stay put while a pass adds to it.
  std::vector<GridResolved, LargeBlockAllocator<GridResolved>> records;
  GridPlacementResult placement;

  // The rows' space. The grid's own percentages resolve against a height it was given even
  // where its items' would not.
  std::optional<double> inner_h;
  double row_gap = 0.0;
  // The sized rows, once known, against which the items' percentage heights resolve.
  std::vector<Track> rows;
  // What percentage rows resolve against while the grid has no height yet (a ratio's height).
  std::optional<double> row_percent_basis;
  // A height given but not definite (a flex item's in a flex container of automatic height),
  // where no ratio gives it: percentage rows are sized as automatic ones, as in a grid of
  // automatic height, and resolve against the height once the rows have found it.
  bool percent_rows_auto = false;

  // The columns at the container's width (`size_columns`), and the gap items measured for the
  // rows span between two of them.
  double inner_w = 0.0;
  std::vector<Track> cols;
  double col_gap = 0.0;
  double row_col_gap = 0.0;

  // Whether the rows sized note the widths their items are laid out at (see
  // `content_columns_width`).
  bool notes_layouts = true;

  // The height (`size_rows` and `find_container_height`).
  std::optional<double> ratio_box_height;
  double content_rows_height = 0.0;
  Size<double> size;

  void own_record(GridItem& it) { it.resolved = &records.emplace_back(); }

  // The columns sized in `inner_width` under `constraint`, with their gap; `rows`: the sized
  // rows, once known, against which the items' percentage heights resolve.
  std::pair<std::vector<Track>, double> solve_columns(std::optional<double> inner_width, Constraint constraint,
                                                     const std::vector<Track>* sized_rows = nullptr,
                                                     double sized_row_gap = 0.0) {
    double gap = gap_value(s.column_gap, inner_width);
    std::vector<Track> columns = make_tracks(s, kColumns, placement, inner_width);
    const GridItem* resolved = nullptr;  // the last item resolved in full (see `take_resolved`)
    std::optional<double> resolved_h;
    records.clear();
    // Where each sized row starts, saturated at the longest length: an area there ends there too.
    std::vector<double> row_starts;
    if (sized_rows) {
      double cursor = 0.0;
      for (const Track& t : *sized_rows) {
        row_starts.push_back(saturate_length(cursor));
        cursor += t.base + sized_row_gap;
      }
    }
    for (GridItem& it : items) {
      // Before the rows are sized, a ratio item's percentage height resolves against the rows it
      // spans where each has a fixed size, as the browser estimates them.
      std::optional<double> area_h = it.fixed_row_area;
      // In a grid laid out at a height its parent gave it, an item whose percentage height that
      // height's estimate of the one automatic row resolved keeps the width it gave, though other
      // items have the columns sized again: the browser measures it no more at the rows found.
      // A grid of a height of its own measures it at those rows.
      if (sized_rows && !(s.height.is_auto() && height_estimated_from_grid(it))) {
        double start = row_starts[static_cast<size_t>(it.start(kRows))];
        double end = saturate_length(start + area_size(*sized_rows, sized_row_gap, it.start(kRows), it.end(kRows)) + sized_row_gap);
        area_h = std::max(end - sized_row_gap - start, 0.0);
      }
      if (area_h && stretches_to_row(it)) it.fixed_row_area = area_h;
      if (!take_resolved(resolved, it, area_h == resolved_h)) {
        resolved = &it;
        resolved_h = area_h;
        own_record(it);
        it.margin() = resolve_margins(it.style, std::nullopt);
        it.pb() = padding_border(it.style, std::nullopt);
        it.sizes() = item_sizes(it.style, {std::nullopt, area_h}, it.pb());
        // Column contributions take a keyword width at its max-content; fit-content gives its
        // min-content contribution apart (content_size).
        resolve_intrinsic_widths(tree, it.node, it.style, it.sizes(), parent_for(it.style, {std::nullopt, area_h}),
                                 AvailableSpace::max_content());
      }
      if (std::optional<double> h = ratio_children_stretch_height(it, area_h)) it.row_height = h;
      it.min_content = {};
      it.max_content = {};
      it.minimum = {};
    }
    TrackSizer sizer(tree, items, columns, kColumns, gap, constraint, inner_width, nullptr, 0.0);
    std::optional<double> min_w = opt_sub(csizes.min.width, pb.horizontal());
    std::optional<double> max_w = opt_sub(csizes.max.width, pb.horizontal());
    if (input.sizing != SizingMode::Inherent) {
      // A grid with no children at all still stretches its automatic columns to its minimum
      // width when its content is measured (a flex line takes that as its basis); its flexible
      // columns keep their own sizes there.
      min_w = child_count == 0 ? opt_sub(resolve_style_sizes(s, input.parent).min.width, pb.horizontal()) : std::nullopt;
      max_w = std::nullopt;
      sizer.flexible_reach_min_size = false;
    }
    sizer.run(inner_width ? std::nullopt : min_w, inner_width ? std::nullopt : max_w, stretches(s.justify_content));
    return std::pair{columns, gap};
  }

  // Items measured for the rows: percentages of their heights resolve as auto here, whatever a
  // pass over the columns resolved them against.
  void items_for_rows(const std::vector<Track>& columns, double columns_gap) {
    const GridItem* resolved = nullptr;
    double resolved_w = 0.0;
    records.clear();
    for (GridItem& it : items) {
      double area_w = area_size(columns, columns_gap, it.start(kColumns), it.end(kColumns));
      if (!take_resolved(resolved, it, area_w == resolved_w && !has_intrinsic_height_limits(it.style))) {
        resolved = &it;
        resolved_w = area_w;
        own_record(it);
        it.margin() = resolve_margins(it.style, area_w);
        it.pb() = padding_border(it.style, area_w);
        it.sizes() = item_sizes(it.style, {area_w, std::nullopt}, it.pb());
        if (has_intrinsic_widths(it.style) || has_intrinsic_height_limits(it.style))
          resolve_area_keywords(tree, it, area_w, it.fixed_row_area);
      }
      it.min_content[kRows] = it.max_content[kRows] = it.minimum[kRows] = std::nullopt;
    }
  }

  // Sizes `rows` with every item's width known from its column area; `fill`: the height the rows
  // fill where the grid has none of its own (the height an earlier sizing of them found).
  void solve_rows(const std::vector<Track>& columns, double columns_gap, Constraint open = Constraint::Indefinite,
                  std::optional<double> fill = std::nullopt) {
    rows = make_tracks(s, kRows, placement, inner_h && !percent_rows_auto ? inner_h : row_percent_basis);
    items_for_rows(columns, columns_gap);
    align_row_baselines(tree, items, columns, columns_gap);
    std::optional<double> space = inner_h ? inner_h : fill;
    std::optional<double> min_h, max_h;
    if (input.sizing == SizingMode::Inherent && open == Constraint::Indefinite) {
      min_h = opt_sub(csizes.min.height, pb.vertical());
      max_h = opt_sub(csizes.max.height, pb.vertical());
    }
    // Given a height that is not definite and is the one the grid's content gives it within its
    // limits (a flex item not stretched, or flexed to its own height), the grid is laid out as
    // though it had no height of its own: its rows grow to their limits past a maximum height.
    if (space && percent_rows_auto && !fill && open == Constraint::Indefinite) {
      TrackSizer own(tree, items, rows, kRows, row_gap, Constraint::Indefinite, std::nullopt, &columns, columns_gap);
      own.notes_layouts = notes_layouts;
      own.run(min_h, max_h, stretches(s.align_content));
      double own_height = clamp_opt(columns_width(rows, row_gap), min_h, max_h);
      if (std::abs(own_height - *space) < 1e-6) return;
      rows = make_tracks(s, kRows, placement, row_percent_basis);
      items_for_rows(columns, columns_gap);
      align_row_baselines(tree, items, columns, columns_gap);
    }
    if (space) min_h = max_h = std::nullopt;
    TrackSizer sizer(tree, items, rows, kRows, row_gap, space ? Constraint::Definite : open, space, &columns,
                     columns_gap);
    sizer.notes_layouts = notes_layouts;
    sizer.run(min_h, max_h, stretches(s.align_content));
  }

  // The columns' width under a content constraint. Ratio items that stretch to their rows, items
  // whose children's ratios turn that stretch into width, and ratio items whose percentage
  // heights or maximum heights resolve against their rows (gaps between them included), and
  // items of percentage heights whose children's ratios turn that height into width, are as
  // wide as their rows' height carries over: those rows are sized at the first columns, then
  // the columns once more against them (the stretch a row gives is no lasting fixed area).
  //
  // A ratio item whose percentage height already resolved against the grid's own height (the
  // estimate of its one automatic row) keeps the width that gave: the browser sizes no rows to
  // measure it again, so its percentage margins, resolved against that width, never feed back.
  double content_columns_width(Constraint constraint) {
    auto [first, gap] = solve_columns(std::nullopt, constraint);
    if (std::none_of(items.begin(), items.end(), [&](const GridItem& it) {
          return stretches_to_row(it) || stretches_ratio_children(it) ||
                 (has_ratio(it) && !height_estimated_from_grid(it) &&
                  (it.style.height.kind == DimKind::Percent || it.style.max_height.kind == DimKind::Percent)) ||
                 (it.ratio_children && it.style.height.kind == DimKind::Percent);
        }))
      return columns_width(first, gap);
    std::vector<std::optional<double>> fixed;
    for (const GridItem& it : items) fixed.push_back(it.fixed_row_area);
    if (constraint == Constraint::MinContent) {
      // The browser measures both content widths at once, the max-content one first: the items
      // it lays out to size these rows are first laid out at the max-content columns, which is
      // the first layout a stretched child keeps its height from (see `note_layout_width`).
      auto [widest, widest_gap] = solve_columns(std::nullopt, Constraint::MaxContent);
      solve_rows(widest, widest_gap);
      std::tie(first, gap) = solve_columns(std::nullopt, constraint);
      for (size_t i = 0; i < items.size(); ++i) items[i].fixed_row_area = fixed[i];
      notes_layouts = false;
    }
    solve_rows(first, gap);
    notes_layouts = true;
    auto [again, again_gap] = solve_columns(std::nullopt, constraint, &rows, row_gap);
    for (size_t i = 0; i < items.size(); ++i) items[i].fixed_row_area = fixed[i];
    return columns_width(again, again_gap);
  }

  // Items measured for the rows span the space content distribution puts between their columns
  // too (browsers place the columns before they size the rows).
  double area_gap() const {
    return col_gap + distribute_tracks(s.justify_content, inner_w - columns_width(cols, col_gap), cols.size()).second;
  }
};

// --- the steps --------------------------------------------------------------------------------

using Step = void (*)(Visit& v);

// The container's own border-box size as far as its style and the request fix it, and its
// limits.
void resolve_own_size(Visit& v) {
  v.pb = padding_border(v.s, v.input.parent.width);
  v.known = own_known_size(v.s, v.input, v.pb, &v.csizes, &v.height_from_ratio);
  v.height_by_ratio = ratio_height_as_minimum(v.known, v.csizes, v.height_from_ratio);
}

// A size request whose answer the style and the request already fix.
void answer_fixed_size(Visit& v) {
  if (!v.perform && v.known.width && v.known.height && !v.input.measures_content_height)
    v.answer(LayoutOutput::from_size({*v.known.width, *v.known.height}));
}

// The in-flow children become the items; hidden and out-of-flow children are set aside.
void gather_items(Visit& v) {
  LayoutTree& tree = v.tree;
  v.child_count = tree.child_count(v.node);
  v.items.reserve(v.child_count);
  for (uint32_t i = 0; i < v.child_count; ++i) {
    NodeId c = tree.child(v.node, i);
    const Style& cs = v.styles.of(c);
    if (cs.display == Display::None || is_out_of_flow(cs.position)) {
      (cs.display == Display::None ? v.hidden : v.out_of_flow).push_back(c);
      continue;
    }
    GridItem& it = v.items.emplace_back(cs);
    it.node = c;
    it.justify = cs.justify_self.value_or(v.s.justify_items);
    it.align = cs.align_self.value_or(v.s.align_items);
    it.ratio_children = ratio_below(tree, c, 3, cs.display == Display::Grid);
    it.has_children = tree.child_count(c) > 0;
  }
  v.records.reserve(v.items.size());
}

// 1. Every item placed on the grid, its area counted from the implicit grid's first lines. Ratio
// items whose rows all have fixed sizes take the height of those rows as their area's.
void place_items_on_grid(Visit& v) {
  GridItems& items = v.items;
  std::vector<const Style*> item_styles;
  for (const GridItem& it : items) item_styles.push_back(&it.style);
  v.placement = place_grid_items(v.s, item_styles);
  const GridPlacementResult& placement = v.placement;
  for (size_t i = 0; i < items.size(); ++i) {
    GridArea a = placement.areas[i];
    for (int ax = 0; ax < 2; ++ax) {
      a.start[ax] -= placement.first_line[ax];
      a.end[ax] -= placement.first_line[ax];
    }
    items[i].area = a;
  }
  const auto height_reaches_ratio = [](const GridItem& it) { return has_ratio(it) || stretches_ratio_children(it); };
  if (std::any_of(items.begin(), items.end(), height_reaches_ratio)) {
    std::optional<double> inner_h = v.percent_rows_auto ? std::nullopt : opt_sub(v.known.height, v.pb.vertical());
    std::vector<Track> row_functions = make_tracks(v.s, kRows, placement, inner_h);
    double gap = gap_value(v.s.row_gap, inner_h);
    // In a grid of definite height with one automatic row and no other, that row's estimate is
    // the grid's height, against which a ratio item's percentage height resolves.
    const bool one_automatic_row = inner_h && row_functions.size() == 1 &&
                                   row_functions[0].min.kind == DimKind::Auto &&
                                   row_functions[0].max.kind == DimKind::Auto;
    for (GridItem& it : items) {
      bool fixed = true;
      for (int i = it.start(kRows); i < it.end(kRows); ++i) fixed &= row_functions[static_cast<size_t>(i)].fixed_max();
      if (!has_ratio(it)) {
        // Stretched down rows of fixed sizes, an item is as high as they are before they are
        // sized, so the ratios of its children turn that height into the width its column takes.
        if (fixed && stretches_ratio_children(it))
          it.fixed_row_area = area_size(row_functions, gap, it.start(kRows), it.end(kRows), true);
        continue;
      }
      it.fixed_rows = rows_settled(row_functions, it, inner_h.has_value());
      if (fixed) it.fixed_row_area = area_size(row_functions, gap, it.start(kRows), it.end(kRows), true);
      else if (one_automatic_row && it.style.height.kind == DimKind::Percent) it.fixed_row_area = *inner_h;
    }
  }
}

// 2. The container's width when nothing fixes it: its content's, fitted into the available
// space. A request for the width alone is answered here.
void find_container_width(Visit& v) {
  const LayoutInput& input = v.input;
  const Edges& pb = v.pb;
  v.inner_h = v.known.height ? opt_sub(v.known.height, pb.vertical()) : std::nullopt;
  // A stretched grid measured for its keyword height limits lays its rows out in the stretched
  // height, flexible rows filling it (as browsers measure it), though that height is not its own.
  if (!v.inner_h && input.height_before_keywords)
    v.inner_h = std::max(*input.height_before_keywords - pb.vertical(), 0.0);
  v.row_gap = gap_value(v.s.row_gap, v.inner_h);
  if (!v.known.width) {
    AvailableSpace aw = input.available.width;
    double content;
    if (aw.kind == AvailableSpace::Kind::MinContent) {
      content = v.content_columns_width(Constraint::MinContent);
    } else {
      content = v.content_columns_width(Constraint::MaxContent);
      if (aw.is_definite()) {
        AutoEdges m = resolve_margins(v.s, input.parent.width);
        double avail = aw.value - m.l() - m.r() - pb.horizontal();
        if (content > avail) content = std::max(v.content_columns_width(Constraint::MinContent), avail);
      }
    }
    double w = content + pb.horizontal();
    if (input.sizing == SizingMode::Inherent) {
      // A ratio carries the height's limits (and the padding and border) over to this width.
      StyleSizes limits = with_transferred_width_limits(v.s, v.csizes, pb.vertical());
      w = clamp_opt(w, limits.min.width, limits.max.width);
    }
    v.known.width = std::max(w, pb.horizontal());
  }
  if (!v.perform && input.axis == RequestedAxis::Horizontal)
    v.answer(LayoutOutput::from_size({*v.known.width, v.known.height.value_or(0.0)}));
}

// 3.1. The columns sized in the container's width.
void size_columns(Visit& v) {
  v.inner_w = *v.known.width - v.pb.horizontal();
  std::tie(v.cols, v.col_gap) = v.solve_columns(v.inner_w, Constraint::Definite);
  v.row_col_gap = v.area_gap();
}

// 3.2. The rows sized at those columns. A height the ratio gives is definite for the rows,
// floored by their min-content height (the automatic minimum size) within the maximum height;
// so also where the grid is measured for its content at a given width, unless a column asks for
// its content under a min-content height (its flex basis: the rows at their content sizes).
void size_rows(Visit& v) {
  const LayoutInput& input = v.input;
  const Style& s = v.s;
  if (input.sizing == SizingMode::Content && s.aspect_ratio && *s.aspect_ratio > 0.0 && input.known.width &&
      !v.known.height && s.height.is_auto() && input.available.height.kind != AvailableSpace::Kind::MinContent) {
    v.height_by_ratio = ratio_height_within_limits(s, *v.known.width, input, v.pb);
  }
  if ((v.height_from_ratio || v.height_by_ratio) && !v.inner_h) {
    // The content floor sizes percentage rows against the height the ratio gives.
    v.row_percent_basis = *v.height_by_ratio - v.pb.vertical();
    v.solve_rows(v.cols, v.row_col_gap, Constraint::MinContent);
    double floor = columns_width(v.rows, v.row_gap) + v.pb.vertical();
    v.ratio_box_height = std::max(*v.height_by_ratio, clamp_opt(floor, std::nullopt, v.csizes.max.height));
    v.inner_h = *v.ratio_box_height - v.pb.vertical();
    v.row_gap = gap_value(s.row_gap, v.inner_h);
  }
  v.solve_rows(v.cols, v.row_col_gap);
  // A grid sized by its content takes its height from this first sizing of its rows. Where the
  // columns below are sized again (items whose widths follow their rows' height), the rows sized
  // once more place the items but leave that height as it was: they overflow it or stretch to
  // it, as browsers lay such grids out.
  v.content_rows_height = columns_width(v.rows, v.row_gap);
}

// 3.3 and 3.4. Items whose percentage heights resolve against the rows just sized may
// contribute differently to the columns; those are sized once more, then the rows. So it is
// for ratio items that stretch to their rows: their widths follow the rows' height.
void size_columns_and_rows_again(Visit& v) {
  bool height_from_rows = std::any_of(v.items.begin(), v.items.end(), [](const GridItem& it) {
    // A ratio item whose percentage height the estimate of the grid's one automatic row resolved
    // keeps the width that gave, as the browser sizes no columns again for it.
    return (it.style.height.kind == DimKind::Percent && !height_estimated_from_grid(it)) ||
           it.style.min_height.kind == DimKind::Percent ||
           it.style.max_height.kind == DimKind::Percent || stretches_to_row(it) || stretches_ratio_children(it);
  });
  if (!height_from_rows) return;
  // The stretch the rows gave the columns is no lasting fixed area: the rows are sized again
  // with each item measured as before, at its new columns (so a ratio item stretched down
  // its row contributes the height its ratio gives from its area's width, percentage margins
  // now resolved against that area).
  std::vector<std::optional<double>> fixed;
  for (const GridItem& it : v.items) fixed.push_back(it.fixed_row_area);
  auto [again, again_gap] = v.solve_columns(v.inner_w, Constraint::Definite, &v.rows, v.row_gap);
  for (size_t i = 0; i < v.items.size(); ++i) v.items[i].fixed_row_area = fixed[i];
  bool changed = false;
  for (size_t i = 0; i < v.cols.size(); ++i) changed |= again[i].base != v.cols[i].base;
  if (changed) {
    v.cols = std::move(again);
    v.row_col_gap = v.area_gap();
    // A grid of automatic height keeps the height its first rows gave it (`size_rows`), and the
    // rows sized again fill it as they would a height of its own: rows that came out smaller at
    // the new columns stretch back to it, as browsers lay them out.
    v.solve_rows(v.cols, v.row_col_gap, Constraint::Indefinite, v.content_rows_height);
  }
}

// The container's height; percentage rows sized as auto found it, and now resolve against it
// (as browsers do), and flexible rows are sized again in a height the grid's limits changed. A
// size request is answered here.
void find_container_height(Visit& v) {
  const LayoutInput& input = v.input;
  const Edges& pb = v.pb;
  double height = v.known.height && !input.measures_content_height ? *v.known.height
                                                                     : saturate_length(v.content_rows_height + pb.vertical());
  if (v.ratio_box_height) height = *v.ratio_box_height;
  if (!v.known.height && input.sizing == SizingMode::Inherent)
    height = clamp_opt(height, v.csizes.min.height, v.csizes.max.height);
  height = std::max(height, pb.vertical());
  // Once sized, the rows are settled, flexible ones too in a grid of automatic height: a ratio
  // item stretched to them by the default alignment takes the width their height gives, without
  // the content floor, as in a grid of definite height.
  for (GridItem& it : v.items)
    if (has_ratio(it)) it.fixed_rows = rows_settled(v.rows, it, true);
  bool flexible_clamped = std::any_of(v.rows.begin(), v.rows.end(), [](const Track& t) { return t.flexible(); }) &&
                          height != saturate_length(v.content_rows_height + pb.vertical());
  if ((!v.inner_h || v.percent_rows_auto) &&
      (has_percent_tracks(v.s.grid_template_rows, v.s.grid_auto_rows) || flexible_clamped)) {
    double final_inner = height - pb.vertical();
    v.row_gap = gap_value(v.s.row_gap, final_inner);
    v.rows = make_tracks(v.s, kRows, v.placement, final_inner);
    // The height found is the grid's own now: its percentage and flexible rows are settled.
    for (GridItem& it : v.items)
      if (has_ratio(it)) it.fixed_rows = rows_settled(v.rows, it, true);
    v.items_for_rows(v.cols, v.row_col_gap);
    TrackSizer sizer(v.tree, v.items, v.rows, kRows, v.row_gap, Constraint::Definite, final_inner, &v.cols, v.row_col_gap);
    sizer.run(std::nullopt, std::nullopt, stretches(v.s.align_content));
  }
  v.size = {*v.known.width, height};
  v.out = LayoutOutput::from_size(v.size);
  if (!v.perform) v.answered = true;
}

// The tracks into place along both axes (content distribution).
void align_grid_tracks(Visit& v) {
  align_tracks(v.cols, v.col_gap, v.inner_w, v.pb.left, v.s.justify_content);
  align_tracks(v.rows, v.row_gap, v.size.height - v.pb.vertical(), v.pb.top, v.s.align_content);
}

// The height an item stretched down its area takes. An area whose end line saturated at the
// longest length has no size the browser stretches to: the item takes none (its limits and
// padding still floor it), whatever its content.
double stretched_height(double area_height, const AutoEdges& margin) {
  return area_height >= kLongestLength ? 0.0 : area_height - margin.t() - margin.b();
}

// Whether an item stretched down its area keeps the height the grid's first layout in the run
// gave it (see `first_layout_columns`): its percentage top or bottom margin resolves against
// its area's width, its width is a length of its own (so not the area's), and it spans rows of
// fixed sizes only, which stay as they were. A ratio item stretches so only where told to.
bool may_keep_first_stretch(const GridItem& it, const std::vector<Track>& rows) {
  const Style& s = it.style;
  auto percent = [](const Dim& d) { return d.kind == DimKind::Percent; };
  AlignKeyword align = it.align.keyword;
  if (!s.height.is_auto() || s.width.kind != DimKind::Points || percent(s.min_width) || percent(s.max_width) ||
      s.margin.top.is_auto() || s.margin.bottom.is_auto() || (!percent(s.margin.top) && !percent(s.margin.bottom)) ||
      (align != AlignKeyword::Stretch && (align != AlignKeyword::Normal || has_ratio(it))))
    return false;
  for (int i = it.start(kRows); i < it.end(kRows); ++i) {
    const Track& t = rows[static_cast<size_t>(i)];
    if (t.min.kind != DimKind::Points || t.max.kind != DimKind::Points) return false;
  }
  return true;
}

// The columns of the grid's first layout in the run, where its final layout is at another
// width: a grid item laid out to size its parent's rows at narrower columns than it ends in,
// say. The browser keeps the height each item stretched down its area took in that first
// layout where the item's width and its area's height have not changed since, so the item's
// percentage margins count there against its area's width at that first layout, though the
// item is placed at the margins its final area gives. Empty where nothing keeps such a height.
std::pair<std::vector<Track>, double> first_layout_columns(Visit& v) {
  std::optional<FirstLayoutWidth> first = v.tree.first_layout_width(v.node);
  if (!first) return {};
  double inner = std::max(first->width - padding_border(v.s, first->parent_width).horizontal(), 0.0);
  if (inner == v.inner_w ||
      std::none_of(v.items.begin(), v.items.end(), [&](const GridItem& it) { return may_keep_first_stretch(it, v.rows); }))
    return {};
  return v.solve_columns(inner, Constraint::Definite);
}

// 4. Each item laid out in its area: resolved in it, sized, aligned and placed before the next
// one, so one record serves all.
void lay_out_items(Visit& v) {
  LayoutTree& tree = v.tree;
  LayoutOutput& out = v.out;
  std::optional<double> first_row_baseline;
  int first_row_column = std::numeric_limits<int>::max();
  auto [first_cols, first_gap] = first_layout_columns(v);
  GridResolved placing;
  for (GridItem& it : v.items) {
    it.resolved = &placing;
    // The browser finds an area's end line past the gap after its last track and takes the gap
    // back off, so an end that saturates at the longest length comes a gap short of it (and an
    // area that starts there has no size).
    auto area = [&](const std::vector<Track>& t, double gap, int a, int b) {
      double start = t[static_cast<size_t>(a)].offset;
      const Track& last = t[static_cast<size_t>(b - 1)];
      return std::pair{start, std::max(saturate_length(last.offset + last.base + gap) - gap - start, 0.0)};
    };
    auto [ax, aw] = area(v.cols, v.col_gap, it.start(kColumns), it.end(kColumns));
    auto [ay, ah] = area(v.rows, v.row_gap, it.start(kRows), it.end(kRows));
    // An area as wide as the longest length the browser holds has no size it lays an item out
    // in: the item stretches to none, its percentages resolve against none and it aligns about
    // the area's start (0 wide centred, half its width before it).
    if (aw >= kLongestLength) aw = 0.0;
    if (ah >= kLongestLength) ah = 0.0;
    Size<std::optional<double>> area_basis{aw, ah};
    it.margin() = resolve_margins(it.style, aw);
    it.pb() = padding_border(it.style, aw);
    it.sizes() = item_sizes(it.style, area_basis, it.pb());
    double w = resolve_area_keywords(tree, it, aw, ah);
    // Height: its own, stretched to the area, or its content's at the used width.
    double h;
    bool stretched_h = false;
    bool explicit_stretch = it.align.keyword == AlignKeyword::Stretch && it.margin().top && it.margin().bottom;
    // The height a stretched item takes: with the margins of the grid's first layout where the
    // item kept its width since.
    auto stretched = [&] {
      if (first_cols.empty() || !may_keep_first_stretch(it, v.rows)) return stretched_height(ah, it.margin());
      double first_aw = area_size(first_cols, first_gap, it.start(kColumns), it.end(kColumns));
      Edges first_pb = padding_border(it.style, first_aw);
      StyleSizes first_sizes = item_sizes(it.style, {first_aw, ah}, first_pb);
      double first_w = std::max(clamp_opt(*first_sizes.size.width, first_sizes.min.width, first_sizes.max.width),
                                first_pb.horizontal());
      return stretched_height(ah, first_w == w ? resolve_margins(it.style, first_aw) : it.margin());
    };
    if (has_ratio(it) && explicit_stretch && it.style.height.is_auto()) {
      // Told to stretch, a ratio box takes its area's height, also where its width carried a
      // height across the ratio: that height is only a preferred one.
      h = stretched();
      // Where the row came out just as tall as the box's own height (its content floor sized
      // the row), the stretch changes nothing and the box is laid out as unstretched: the
      // height its ratio gives stays its children's percentage basis, as in the browser.
      double natural = ratio_item_height(tree, it, w, parent_for(it.style, area_basis));
      stretched_h = std::abs(h - natural) >= 1.0 / 128.0;
      if (!stretched_h) h = natural;
    } else if (it.sizes().size.height && !height_from_own_ratio(it)) {
      h = *it.sizes().size.height;
    } else if (has_ratio(it)) {
      h = ratio_item_height(tree, it, w, parent_for(it.style, area_basis));
    } else if ((it.align.keyword == AlignKeyword::Normal || it.align.keyword == AlignKeyword::Stretch) && it.margin().top &&
               it.margin().bottom && !it.style.height.is_intrinsic()) {
      h = stretched();
      stretched_h = true;
    } else {
      LayoutInput in = size_request({w, std::nullopt}, parent_for(it.style, area_basis),
                                    {AvailableSpace::definite(w), AvailableSpace::definite(ah)}, RequestedAxis::Vertical);
      h = tree.compute_child_layout(it.node, in).size.height;
    }
    std::optional<double> before_keywords;
    if (stretched_h && has_intrinsic_height_limits(it.style)) {
      // Keyword limits compare with the content laid out in the stretched height.
      StyleSizes lengths = resolve_style_sizes(it.style, area_basis);
      before_keywords = std::max(clamp_opt(h, lengths.min.height, lengths.max.height), it.pb().vertical());
      resolve_intrinsic_heights(tree, it.node, it.style, it.sizes(), parent_for(it.style, area_basis), w, before_keywords);
    } else if (it.sizes().size.height && !height_from_own_ratio(it) && has_intrinsic_height_limits(it.style)) {
      // A set height that keyword limits change stays what the content is laid out in.
      StyleSizes lengths = resolve_style_sizes(it.style, area_basis);
      before_keywords = std::max(clamp_opt(h, lengths.min.height, lengths.max.height), it.pb().vertical());
    }
    h = std::max(clamp_opt(h, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
    if (before_keywords == h) before_keywords.reset();

    // Alignment in the area; auto margins take the free space first.
    auto place_axis = [](double origin, double area_size, double box, std::optional<double> ms, std::optional<double> me,
                         ItemAlign align) {
      double free = area_size - box - ms.value_or(0.0) - me.value_or(0.0);
      if (!ms && !me) return origin + std::max(free, 0.0) / 2.0;
      if (!ms) return origin + std::max(free, 0.0);
      if (!me) return origin + *ms;
      if (free < 0.0 && align.safety == Safety::Safe) return origin + *ms;
      return origin + *ms + free * self_fraction(align.keyword);
    };
    double x = place_axis(ax, aw, w, it.margin().left, it.margin().right, it.justify);
    double y = it.baseline_aligned ? ay + it.baseline_shim + it.margin().t()
                                  : place_axis(ay, ah, h, it.margin().top, it.margin().bottom, it.align);

    if (it.has_children) tree.note_layout_width(it.node, {w, aw});
    LayoutInput in = perform_request({w, h}, parent_for(it.style, area_basis), {AvailableSpace::definite(w), AvailableSpace::definite(h)});
    // A height the item's ratio gives from its width stays its percentage basis, however tall
    // the content made the box (see percent_basis); only a height of its own or a stretch is
    // definite as given.
    in.height_indefinite = !((it.sizes().size.height && !height_from_own_ratio(it)) || stretched_h);
    in.height_before_keywords = before_keywords;
    LayoutOutput co = tree.compute_child_layout(it.node, in);
    Point location{saturate_length(x), saturate_length(y)};
    Point rel = relative_offset(it.style, area_basis);
    location.x += rel.x;
    location.y += rel.y;
    record(tree, it.node, it.pb(), location, {w, h});
    if (it.start(kRows) == 0 && it.start(kColumns) < first_row_column) {
      first_row_column = it.start(kColumns);
      first_row_baseline = location.y + co.first_baseline_y.value_or(h);
    }
    adopt_candidates(out, co, location);
    grow_content(out, location, {w, h});
  }
  out.first_baseline_y = first_row_baseline;
}

void lay_out_hidden_children(Visit& v) {
  for (NodeId c : v.hidden) {
    LayoutInput in;
    in.run_mode = RunMode::PerformHiddenLayout;
    v.tree.compute_child_layout(c, in);
  }
}

// Absolutely positioned children wait for their containing block, their static position the
// content box aligned as its sole item would be (browsers take the content box, not the
// padding box).
void hand_up_out_of_flow(Visit& v) {
  const Style& s = v.s;
  const Edges& pb = v.pb;
  for (NodeId c : v.out_of_flow) {
    Style scratch;
    const Style& cs = v.tree.style(c, scratch);
    OutOfFlowCandidate cand;
    cand.node = c;
    cand.position = cs.position;
    cand.static_position = {pb.left, pb.top};
    cand.static_area = {v.size.width - pb.horizontal(), v.size.height - pb.vertical()};
    cand.static_align = {self_fraction(cs.justify_self.value_or(s.justify_items).keyword),
                         self_fraction(cs.align_self.value_or(s.align_items).keyword)};
    // Only the box's own vertical alignment keeps to the start where the box overflows (as
    // browsers place it).
    if (cs.align_self && cs.align_self->safety == Safety::Safe) cand.static_safe = 2;
    v.out.candidates.push_back(cand);
  }
}

// A positioned grid is the containing block of the absolutely positioned boxes below it, the
// root grid of every out-of-flow box below it: each goes into the area its grid lines name.
// Either way the grid's padding box is what the boxes below it are placed in.
void place_out_of_flow_in_areas(Visit& v) {
  const Style& s = v.s;
  const LayoutInput& input = v.input;
  LayoutOutput& out = v.out;
  Edges border = resolve_edges(s.border, input.parent.width);
  if ((s.position != Position::Static || input.is_root) && !out.candidates.empty()) {
    // Boxes placed here hand on the fixed boxes below them; the root grid places those too.
    ContainingBox padding_box{{border.left, border.top},
                              {v.size.width - border.horizontal(), v.size.height - border.vertical()}};
    std::vector<OutOfFlowCandidate> pending = std::move(out.candidates), kept;
    out.candidates.clear();
    while (!pending.empty()) {
      for (const OutOfFlowCandidate& c : pending) {
        if (c.position != Position::Absolute && !input.is_root) {
          kept.push_back(c);
          continue;
        }
        Style scratch;
        const Style& cs = v.tree.style(c.node, scratch);
        ContainingBox box = absolute_area(s, cs, v.cols, v.rows, v.placement, v.size, border, v.pb);
        OutOfFlowCandidate placed = c;
        if (std::find(v.out_of_flow.begin(), v.out_of_flow.end(), c.node) != v.out_of_flow.end()) {
          // A child of this grid with auto insets sits in its own area.
          placed.static_position = box.offset;
          placed.static_area = box.size;
        }
        place_out_of_flow_in(v.tree, placed, box, padding_box, out);
      }
      pending = std::move(out.candidates);
      out.candidates.clear();
    }
    out.candidates = std::move(kept);
  }
  out.containing_box = ContainingBox{{border.left, border.top},
                                     {v.size.width - border.horizontal(), v.size.height - border.vertical()}};
}

// The steps in order, numbered as the algorithm numbers them.
constexpr Step kSteps[] = {
    resolve_own_size,
    answer_fixed_size,
    gather_items,
    place_items_on_grid,          // 1
    find_container_width,         // 2
    size_columns,                 // 3.1
    size_rows,                    // 3.2
    size_columns_and_rows_again,  // 3.3 and 3.4
    find_container_height,
    align_grid_tracks,
    lay_out_items,                // 4
    lay_out_hidden_children,
    hand_up_out_of_flow,
    place_out_of_flow_in_areas,
};
static_assert(std::size(kSteps) == 14);

}  // namespace
}  // namespace grid

LayoutOutput compute_grid_layout(LayoutTree& tree, NodeId node, const LayoutInput& request) {
  grid::Visit v(tree, node, request);
  return run_steps(v, grid::kSteps);
}

}  // namespace layout_engine
