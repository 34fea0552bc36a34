// Grid layout (CSS Grid Layout Level 1), for border-box sizing: placement (grid_placement.cpp),
// the track sizing algorithm (§11), alignment of tracks and items (§10), and absolutely
// positioned children (§9).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sys/layout_engine/child_styles.h"
#include "sys/layout_engine/common.h"
#include "sys/layout_engine/compute.h"
#include "sys/layout_engine/grid_placement.h"
#include "sys/layout_engine/intrinsic.h"

namespace layout_engine {

using namespace detail;

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Track {
  Dim min, max;  // sizing functions, percentages already resolved or turned into auto
  float base = 0.0f;
  float limit = kInfinity;  // growth limit
  bool infinitely_growable = false;
  float planned = 0.0f;  // increase planned for the item group being distributed
  float incurred = 0.0f;  // increase one item of the group needs
  bool in_group = false;  // affected by some item of the group
  float offset = 0.0f;  // from the border box's start edge, after alignment
  // Starts a run of tracks of one sizing function that no item edge and neither end of the
  // explicit grid divides: browsers size such a run as one.
  bool run_start = false;

  bool flexible() const { return max.kind == DimKind::Fr; }
  bool intrinsic_min() const {
    return min.kind == DimKind::Auto || min.kind == DimKind::MinContent || min.kind == DimKind::MaxContent;
  }
  bool intrinsic_max() const {
    return max.kind == DimKind::Auto || max.kind == DimKind::MinContent || max.kind == DimKind::MaxContent ||
           max.kind == DimKind::FitContent;
  }
  bool max_content_max() const {
    return max.kind == DimKind::Auto || max.kind == DimKind::MaxContent || max.kind == DimKind::FitContent;
  }
  bool fixed_max() const { return max.kind == DimKind::Points; }
};

// What an item's style resolves to against the area it is measured or placed in. A run of alike
// items (one shared style expansion, areas of one size, no keyword widths or ratio) shares one
// record per pass, so the items every track-sizing step sweeps stay small however many there are.
struct GridResolved {
  AutoEdges margin;
  Edges pb;
  StyleSizes sizes;
};

struct GridItem {
  explicit GridItem(const Style& s) : style(s) {}
  NodeId node = 0;
  const Style& style;  // stays put for the container's visit (see where the items are gathered)
  GridResolved* resolved = nullptr;  // set by each pass before it reads the item
  GridArea area;  // implicit track indices
  ItemAlign justify, align;
  // Contributions per axis (outer sizes), found lazily; rows are found once columns are sized.
  std::array<std::optional<float>, 2> min_content, max_content, minimum;
  float width = 0.0f, height = 0.0f;  // used border-box size
  Point location;
  // Row baseline alignment: whether the item takes part, and the space above its margin box
  // that lines its baseline up with its row's (added to its row contribution, as CSS Grid §11.5
  // asks).
  bool baseline_aligned = false;
  float baseline_shim = 0.0f;
  // The height of the item's row area where every row it spans has a fixed maximum: the space
  // its height may stretch to before the rows are sized.
  std::optional<float> fixed_row_area;

  int start(int axis) const { return area.start[axis]; }
  int end(int axis) const { return area.end[axis]; }
  int span(int axis) const { return area.end[axis] - area.start[axis]; }
  // Written only where the record is the item's own (keyword sizes, ratios, the final placement).
  AutoEdges& margin() const { return resolved->margin; }
  Edges& pb() const { return resolved->pb; }
  StyleSizes& sizes() const { return resolved->sizes; }
  float margins(int axis) const { return axis == kColumns ? margin().l() + margin().r() : margin().t() + margin().b(); }
  float pb_sum(int axis) const { return axis == kColumns ? pb().horizontal() : pb().vertical(); }
};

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
Dim resolve_track_dim(Dim d, std::optional<float> basis, bool is_min) {
  // Browsers hold the resolved size in whole 1/64 px units, truncated (a basis a hair under a
  // whole unit from float sums still counts as that unit).
  if (d.kind == DimKind::Percent) {
    if (!basis) return Dim::auto_();
    return Dim::points(static_cast<float>(std::floor(static_cast<double>(*basis * d.value) * 64.0 + 1e-3) / 64.0));
  }
  if (is_min && (d.kind == DimKind::Fr || d.kind == DimKind::FitContent)) return Dim::auto_();
  return d;
}

float gap_value(const Dim& d, std::optional<float> basis) {
  if (d.kind == DimKind::Percent && !basis) return 0.0f;
  return std::max(resolve(d, basis).value_or(0.0f), 0.0f);
}

// How a grid sizes one axis: under a definite available size, or a min- or max-content
// constraint, or (rows of a grid whose height follows them) in an indefinite size, where tracks
// still grow to their limits but auto minimums stay minimums.
enum class Constraint : uint8_t { Definite, MinContent, MaxContent, Indefinite };

enum class Phase : uint8_t { IntrinsicMin, ContentMin, MaxContentMin, IntrinsicMax, MaxContentMax };

class TrackSizer {
 public:
  TrackSizer(LayoutTree& tree, std::vector<GridItem>& items, std::vector<Track>& tracks, int axis, float gap,
             Constraint constraint, std::optional<float> available, const std::vector<Track>* columns, float column_gap)
      : tree_(tree), items_(items), tracks_(tracks), axis_(axis), gap_(gap), constraint_(constraint),
        available_(available), columns_(columns), column_gap_(column_gap) {}

  // `stretch`: the content alignment lets auto tracks take the free space.
  void run(std::optional<float> min_size, std::optional<float> max_size, bool stretch);

 private:
  float min_content(GridItem& it);
  float max_content(GridItem& it);
  float minimum(GridItem& it);
  float contribution(GridItem& it, Phase phase);
  float limited(GridItem& it, float contribution);
  float content_size(GridItem& it, bool min);
  bool affected(const Track& t, Phase phase) const;
  void distribute(const std::vector<GridItem*>& group, Phase phase, bool flexible_only);
  void maximize(std::optional<float> max_size);
  void expand_flexible(std::optional<float> min_size, std::optional<float> max_size);
  void stretch_auto(std::optional<float> min_size);
  template <class Eligible, class Room, class Give>
  float share_out(size_t from, size_t to, float space, Eligible eligible, Room room, Give give);
  float find_fr_size(size_t from, size_t to, float space) const;
  float used_sum() const;
  float gaps_in(size_t from, size_t to) const { return to > from + 1 ? gap_ * static_cast<float>(to - from - 1) : 0.0f; }
  bool crosses_flexible(const GridItem& it) const;
  const Dim& specified_min(const GridItem& it) const;

  LayoutTree& tree_;
  std::vector<GridItem>& items_;
  std::vector<Track>& tracks_;
  int axis_;
  float gap_;
  Constraint constraint_;
  std::optional<float> available_;
  const std::vector<Track>* columns_;  // sized columns, when sizing rows
  float column_gap_;

  // Scratch lists reused across items and calls.
  struct Run {
    size_t from, to;
    int64_t room;
  };
  std::vector<Run> runs_;
  std::vector<Track*> spanned_, affected_;
};

bool stretch_keyword(AlignKeyword k) { return k == AlignKeyword::Normal || k == AlignKeyword::Stretch; }

bool has_ratio(const GridItem& it) { return it.style.aspect_ratio && *it.style.aspect_ratio > 0.0f; }

// Where `it` resolves its margins, padding and size limits as `resolved` did (the same basis,
// `same_area`; one shared style expansion, a run of alike children; no keyword width or ratio
// making the outcome depend on the item's own content or area), shares its record and says so.
bool take_resolved(const GridItem* resolved, GridItem& it, bool same_area) {
  if (!resolved || !same_area || &resolved->style != &it.style || has_intrinsic_widths(it.style) || has_ratio(it))
    return false;
  it.resolved = resolved->resolved;
  return true;
}

// The height a ratio box with no size of its own stretches to in its row area, where that area
// is known and its alignment stretches it; its width then follows from this height.
std::optional<float> ratio_stretch_height(const GridItem& it, std::optional<float> area_height) {
  if (!has_ratio(it) || it.sizes().size.width || it.sizes().size.height || !area_height) return std::nullopt;
  if (!stretch_keyword(it.align.keyword) || !it.margin().top || !it.margin().bottom) return std::nullopt;
  float h = clamp_opt(*area_height - it.margin().t() - it.margin().b(), it.sizes().min.height, it.sizes().max.height);
  return std::max(h, it.pb().vertical());
}

// Whether a ratio item without a size of its own stretches to its rows' height.
bool stretches_to_row(const GridItem& it) {
  return has_ratio(it) && it.style.width.is_auto() && it.style.height.is_auto() && stretch_keyword(it.align.keyword) &&
         !it.style.margin.top.is_auto() && !it.style.margin.bottom.is_auto();
}

// The width a ratio item takes from the height its row stretches it to, at least the content's
// min-content width (automatic minimum size).
float ratio_width_from_row(LayoutTree& tree, const GridItem& it, float height) {
  return ratio_width_with_floor(tree, it.node, it.style, ratio_width(height, *it.style.aspect_ratio), height, {},
                                AvailableSpace::definite(height), it.sizes().max.width);
}

// The item's own width, where its style gives one or its ratio carries its height over. A width
// from the ratio keeps at least to the content's min-content width (automatic minimum size).
float own_width(LayoutTree& tree, const GridItem& it, Size<std::optional<float>> parent) {
  float w = *it.sizes().size.width;
  if (has_ratio(it) && it.style.width.is_auto())
    w = ratio_width_with_floor(tree, it.node, it.style, w, it.sizes().size.height, parent, AvailableSpace::max_content(),
                               it.sizes().max.width);
  return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
}

// The height the ratio gives an item at width `w`; the content's height floors it (automatic
// minimum size).
float ratio_item_height(LayoutTree& tree, const GridItem& it, float w, Size<std::optional<float>> parent) {
  float h = ratio_height(w, *it.style.aspect_ratio);
  if (!ratio_content_floor(it.style, it.style.height, it.style.min_height)) return h;
  LayoutInput in = size_request({w, std::nullopt}, parent, {AvailableSpace::definite(w), AvailableSpace::max_content()},
                                RequestedAxis::Vertical, SizingMode::Content);
  return std::max(h, tree.compute_child_layout(it.node, in).size.height);
}

// Whether the item's height comes from its own width through its ratio; the content's height
// still floors such a height (automatic minimum size).
bool height_from_own_ratio(const GridItem& it) {
  return has_ratio(it) && it.style.height.is_auto() && ratio_content_floor(it.style, it.style.height, it.style.min_height);
}

// The width a ratio item of auto size contributes to its columns at least: its minimum height
// (the content's height at width `w` where the minimum is automatic), within its maximum
// height, carried over through the ratio.
float ratio_minimum_width(LayoutTree& tree, const GridItem& it, float w) {
  // A percentage minimum of an unknown height behaves as auto.
  Dim min = it.style.min_height.kind == DimKind::Percent && !it.sizes().min.height ? Dim::auto_() : it.style.min_height;
  float h = std::max(it.sizes().min.height.value_or(0.0f), it.pb().vertical());
  if (ratio_content_floor(it.style, it.style.height, min)) h = ratio_item_height(tree, it, w, {});
  return ratio_width(clamp_opt(h, std::nullopt, it.sizes().max.height), *it.style.aspect_ratio);
}

// The width an item takes in its column area: its own, stretched to the area, or fitted to its
// content within the area. A ratio box stretches its width only where its alignment asks for
// it, or (the default alignment) where its height is not stretched explicitly; a default
// stretch keeps to the height's limits carried over through the ratio. Otherwise a ratio box
// whose height stretches to its row takes the width of that height.
float item_width_in_area(LayoutTree& tree, GridItem& it, float area_width, Size<std::optional<float>> inner,
                         std::optional<float> area_height = std::nullopt) {
  float avail = area_width - it.margin().l() - it.margin().r();
  if (it.sizes().size.width) return own_width(tree, it, parent_for(it.style, inner));
  AlignKeyword k = it.justify.keyword;
  bool ratio = has_ratio(it);
  bool height_stretch_wins = k == AlignKeyword::Normal && it.align.keyword == AlignKeyword::Stretch && it.margin().top &&
                             it.margin().bottom;
  bool stretch = stretch_keyword(k) && it.margin().left && it.margin().right &&
                 !(ratio && (it.sizes().size.height || height_stretch_wins));
  StyleSizes limits = it.sizes();
  float w;
  if (stretch) {
    w = avail;
    if (ratio && k == AlignKeyword::Normal) limits = with_transferred_width_limits(it.style, it.sizes());
  } else if (std::optional<float> h = ratio_stretch_height(it, area_height)) {
    w = ratio_width_from_row(tree, it, *h);
  } else {
    Size<std::optional<float>> known{std::nullopt, it.sizes().size.height};
    auto measure = [&](AvailableSpace a) {
      LayoutInput in = size_request(known, parent_for(it.style, inner), {a, AvailableSpace::max_content()}, RequestedAxis::Horizontal);
      return tree.compute_child_layout(it.node, in).size.width;
    };
    float max_c = measure(AvailableSpace::max_content());
    w = max_c;
    if (max_c > avail) w = std::max(measure(AvailableSpace::min_content()), avail);
  }
  return std::max(clamp_opt(w, limits.min.width, limits.max.width), it.pb().horizontal());
}

// Resolves an item's keyword sizes in its grid area (percentages against the area where its
// height is known): widths fit the area, height limits follow the content at the item's width,
// which is returned.
float resolve_area_keywords(LayoutTree& tree, GridItem& it, float area_width,
                            std::optional<float> area_height = std::nullopt) {
  Size<std::optional<float>> area{area_width, area_height};
  resolve_intrinsic_widths(tree, it.node, it.style, it.sizes(), parent_for(it.style, area),
                           AvailableSpace::definite(area_width - it.margin().l() - it.margin().r()));
  float w = item_width_in_area(tree, it, area_width, area, area_height);
  resolve_intrinsic_heights(tree, it.node, it.style, it.sizes(), parent_for(it.style, area), w);
  return w;
}

// `of_max`: the size the area has when its tracks take their fixed maximums.
float area_size(const std::vector<Track>& tracks, float gap, int start, int end, bool of_max = false) {
  float s = 0.0f;
  for (int i = start; i < end; ++i) s += of_max ? tracks[static_cast<size_t>(i)].max.value : tracks[static_cast<size_t>(i)].base;
  return s + (end > start + 1 ? gap * static_cast<float>(end - start - 1) : 0.0f);
}

float TrackSizer::content_size(GridItem& it, bool min) {
  // Items resolve percentages against their grid area: unknown while columns are sized, as wide
  // as the column area while rows are.
  if (axis_ == kColumns) {
    if (it.sizes().size.width) {
      if (!min || it.style.width.kind != DimKind::FitContentAvailable) return own_width(tree_, it, {});
      float w = content_width(tree_, it.node, AvailableSpace::min_content(), it.sizes().size.height,
                              parent_for(it.style, {std::nullopt, it.sizes().size.height}));
      return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
    }
    if (std::optional<float> h = ratio_stretch_height(it, it.fixed_row_area))
      return std::max(clamp_opt(ratio_width_from_row(tree_, it, *h), it.sizes().min.width, it.sizes().max.width),
                      it.pb().horizontal());
    Size<std::optional<float>> known{std::nullopt, it.sizes().size.height};
    LayoutInput in = size_request(known, Size<std::optional<float>>{},
                                  {min ? AvailableSpace::min_content() : AvailableSpace::max_content(), AvailableSpace::max_content()},
                                  RequestedAxis::Horizontal);
    float w = tree_.compute_child_layout(it.node, in).size.width;
    if (has_ratio(it) && !it.sizes().size.height) w = std::max(w, ratio_minimum_width(tree_, it, w));
    return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
  }
  if (it.sizes().size.height && !height_from_own_ratio(it))
    return std::max(clamp_opt(*it.sizes().size.height, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
  float area_w = area_size(*columns_, column_gap_, it.start(kColumns), it.end(kColumns));
  Size<std::optional<float>> area{area_w, std::nullopt};
  float w = item_width_in_area(tree_, it, area_w, area, it.fixed_row_area);
  if (it.sizes().size.height) {
    float h = ratio_item_height(tree_, it, w, parent_for(it.style, area));
    return std::max(clamp_opt(h, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
  }
  LayoutInput in = size_request({w, std::nullopt}, parent_for(it.style, area),
                                {AvailableSpace::definite(w), AvailableSpace::max_content()}, RequestedAxis::Vertical);
  float h = tree_.compute_child_layout(it.node, in).size.height;
  return std::max(clamp_opt(h, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
}

float TrackSizer::min_content(GridItem& it) {
  if (!it.min_content[axis_]) {
    float shim = axis_ == kRows ? it.baseline_shim : 0.0f;
    it.min_content[axis_] = content_size(it, true) + it.margins(axis_) + shim;
  }
  return *it.min_content[axis_];
}

float TrackSizer::max_content(GridItem& it) {
  if (!it.max_content[axis_]) {
    it.max_content[axis_] = axis_ == kRows ? min_content(it) : content_size(it, false) + it.margins(axis_);
  }
  return *it.max_content[axis_];
}

// The outer size of the item's minimum size, or its min-content contribution where its own
// size is fixed (§6.6 automatic minimum size).
float TrackSizer::minimum(GridItem& it) {
  if (it.minimum[axis_]) return *it.minimum[axis_];
  bool row = axis_ == kRows;
  // A fit-content size depends on the space offered, so it is not a definite one.
  std::optional<float> preferred = row ? it.sizes().size.height : it.sizes().size.width;
  DimKind kind = (row ? it.style.height : it.style.width).kind;
  if (kind == DimKind::FitContentAvailable || kind == DimKind::FitContent) preferred.reset();
  // Nor is a size the ratio gives from the other axis: that size is still auto.
  if (has_ratio(it) && (row ? it.style.height : it.style.width).is_auto()) preferred.reset();
  // A min-content or max-content height follows the content, yet is no automatic size: the item
  // contributes its content's height to its rows' base sizes.
  bool keyword_height = row && (kind == DimKind::MinContent || kind == DimKind::MaxContent);
  float value;
  if (preferred || keyword_height) {
    value = min_content(it);
  } else {
    const Dim& min_dim = row ? it.style.min_height : it.style.min_width;
    std::optional<float> specified_min = row ? it.sizes().min.height : it.sizes().min.width;
    float m;
    if (row && min_dim.is_intrinsic()) {
      // A keyword minimum height needs the item laid out; browsers take none for the rows'
      // base sizes (the rows still grow to the content where there is room).
      m = 0.0f;
    } else if (!min_dim.is_auto()) {
      m = specified_min.value_or(0.0f);
    } else if (is_scroll_container(it.style)) {
      m = 0.0f;
    } else {
      // The content-based minimum applies where the item spans an auto-minimum track (and no
      // flexible track when it spans several).
      bool any_auto = false, any_flexible = false, all_fixed = true;
      float fixed_sum = gaps_in(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)));
      for (int i = it.start(axis_); i < it.end(axis_); ++i) {
        const Track& t = tracks_[static_cast<size_t>(i)];
        any_auto |= t.min.kind == DimKind::Auto;
        any_flexible |= t.flexible();
        all_fixed &= t.fixed_max();
        if (t.fixed_max()) fixed_sum += t.max.value;
      }
      if (any_auto && !(it.span(axis_) > 1 && any_flexible)) {
        m = min_content(it) - it.margins(axis_);
        std::optional<float> max_size = row ? it.sizes().max.height : it.sizes().max.width;
        if (max_size) m = std::min(m, *max_size);
        if (all_fixed) m = std::min(m, std::max(fixed_sum - it.margins(axis_), 0.0f));
      } else {
        m = 0.0f;
      }
    }
    value = std::max(m, it.pb_sum(axis_)) + it.margins(axis_);
  }
  it.minimum[axis_] = value;
  return value;
}

// A contribution limited by the spanned tracks' fixed maximums (fit-content() limits count as
// fixed) where every spanned track has one, and floored by the minimum contribution.
float TrackSizer::limited(GridItem& it, float contribution) {
  float fixed = gaps_in(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)));
  for (int i = it.start(axis_); i < it.end(axis_); ++i) {
    const Track& t = tracks_[static_cast<size_t>(i)];
    if (!t.fixed_max() && t.max.kind != DimKind::FitContent) return std::max(contribution, minimum(it));
    fixed += t.max.value;
  }
  return std::max(std::min(contribution, fixed), minimum(it));
}

float TrackSizer::contribution(GridItem& it, Phase phase) {
  switch (phase) {
    case Phase::IntrinsicMin:
      // Under an intrinsic constraint, the limited min-content contribution stands in for a
      // content-based minimum; items with a specified minimum size, scroll containers and items
      // crossing flexible tracks keep their minimum contributions (as browsers do).
      if ((constraint_ == Constraint::MinContent || constraint_ == Constraint::MaxContent) && !crosses_flexible(it) && specified_min(it).is_auto() &&
          !is_scroll_container(it.style))
        return limited(it, min_content(it));
      return minimum(it);
    case Phase::ContentMin:
    case Phase::IntrinsicMax: return min_content(it);
    case Phase::MaxContentMin:
      return constraint_ == Constraint::MaxContent ? limited(it, max_content(it)) : max_content(it);
    case Phase::MaxContentMax: return max_content(it);
  }
  return 0.0f;
}

bool TrackSizer::affected(const Track& t, Phase phase) const {
  switch (phase) {
    case Phase::IntrinsicMin: return t.intrinsic_min();
    case Phase::ContentMin: return t.min.kind == DimKind::MinContent || t.min.kind == DimKind::MaxContent;
    // An auto minimum takes no max-content contribution under a max-content constraint: the
    // limited min-content contribution stands in for it (contribution()), as in browsers.
    case Phase::MaxContentMin: return t.min.kind == DimKind::MaxContent;
    case Phase::IntrinsicMax: return t.intrinsic_max();
    case Phase::MaxContentMax: return t.max_content_max();
  }
  return false;
}

const Dim& TrackSizer::specified_min(const GridItem& it) const {
  return axis_ == kRows ? it.style.min_height : it.style.min_width;
}

bool TrackSizer::crosses_flexible(const GridItem& it) const {
  for (int i = it.start(axis_); i < it.end(axis_); ++i)
    if (tracks_[static_cast<size_t>(i)].flexible()) return true;
  return false;
}

// §11.5.1: distributes the extra space the items of one group need over their spanned tracks.
void TrackSizer::distribute(const std::vector<GridItem*>& group, Phase phase, bool flexible_only) {
  bool growth = phase == Phase::IntrinsicMax || phase == Phase::MaxContentMax;
  auto takes_part = [&](const Track& t) { return flexible_only ? t.flexible() && affected(t, phase) : affected(t, phase); };
  // A step no track of the axis takes part in changes nothing: the items go unswept (fixed
  // columns skip every step, auto rows the two content-minimum ones).
  if (std::none_of(tracks_.begin(), tracks_.end(), takes_part)) return;
  for (Track& t : tracks_) {
    t.planned = 0.0f;
    t.in_group = false;
  }
  // Reused from item to item: a group may hold every item of a wide grid.
  std::vector<Track*>& spanned = spanned_;
  std::vector<Track*>& affected_tracks = affected_;
  for (GridItem* it : group) {
    spanned.clear();
    affected_tracks.clear();
    for (int i = it->start(axis_); i < it->end(axis_); ++i) {
      Track& t = tracks_[static_cast<size_t>(i)];
      spanned.push_back(&t);
      if (takes_part(t)) {
        affected_tracks.push_back(&t);
        t.in_group = true;
      }
    }
    if (affected_tracks.empty()) continue;
    float space = contribution(*it, phase) - gaps_in(static_cast<size_t>(it->start(axis_)), static_cast<size_t>(it->end(axis_)));
    for (Track* t : spanned) space -= growth ? (std::isinf(t->limit) ? t->base : t->limit) : t->base;
    if (space <= 0.0f) continue;
    for (Track* t : affected_tracks) t->incurred = 0.0f;
    auto affected_size = [&](const Track* t) { return growth ? (std::isinf(t->limit) ? t->base : t->limit) : t->base; };

    if (flexible_only) {
      // Flexible tracks share the space by their flex factors.
      float sum = 0.0f;
      for (Track* t : affected_tracks) sum += t->max.value;
      if (sum > 0.0f) {
        float share = sum >= 1.0f ? space : space * sum;
        for (Track* t : affected_tracks) t->incurred = share * (t->max.value / sum);
        if (sum < 1.0f)
          for (Track* t : affected_tracks) t->incurred += (space - share) / static_cast<float>(affected_tracks.size());
      } else {
        for (Track* t : affected_tracks) t->incurred = space / static_cast<float>(affected_tracks.size());
      }
    } else {
      // Up to each track's limit first: base sizes up to the growth limits (a fit-content()
      // argument caps only the growth limit, as browsers do).
      auto limit_of = [&](const Track* t) -> float {
        if (!growth) return t->limit;
        if (!std::isinf(t->limit) && !t->infinitely_growable) return t->limit;
        if (t->max.kind == DimKind::FitContent) return t->max.value;
        return kInfinity;
      };
      auto from = static_cast<size_t>(it->start(axis_)), to = static_cast<size_t>(it->end(axis_));
      auto give = [](Track& t, float add) { t.incurred += add; };
      space = share_out(from, to, space, [](const Track& t) { return t.in_group; },
                        [&](const Track& t) { return limit_of(&t) - affected_size(&t); }, give);
      if (space > 1e-6f) {
        // Beyond the limits, to the tracks whose maximum matches the contribution being met.
        auto matches = [&](const Track& t) {
          if (phase == Phase::IntrinsicMin || phase == Phase::ContentMin) return t.intrinsic_max();
          if (phase == Phase::MaxContentMin) {
            // A fit-content() maximum counts as max-content only until it reaches its limit.
            bool fit_reached = t.max.kind == DimKind::FitContent && affected_size(&t) + t.incurred >= t.max.value;
            return t.max_content_max() && !fit_reached;
          }
          return true;
        };
        bool any = std::any_of(affected_tracks.begin(), affected_tracks.end(), [&](const Track* t) { return matches(*t); });
        auto beyond = [&](const Track& t) { return t.in_group && (!any || matches(t)); };
        auto room = [&](const Track& t) {
          if (growth && t.max.kind == DimKind::FitContent) return std::max(t.max.value - (affected_size(&t) + t.incurred), 0.0f);
          return kInfinity;
        };
        share_out(from, to, space, beyond, room, give);
        space = 0.0f;
      }
    }
    for (Track* t : affected_tracks) t->planned = std::max(t->planned, t->incurred);
  }
  // The affected sizes take the planned increases; an infinite growth limit becomes finite.
  for (Track& t : tracks_) {
    if (!t.in_group) continue;
    if (!growth) {
      t.base += t.planned;
    } else if (std::isinf(t.limit)) {
      t.limit = t.base + t.planned;
      // Only spanning items mark a track infinitely growable (§11.5 step 3); single-span items
      // set its growth limit outright (step 2).
      if (phase == Phase::IntrinsicMax && group.front()->span(axis_) > 1) t.infinitely_growable = true;
    } else {
      t.limit += t.planned;
    }
  }
}

float TrackSizer::used_sum() const {
  float s = gaps_in(0, tracks_.size());
  for (const Track& t : tracks_) s += t.base;
  return s;
}

void TrackSizer::maximize(std::optional<float> max_size) {
  std::optional<float> space = available_;
  if (!space && (constraint_ == Constraint::MaxContent || constraint_ == Constraint::Indefinite)) {
    std::vector<float> bases;
    for (Track& t : tracks_) {
      bases.push_back(t.base);
      t.base = std::max(t.base, t.limit);
    }
    // Rows of a grid whose height follows them take their limits even past its maximum height
    // (the content overflows, as in browsers); only an intrinsic width keeps to the maximum.
    if (!max_size || constraint_ == Constraint::Indefinite || used_sum() <= *max_size) return;
    // Too large for the maximum size: undo and fill up to it instead.
    for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i].base = bases[i];
    space = max_size;
  }
  if (!space) return;
  share_out(0, tracks_.size(), *space - used_sum(), [](const Track&) { return true; },
            [](const Track& t) { return t.limit - t.base; }, [](Track& t, float add) { t.base += add; });
}

// Shares space out over the eligible runs of tracks [from, to) as browsers do: each run takes
// its part by its track count in whole 1/64 px units, up to its room (the sum of `room` over its
// tracks, infinite for none), runs with the least room in all first, and what a run leaves goes
// to the runs after it. `give` hands each track its part; returns the space left over.
template <class Eligible, class Room, class Give>
float TrackSizer::share_out(size_t from, size_t to, float space, Eligible eligible, Room room, Give give) {
  if (!(space > 0.0f)) return 0.0f;
  std::vector<Run>& runs = runs_;
  runs.clear();
  int64_t count = 0;
  for (size_t i = from; i < to;) {
    size_t j = i + 1;
    while (j < to && !tracks_[j].run_start) ++j;
    if (eligible(tracks_[i])) {
      double r = 0.0;
      for (size_t k = i; k < j; ++k) r += static_cast<double>(room(tracks_[k]));
      int64_t units = std::numeric_limits<int64_t>::max();
      if (!std::isinf(r)) units = std::max<int64_t>(static_cast<int64_t>(std::floor(r * 64.0 + 1e-3)), 0);
      runs.push_back({i, j, units});
      count += static_cast<int64_t>(j - i);
    }
    i = j;
  }
  if (runs.empty()) return space;
  std::stable_sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.room < b.room; });
  auto units = static_cast<int64_t>(std::floor(static_cast<double>(space) * 64.0 + 1e-3));
  for (const Run& r : runs) {
    auto n = static_cast<int64_t>(r.to - r.from);
    int64_t share = std::min(units * n / count, r.room);
    units -= share;
    count -= n;
    auto part = static_cast<float>(static_cast<double>(share) / 64.0 / static_cast<double>(n));
    for (size_t k = r.from; k < r.to; ++k) give(tracks_[k], std::min(part, std::max(room(tracks_[k]), 0.0f)));
  }
  return static_cast<float>(static_cast<double>(units) / 64.0);
}

// §11.7.1: the size of 1fr over tracks [from, to) filling `space`.
float TrackSizer::find_fr_size(size_t from, size_t to, float space) const {
  std::vector<bool> inflexible(to - from, false);
  for (size_t i = from; i < to; ++i) inflexible[i - from] = !tracks_[i].flexible();
  for (;;) {
    float leftover = space - gaps_in(from, to);
    float factors = 0.0f;
    for (size_t i = from; i < to; ++i) {
      if (inflexible[i - from]) leftover -= tracks_[i].base;
      else factors += tracks_[i].max.value;
    }
    float hyp = leftover / std::max(factors, 1.0f);
    bool again = false;
    for (size_t i = from; i < to; ++i) {
      if (inflexible[i - from]) continue;
      if (tracks_[i].base > hyp * tracks_[i].max.value) {
        inflexible[i - from] = true;
        again = true;
      }
    }
    if (!again) return std::max(hyp, 0.0f);
  }
}

void TrackSizer::expand_flexible(std::optional<float> min_size, std::optional<float> max_size) {
  bool any = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.flexible(); });
  if (!any || constraint_ == Constraint::MinContent) return;
  float fr;
  if (available_) {
    fr = find_fr_size(0, tracks_.size(), *available_);
  } else {
    fr = 0.0f;
    for (const Track& t : tracks_)
      if (t.flexible()) fr = std::max(fr, t.max.value > 1.0f ? t.base / t.max.value : t.base);
    for (GridItem& it : items_) {
      if (!crosses_flexible(it)) continue;
      fr = std::max(fr, find_fr_size(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)), max_content(it)));
    }
    // The container's own limits bound the grid.
    float total = gaps_in(0, tracks_.size());
    for (const Track& t : tracks_) total += t.flexible() ? std::max(t.base, fr * t.max.value) : t.base;
    if (min_size && total < *min_size) fr = find_fr_size(0, tracks_.size(), *min_size);
    else if (max_size && total > *max_size) fr = find_fr_size(0, tracks_.size(), *max_size);
  }
  // Browsers hold flexible sizes in whole 1/64 px units, per run of tracks no item edge
  // divides, and carry the fraction each run drops on to the next: the shares add up to the
  // space instead of drifting from it.
  std::vector<bool> edge(tracks_.size() + 1, false);
  for (const GridItem& it : items_) {
    edge[std::min(static_cast<size_t>(it.start(axis_)), tracks_.size())] = true;
    edge[std::min(static_cast<size_t>(it.end(axis_)), tracks_.size())] = true;
  }
  double carried = 0.0;
  for (size_t from = 0; from < tracks_.size();) {
    size_t to = from + 1;
    while (to < tracks_.size() && !edge[to]) ++to;
    double units = carried;
    double factors = 0.0;
    for (size_t i = from; i < to; ++i) {
      const Track& t = tracks_[i];
      if (!t.flexible() || fr * t.max.value < t.base) continue;
      units += static_cast<double>(fr) * static_cast<double>(t.max.value) * 64.0;
      factors += static_cast<double>(t.max.value);
    }
    if (factors > 0.0) {
      double whole = std::floor(units);
      carried = units - whole;
      for (size_t i = from; i < to; ++i) {
        Track& t = tracks_[i];
        if (!t.flexible() || fr * t.max.value < t.base) continue;
        t.base = static_cast<float>(whole / 64.0 * static_cast<double>(t.max.value) / factors);
      }
    }
    from = to;
  }
}

// §11.8: auto tracks share the free space; where that is indefinite, the space up to the
// grid's minimum size.
void TrackSizer::stretch_auto(std::optional<float> min_size) {
  std::optional<float> space = available_ ? available_ : min_size;
  if (!space) return;
  share_out(0, tracks_.size(), *space - used_sum(), [](const Track& t) { return t.max.kind == DimKind::Auto; },
            [](const Track&) { return kInfinity; }, [](Track& t, float add) { t.base += add; });
}

void TrackSizer::run(std::optional<float> min_size, std::optional<float> max_size, bool stretch) {
  // §11.4: initial base sizes and growth limits.
  for (Track& t : tracks_) {
    t.base = t.min.kind == DimKind::Points ? t.min.value : 0.0f;
    t.limit = t.max.kind == DimKind::Points ? t.max.value : kInfinity;
    t.limit = std::max(t.limit, t.base);
    t.infinitely_growable = false;
  }

  // §11.5: intrinsic sizes, items grouped by span; items crossing flexible tracks last.
  int most = 0;
  for (const GridItem& it : items_) most = std::max(most, it.span(axis_));
  for (int span = 1; span <= most; ++span) {
    std::vector<GridItem*> group;
    for (GridItem& it : items_)
      if (it.span(axis_) == span && !crosses_flexible(it)) group.push_back(&it);
    if (group.empty()) continue;
    distribute(group, Phase::IntrinsicMin, false);
    distribute(group, Phase::ContentMin, false);
    distribute(group, Phase::MaxContentMin, false);
    for (Track& t : tracks_) {
      t.limit = std::max(t.limit, t.base);
      // The mark holds for the next step of the same group only.
      t.infinitely_growable = false;
    }
    distribute(group, Phase::IntrinsicMax, false);
    distribute(group, Phase::MaxContentMax, false);
  }
  std::vector<GridItem*> flexible_group;
  for (GridItem& it : items_)
    if (crosses_flexible(it)) flexible_group.push_back(&it);
  if (!flexible_group.empty()) {
    distribute(flexible_group, Phase::IntrinsicMin, true);
    distribute(flexible_group, Phase::ContentMin, true);
    distribute(flexible_group, Phase::MaxContentMin, true);
    for (Track& t : tracks_) t.limit = std::max(t.limit, t.base);
  }
  for (Track& t : tracks_)
    if (std::isinf(t.limit)) t.limit = t.base;

  maximize(max_size);
  expand_flexible(min_size, max_size);
  if (stretch) stretch_auto(min_size);
}

// Baseline self-alignment in rows: the items of one start row that align by their first
// baselines share them; each gets the shim that puts its baseline at the group's lowest. A box
// without a baseline takes its border box's bottom edge; auto margins opt an item out.
void align_row_baselines(LayoutTree& tree, std::vector<GridItem>& items, const std::vector<Track>& cols, float col_gap) {
  // Sized at the first aligned item: most grids have none, and this runs at every row sizing.
  std::vector<float> above;
  std::vector<std::optional<float>> row_max;
  for (size_t i = 0; i < items.size(); ++i) {
    GridItem& it = items[i];
    it.baseline_aligned = it.align.keyword == AlignKeyword::Baseline && it.margin().top && it.margin().bottom;
    it.baseline_shim = 0.0f;
    if (!it.baseline_aligned) continue;
    if (above.empty()) above.resize(items.size(), 0.0f);
    float area_w = area_size(cols, col_gap, it.start(kColumns), it.end(kColumns));
    Size<std::optional<float>> area{area_w, std::nullopt};
    float w = item_width_in_area(tree, it, area_w, area);
    std::optional<float> own_h = it.sizes().size.height;
    LayoutOutput o = tree.compute_child_layout(
        it.node, perform_request({w, own_h}, parent_for(it.style, area),
                                 {AvailableSpace::definite(w), AvailableSpace::max_content()}));
    float h = std::max(clamp_opt(own_h.value_or(o.size.height), it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
    above[i] = it.margin().t() + o.first_baseline_y.value_or(h);
    size_t row = static_cast<size_t>(it.start(kRows));
    if (row_max.size() <= row) row_max.resize(row + 1);
    row_max[row] = std::max(row_max[row].value_or(0.0f), above[i]);
  }
  if (above.empty()) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].baseline_aligned) items[i].baseline_shim = *row_max[static_cast<size_t>(items[i].start(kRows))] - above[i];
}

// Where an item alignment puts a box in its area's free space (0 start, 0.5 centre, 1 end).
float self_fraction(AlignKeyword k) {
  switch (k) {
    case AlignKeyword::End:
    case AlignKeyword::SelfEnd:
    case AlignKeyword::FlexEnd: return 1.0f;
    case AlignKeyword::Center: return 0.5f;
    default: return 0.0f;
  }
}

// Content distribution over tracks: the offset before the first track and the extra space
// between tracks. The space between is held in whole 1/64 px units, as browsers hold it, so
// its remainder stays at the end.
std::pair<float, float> distribute_tracks(ContentAlign a, float free, size_t count) {
  ContentKeyword k = a.keyword;
  bool spaced = k == ContentKeyword::SpaceAround || k == ContentKeyword::SpaceEvenly;
  if (free < 0.0f && (a.safety == Safety::Safe || spaced || k == ContentKeyword::SpaceBetween)) return {0.0f, 0.0f};
  switch (k) {
    case ContentKeyword::SpaceBetween:
      return {0.0f, count > 1 ? layout_unit(free / static_cast<float>(count - 1)) : 0.0f};
    case ContentKeyword::SpaceAround: {
      float between = count > 0 ? layout_unit(free / static_cast<float>(count)) : 0.0f;
      return {between / 2.0f, between};
    }
    case ContentKeyword::SpaceEvenly: {
      float between = layout_unit(free / static_cast<float>(count + 1));
      return {between, between};
    }
    case ContentKeyword::End:
    case ContentKeyword::FlexEnd: return {free, 0.0f};
    case ContentKeyword::Center: return {free / 2.0f, 0.0f};
    default: return {0.0f, 0.0f};
  }
}

// Sets each track's offset from the border box's start edge.
void align_tracks(std::vector<Track>& tracks, float gap, float inner, float start_pad, ContentAlign align) {
  float used = tracks.size() > 1 ? gap * static_cast<float>(tracks.size() - 1) : 0.0f;
  for (const Track& t : tracks) used += t.base;
  auto [initial, between] = distribute_tracks(align, inner - used, tracks.size());
  float cursor = start_pad + initial;
  for (Track& t : tracks) {
    t.offset = cursor;
    cursor += t.base + gap + between;
  }
}

bool stretches(ContentAlign a) { return a.keyword == ContentKeyword::Normal || a.keyword == ContentKeyword::Stretch; }

bool has_percent_tracks(const std::vector<TrackSize>& templ, const std::vector<TrackSize>& autos) {
  auto pct = [](const TrackSize& t) { return t.min.kind == DimKind::Percent || t.max.kind == DimKind::Percent; };
  return std::any_of(templ.begin(), templ.end(), pct) || std::any_of(autos.begin(), autos.end(), pct);
}

std::vector<Track> make_tracks(const Style& s, int axis, const GridPlacementResult& placement, std::optional<float> basis) {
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

// The containing block an absolutely positioned child finds in the grid: the area between its
// resolved lines, the padding edges where a side is auto.
ContainingBox absolute_area(const Style& s, const Style& child, const std::vector<Track>& cols, const std::vector<Track>& rows,
                            const GridPlacementResult& placement, Size<float> size, const Edges& border, const Edges& pb) {
  ContainingBox box;
  std::array<const std::vector<Track>*, 2> tracks{&cols, &rows};
  std::array<float, 2> lo{border.left, border.top};
  std::array<float, 2> hi{size.width - border.right, size.height - border.bottom};
  for (int axis = 0; axis < 2; ++axis) {
    GridAxisLines lines = grid_axis_lines(s, axis);
    auto [a, b] = definite_lines(lines, axis == kColumns ? child.grid_column : child.grid_row);
    const std::vector<Track>& t = *tracks[axis];
    int first = placement.first_line[axis];
    int count = static_cast<int>(t.size());
    float start = lo[axis], end = hi[axis];
    // A line outside the implicit grid counts as auto.
    // Where each line sits; a grid without tracks has its one line where its content alignment
    // puts an empty grid in the content box.
    auto line_position = [&](int i) {
      if (count == 0) {
        float inner = axis == kColumns ? size.width - pb.horizontal() : size.height - pb.vertical();
        float start = axis == kColumns ? pb.left : pb.top;
        return start + distribute_tracks(axis == kColumns ? s.justify_content : s.align_content, inner, 0).first;
      }
      if (i < count) return t[static_cast<size_t>(i)].offset;
      return t.back().offset + t.back().base;
    };
    if (a && *a - first >= 0 && *a - first <= count) start = line_position(*a - first);
    if (b && *b - first >= 0 && *b - first <= count) {
      int i = *b - first;
      end = i == 0 ? line_position(0) : t[static_cast<size_t>(i - 1)].offset + t[static_cast<size_t>(i - 1)].base;
    }
    if (axis == kColumns) {
      box.offset.x = start;
      box.size.width = std::max(end - start, 0.0f);
    } else {
      box.offset.y = start;
      box.size.height = std::max(end - start, 0.0f);
    }
  }
  return box;
}

}  // namespace

LayoutOutput compute_grid_layout(LayoutTree& tree, NodeId node, const LayoutInput& request) {
  Style container_scratch;
  const Style& s = tree.style(node, container_scratch);
  const LayoutInput input = resolve_own_intrinsic(tree, node, s, request);
  bool perform = input.run_mode == RunMode::PerformLayout;
  Edges pb = padding_border(s, input.parent.width);
  StyleSizes csizes;
  bool height_from_ratio = false;
  Size<std::optional<float>> known = own_known_size(s, input, pb, &csizes, &height_from_ratio);
  std::optional<float> height_by_ratio = ratio_height_as_minimum(known, csizes, height_from_ratio);
  if (!perform && known.width && known.height && !input.measures_content_height)
    return LayoutOutput::from_size({*known.width, *known.height});

  // Gather the items.
  std::vector<GridItem> items;
  std::vector<NodeId> hidden, out_of_flow;
  uint32_t n = tree.child_count(node);
  items.reserve(n);
  ChildStyles styles(tree);
  for (uint32_t i = 0; i < n; ++i) {
    NodeId c = tree.child(node, i);
    const Style& cs = styles.of(c);
    if (cs.display == Display::None || is_out_of_flow(cs.position)) {
      (cs.display == Display::None ? hidden : out_of_flow).push_back(c);
      continue;
    }
    GridItem& it = items.emplace_back(cs);
    it.node = c;
    it.justify = cs.justify_self.value_or(s.justify_items);
    it.align = cs.align_self.value_or(s.align_items);
  }
  // The records each pass resolves its items into, at most one per item: reserved in full so
  // that the items' pointers into it stay put while a pass adds to it.
  std::vector<GridResolved> records;
  records.reserve(items.size());
  auto own_record = [&](GridItem& it) { it.resolved = &records.emplace_back(); };
  std::vector<const Style*> item_styles;
  for (const GridItem& it : items) item_styles.push_back(&it.style);
  GridPlacementResult placement = place_grid_items(s, item_styles);
  for (size_t i = 0; i < items.size(); ++i) {
    GridArea a = placement.areas[i];
    for (int ax = 0; ax < 2; ++ax) {
      a.start[ax] -= placement.first_line[ax];
      a.end[ax] -= placement.first_line[ax];
    }
    items[i].area = a;
  }
  if (std::any_of(items.begin(), items.end(), has_ratio)) {
    std::optional<float> inner_h = opt_sub(known.height, pb.vertical());
    std::vector<Track> row_functions = make_tracks(s, kRows, placement, inner_h);
    float gap = gap_value(s.row_gap, inner_h);
    for (GridItem& it : items) {
      bool fixed = true;
      for (int i = it.start(kRows); i < it.end(kRows); ++i) fixed &= row_functions[static_cast<size_t>(i)].fixed_max();
      if (has_ratio(it) && fixed) it.fixed_row_area = area_size(row_functions, gap, it.start(kRows), it.end(kRows), true);
    }
  }

  // `rows`: the sized rows, once known, against which the items' percentage heights resolve.
  auto solve_columns = [&](std::optional<float> inner_width, Constraint constraint,
                           const std::vector<Track>* rows = nullptr, float row_gap = 0.0f) {
    float gap = gap_value(s.column_gap, inner_width);
    std::vector<Track> cols = make_tracks(s, kColumns, placement, inner_width);
    const GridItem* resolved = nullptr;  // the last item resolved in full (see `take_resolved`)
    std::optional<float> resolved_h;
    records.clear();
    for (GridItem& it : items) {
      std::optional<float> area_h;
      if (rows) area_h = area_size(*rows, row_gap, it.start(kRows), it.end(kRows));
      if (area_h && stretches_to_row(it)) it.fixed_row_area = area_h;
      if (!take_resolved(resolved, it, area_h == resolved_h)) {
        resolved = &it;
        resolved_h = area_h;
        own_record(it);
        it.margin() = resolve_margins(it.style, std::nullopt);
        it.pb() = padding_border(it.style, std::nullopt);
        it.sizes() = resolve_style_sizes(it.style, {std::nullopt, area_h});
        // Column contributions take a keyword width at its max-content; fit-content gives its
        // min-content contribution apart (content_size).
        resolve_intrinsic_widths(tree, it.node, it.style, it.sizes(), parent_for(it.style, {std::nullopt, area_h}),
                                 AvailableSpace::max_content());
      }
      it.min_content = {};
      it.max_content = {};
      it.minimum = {};
    }
    TrackSizer sizer(tree, items, cols, kColumns, gap, constraint, inner_width, nullptr, 0.0f);
    std::optional<float> min_w = opt_sub(csizes.min.width, pb.horizontal());
    std::optional<float> max_w = opt_sub(csizes.max.width, pb.horizontal());
    if (input.sizing != SizingMode::Inherent) {
      // A grid with no children at all still stretches its automatic and flexible columns to
      // its minimum width when its content is measured (a flex line takes that as its basis).
      min_w = n == 0 ? opt_sub(resolve_style_sizes(s, input.parent).min.width, pb.horizontal()) : std::nullopt;
      max_w = std::nullopt;
    }
    sizer.run(inner_width ? std::nullopt : min_w, inner_width ? std::nullopt : max_w, stretches(s.justify_content));
    return std::pair{cols, gap};
  };
  auto columns_width = [](const std::vector<Track>& cols, float gap) {
    float w = cols.size() > 1 ? gap * static_cast<float>(cols.size() - 1) : 0.0f;
    for (const Track& t : cols) w += t.base;
    return w;
  };

  // Rows, with every item's width known from its column area.
  // The grid's own percentages resolve against a height it was given even where its items'
  // would not.
  std::optional<float> inner_h = known.height ? opt_sub(known.height, pb.vertical()) : std::nullopt;
  // A stretched grid measured for its keyword height limits lays its rows out in the stretched
  // height, flexible rows filling it (as browsers measure it), though that height is not its own.
  if (!inner_h && input.height_before_keywords) inner_h = std::max(*input.height_before_keywords - pb.vertical(), 0.0f);
  float row_gap = gap_value(s.row_gap, inner_h);
  std::vector<Track> rows;
  // What percentage rows resolve against while the grid has no height yet (a ratio's height).
  std::optional<float> row_percent_basis;
  // Items measured for the rows: percentages of their heights resolve as auto here, whatever a
  // pass over the columns resolved them against.
  auto items_for_rows = [&](const std::vector<Track>& cols, float col_gap) {
    const GridItem* resolved = nullptr;
    float resolved_w = 0.0f;
    records.clear();
    for (GridItem& it : items) {
      float area_w = area_size(cols, col_gap, it.start(kColumns), it.end(kColumns));
      if (!take_resolved(resolved, it, area_w == resolved_w && !has_intrinsic_height_limits(it.style))) {
        resolved = &it;
        resolved_w = area_w;
        own_record(it);
        it.sizes() = resolve_style_sizes(it.style, {area_w, std::nullopt});
        it.margin() = resolve_margins(it.style, area_w);
        it.pb() = padding_border(it.style, area_w);
        if (has_intrinsic_widths(it.style) || has_intrinsic_height_limits(it.style))
          resolve_area_keywords(tree, it, area_w, it.fixed_row_area);
      }
      it.min_content[kRows] = it.max_content[kRows] = it.minimum[kRows] = std::nullopt;
    }
  };
  auto solve_rows = [&](const std::vector<Track>& cols, float col_gap, Constraint open = Constraint::Indefinite) {
    rows = make_tracks(s, kRows, placement, inner_h ? inner_h : row_percent_basis);
    items_for_rows(cols, col_gap);
    align_row_baselines(tree, items, cols, col_gap);
    std::optional<float> min_h, max_h;
    if (!inner_h && input.sizing == SizingMode::Inherent && open == Constraint::Indefinite) {
      min_h = opt_sub(csizes.min.height, pb.vertical());
      max_h = opt_sub(csizes.max.height, pb.vertical());
    }
    TrackSizer sizer(tree, items, rows, kRows, row_gap, inner_h ? Constraint::Definite : open, inner_h, &cols, col_gap);
    sizer.run(min_h, max_h, stretches(s.align_content));
  };
  // The columns' width under a content constraint. Ratio items that stretch to their rows are as
  // wide as their rows' height carries over: those rows are sized at the first columns, then the
  // columns once more against them (the stretch a row gives is no lasting fixed area).
  auto content_columns_width = [&](Constraint constraint) {
    auto [first, gap] = solve_columns(std::nullopt, constraint);
    if (std::none_of(items.begin(), items.end(), stretches_to_row)) return columns_width(first, gap);
    std::vector<std::optional<float>> fixed;
    for (const GridItem& it : items) fixed.push_back(it.fixed_row_area);
    solve_rows(first, gap);
    auto [again, again_gap] = solve_columns(std::nullopt, constraint, &rows, row_gap);
    for (size_t i = 0; i < items.size(); ++i) items[i].fixed_row_area = fixed[i];
    return columns_width(again, again_gap);
  };
  // The container's width when nothing fixes it: its content's, fitted into the available space.
  if (!known.width) {
    AvailableSpace aw = input.available.width;
    float content;
    if (aw.kind == AvailableSpace::Kind::MinContent) {
      content = content_columns_width(Constraint::MinContent);
    } else {
      content = content_columns_width(Constraint::MaxContent);
      if (aw.is_definite()) {
        AutoEdges m = resolve_margins(s, input.parent.width);
        float avail = aw.value - m.l() - m.r() - pb.horizontal();
        if (content > avail) content = std::max(content_columns_width(Constraint::MinContent), avail);
      }
    }
    float w = content + pb.horizontal();
    if (input.sizing == SizingMode::Inherent) {
      // A ratio carries the height's limits (and the padding and border) over to this width.
      StyleSizes limits = with_transferred_width_limits(s, csizes, pb.vertical());
      w = clamp_opt(w, limits.min.width, limits.max.width);
    }
    known.width = std::max(w, pb.horizontal());
  }
  if (!perform && input.axis == RequestedAxis::Horizontal) return LayoutOutput::from_size({*known.width, known.height.value_or(0.0f)});

  float inner_w = *known.width - pb.horizontal();
  Size<std::optional<float>> inner = percent_basis(s, {known.width, height_by_ratio}, pb, input);
  inner.width = inner_w;
  auto [cols, col_gap] = solve_columns(inner_w, Constraint::Definite);
  // Items measured for the rows span the space content distribution puts between their columns
  // too (browsers place the columns before they size the rows).
  auto area_gap = [&] {
    return col_gap + distribute_tracks(s.justify_content, inner_w - columns_width(cols, col_gap), cols.size()).second;
  };
  float row_col_gap = area_gap();

  // A height the ratio gives is definite for the rows, floored by their min-content height
  // (the automatic minimum size) within the maximum height; so also where the grid is measured
  // for its content at a given width, unless a column asks for its content under a min-content
  // height (its flex basis: the rows at their content sizes).
  std::optional<float> ratio_box_height;
  if (input.sizing == SizingMode::Content && s.aspect_ratio && *s.aspect_ratio > 0.0f && input.known.width &&
      !known.height && s.height.is_auto() && input.available.height.kind != AvailableSpace::Kind::MinContent) {
    height_by_ratio = ratio_height_within_limits(s, *known.width, input, pb);
  }
  if ((height_from_ratio || height_by_ratio) && !inner_h) {
    // The content floor sizes percentage rows against the height the ratio gives.
    row_percent_basis = *height_by_ratio - pb.vertical();
    solve_rows(cols, row_col_gap, Constraint::MinContent);
    float floor = columns_width(rows, row_gap) + pb.vertical();
    ratio_box_height = std::max(*height_by_ratio, clamp_opt(floor, std::nullopt, csizes.max.height));
    inner_h = *ratio_box_height - pb.vertical();
    row_gap = gap_value(s.row_gap, inner_h);
  }
  solve_rows(cols, row_col_gap);
  // CSS Grid §11.1 step 3: items whose percentage heights resolve against the rows just sized
  // may contribute differently to the columns; those are sized once more, then the rows.
  // So it is for ratio items that stretch to their rows: their widths follow the rows' height.
  bool height_from_rows = std::any_of(items.begin(), items.end(), [](const GridItem& it) {
    return it.style.height.kind == DimKind::Percent || it.style.min_height.kind == DimKind::Percent ||
           it.style.max_height.kind == DimKind::Percent || stretches_to_row(it);
  });
  if (height_from_rows) {
    auto [again, again_gap] = solve_columns(inner_w, Constraint::Definite, &rows, row_gap);
    bool changed = false;
    for (size_t i = 0; i < cols.size(); ++i) changed |= again[i].base != cols[i].base;
    if (changed) {
      cols = std::move(again);
      row_col_gap = area_gap();
      solve_rows(cols, row_col_gap);
    }
  }
  float rows_height = columns_width(rows, row_gap);
  float height = known.height && !input.measures_content_height ? *known.height : rows_height + pb.vertical();
  if (ratio_box_height) height = *ratio_box_height;
  if (!known.height && input.sizing == SizingMode::Inherent) height = clamp_opt(height, csizes.min.height, csizes.max.height);
  height = std::max(height, pb.vertical());
  bool flexible_clamped = std::any_of(rows.begin(), rows.end(), [](const Track& t) { return t.flexible(); }) &&
                          height != rows_height + pb.vertical();
  if (!inner_h && (has_percent_tracks(s.grid_template_rows, s.grid_auto_rows) || flexible_clamped)) {
    // Percentage rows sized as auto found the height; now they resolve against it (as browsers
    // do). So flexible rows are sized again in a height their grid's limits changed.
    float final_inner = height - pb.vertical();
    row_gap = gap_value(s.row_gap, final_inner);
    rows = make_tracks(s, kRows, placement, final_inner);
    items_for_rows(cols, row_col_gap);
    TrackSizer sizer(tree, items, rows, kRows, row_gap, Constraint::Definite, final_inner, &cols, row_col_gap);
    sizer.run(std::nullopt, std::nullopt, stretches(s.align_content));
  }
  Size<float> size{*known.width, height};

  LayoutOutput out = LayoutOutput::from_size(size);
  if (!perform) return out;

  // Tracks into place, then items into their areas.
  align_tracks(cols, col_gap, inner_w, pb.left, s.justify_content);
  align_tracks(rows, row_gap, height - pb.vertical(), pb.top, s.align_content);
  std::optional<float> first_row_baseline;
  int first_row_column = std::numeric_limits<int>::max();
  // Each item is resolved in its own area and placed before the next one: one record serves all.
  GridResolved placing;
  for (GridItem& it : items) {
    it.resolved = &placing;
    auto area = [&](const std::vector<Track>& t, int a, int b) {
      float start = t[static_cast<size_t>(a)].offset;
      const Track& last = t[static_cast<size_t>(b - 1)];
      return std::pair{start, last.offset + last.base - start};
    };
    auto [ax, aw] = area(cols, it.start(kColumns), it.end(kColumns));
    auto [ay, ah] = area(rows, it.start(kRows), it.end(kRows));
    Size<std::optional<float>> area_basis{aw, ah};
    it.sizes() = resolve_style_sizes(it.style, area_basis);
    it.margin() = resolve_margins(it.style, aw);
    it.pb() = padding_border(it.style, aw);
    float w = resolve_area_keywords(tree, it, aw, ah);
    // Height: its own, stretched to the area, or its content's at the used width.
    float h;
    bool stretched_h = false;
    if (it.sizes().size.height && !height_from_own_ratio(it)) {
      h = *it.sizes().size.height;
    } else if (has_ratio(it)) {
      h = ratio_item_height(tree, it, w, parent_for(it.style, area_basis));
    } else if ((it.align.keyword == AlignKeyword::Normal || it.align.keyword == AlignKeyword::Stretch) && it.margin().top &&
               it.margin().bottom && !it.style.height.is_intrinsic()) {
      h = ah - it.margin().t() - it.margin().b();
      stretched_h = true;
    } else {
      LayoutInput in = size_request({w, std::nullopt}, parent_for(it.style, area_basis),
                                    {AvailableSpace::definite(w), AvailableSpace::definite(ah)}, RequestedAxis::Vertical);
      h = tree.compute_child_layout(it.node, in).size.height;
    }
    std::optional<float> before_keywords;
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
    auto place_axis = [](float origin, float area_size, float box, std::optional<float> ms, std::optional<float> me,
                         ItemAlign align) {
      float free = area_size - box - ms.value_or(0.0f) - me.value_or(0.0f);
      if (!ms && !me) return origin + std::max(free, 0.0f) / 2.0f;
      if (!ms) return origin + std::max(free, 0.0f);
      if (!me) return origin + *ms;
      if (free < 0.0f && align.safety == Safety::Safe) return origin + *ms;
      return origin + *ms + free * self_fraction(align.keyword);
    };
    float x = place_axis(ax, aw, w, it.margin().left, it.margin().right, it.justify);
    float y = it.baseline_aligned ? ay + it.baseline_shim + it.margin().t()
                                  : place_axis(ay, ah, h, it.margin().top, it.margin().bottom, it.align);

    LayoutInput in = perform_request({w, h}, parent_for(it.style, area_basis), {AvailableSpace::definite(w), AvailableSpace::definite(h)});
    in.height_indefinite = !(it.sizes().size.height || stretched_h);
    in.height_before_keywords = before_keywords;
    LayoutOutput co = tree.compute_child_layout(it.node, in);
    Point location{x, y};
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

  for (NodeId c : hidden) {
    LayoutInput in;
    in.run_mode = RunMode::PerformHiddenLayout;
    tree.compute_child_layout(c, in);
  }

  // Absolutely positioned children wait for their containing block, their static position the
  // content box aligned as its sole item would be (browsers take the content box, not the
  // padding box).
  Edges border = resolve_edges(s.border, input.parent.width);
  for (NodeId c : out_of_flow) {
    Style scratch;
    const Style& cs = tree.style(c, scratch);
    OutOfFlowCandidate cand;
    cand.node = c;
    cand.position = cs.position;
    cand.static_position = {pb.left, pb.top};
    cand.static_area = {size.width - pb.horizontal(), size.height - pb.vertical()};
    cand.static_align = {self_fraction(cs.justify_self.value_or(s.justify_items).keyword),
                         self_fraction(cs.align_self.value_or(s.align_items).keyword)};
    // Only the box's own vertical alignment keeps to the start where the box overflows (as
    // browsers place it).
    if (cs.align_self && cs.align_self->safety == Safety::Safe) cand.static_safe = 2;
    out.candidates.push_back(cand);
  }
  // A positioned grid is the containing block of the absolutely positioned boxes below it, the
  // root grid of every out-of-flow box below it: each goes into the area its grid lines name.
  if ((s.position != Position::Static || input.is_root) && !out.candidates.empty()) {
    // Boxes placed here hand on the fixed boxes below them; the root grid places those too.
    ContainingBox padding_box{{border.left, border.top}, {size.width - border.horizontal(), size.height - border.vertical()}};
    std::vector<OutOfFlowCandidate> pending = std::move(out.candidates), kept;
    out.candidates.clear();
    while (!pending.empty()) {
      for (const OutOfFlowCandidate& c : pending) {
        if (c.position != Position::Absolute && !input.is_root) {
          kept.push_back(c);
          continue;
        }
        Style scratch;
        const Style& cs = tree.style(c.node, scratch);
        ContainingBox box = absolute_area(s, cs, cols, rows, placement, size, border, pb);
        OutOfFlowCandidate placed = c;
        if (std::find(out_of_flow.begin(), out_of_flow.end(), c.node) != out_of_flow.end()) {
          // A child of this grid with auto insets sits in its own area.
          placed.static_position = box.offset;
          placed.static_area = box.size;
        }
        place_out_of_flow_in(tree, placed, box, padding_box, out);
      }
      pending = std::move(out.candidates);
      out.candidates.clear();
    }
    out.candidates = std::move(kept);
  }
  out.containing_box = ContainingBox{{border.left, border.top},
                                     {size.width - border.horizontal(), size.height - border.vertical()}};
  return out;
}

}  // namespace layout_engine
