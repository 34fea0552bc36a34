#include "sys/layout_engine/grid_track_sizing.h"

#include <algorithm>
#include <cmath>

#include "sys/layout_engine/intrinsic.h"

namespace layout_engine::grid {

double TrackSizer::content_size(GridItem& it, bool min) {
  if (axis_ == kRows) return row_content_size(it);
  if (!min || it.style.width.kind == DimKind::MaxContent ||
      (it.style.min_width.kind != DimKind::FitContentAvailable && it.style.max_width.kind != DimKind::FitContentAvailable))
    return column_content_size(it, min);
  // The item's keyword widths were resolved at max-content, for its max-content contribution.
  // Under the min-content constraint a fit-content limit fits into no space: it is the item's
  // min-content width (unless a max-content width measures the item at max-content anyway).
  StyleSizes resolved = it.sizes();
  double min_content = content_width(tree_, it.node, AvailableSpace::min_content(), resolved.size.height,
                                     parent_for(it.style, {std::nullopt, resolved.size.height}));
  if (it.style.min_width.kind == DimKind::FitContentAvailable) it.sizes().min.width = min_content;
  if (it.style.max_width.kind == DimKind::FitContentAvailable) it.sizes().max.width = min_content;
  double w = column_content_size(it, true);
  it.sizes() = resolved;
  return w;
}

double TrackSizer::column_content_size(GridItem& it, bool min) {
  // Items resolve percentages against their grid area: unknown while columns are sized.
  if (it.sizes().size.width) {
    if (!min || it.style.width.kind != DimKind::FitContentAvailable) return own_width(tree_, it, {});
    double w = content_width(tree_, it.node, AvailableSpace::min_content(), it.sizes().size.height,
                             parent_for(it.style, {std::nullopt, it.sizes().size.height}));
    return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
  }
  if (std::optional<double> h = ratio_stretch_height(it, it.fixed_row_area))
    return std::max(clamp_opt(ratio_width_from_row(tree_, it, *h), it.sizes().min.width, it.sizes().max.width),
                    it.pb().horizontal());
  Size<std::optional<double>> known{std::nullopt, it.sizes().size.height ? it.sizes().size.height : it.row_height};
  LayoutInput in = size_request(known, Size<std::optional<double>>{},
                                {min ? AvailableSpace::min_content() : AvailableSpace::max_content(), AvailableSpace::max_content()},
                                RequestedAxis::Horizontal);
  double w = tree_.compute_child_layout(it.node, in).size.width;
  if (!has_ratio(it) || it.sizes().size.height)
    return std::max(clamp_opt(w, it.sizes().min.width, it.sizes().max.width), it.pb().horizontal());
  // The item is asked without the rows' height, so a maximum height that is a percentage of
  // them (known once the rows are sized) reaches its width only from here: carried over
  // through the ratio, it limits the content's width too.
  StyleSizes limits = with_transferred_width_limits(it.style, it.sizes(), it.pb().vertical());
  w = std::max(w, ratio_minimum_width(it));
  return std::max(clamp_opt(w, limits.min.width, limits.max.width), it.pb().horizontal());
}

double TrackSizer::row_content_size(GridItem& it) {
  // Items resolve percentages against their grid area, as wide as the column area while rows
  // are sized.
  // The rows' fixed maximums estimate the area's height for the columns only; a row with an
  // intrinsic minimum may yet come out smaller, so an item that does not fill its column's
  // width measures its height here at the width its content gives, not the estimate's.
  auto width_in_area = [&](double area_w) {
    bool estimate_holds = true;
    for (int i = it.start(kRows); i < it.end(kRows); ++i) estimate_holds &= !tracks_[static_cast<size_t>(i)].intrinsic_min();
    return item_width_in_area(tree_, it, area_w, {area_w, std::nullopt}, estimate_holds ? it.fixed_row_area : std::nullopt);
  };
  // The browser lays the item out here, a set height or not: its children take their sizes in
  // it (a childless item has none to keep).
  bool noted = notes_layouts && it.has_children;
  if (it.sizes().size.height && !height_from_own_ratio(it)) {
    if (noted) {
      double area_w = area_size(*columns_, column_gap_, it.start(kColumns), it.end(kColumns));
      tree_.note_layout_width(it.node, {width_in_area(area_w), area_w});
    }
    return std::max(clamp_opt(*it.sizes().size.height, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
  }
  double area_w = area_size(*columns_, column_gap_, it.start(kColumns), it.end(kColumns));
  Size<std::optional<double>> area{area_w, std::nullopt};
  double w = width_in_area(area_w);
  if (noted) tree_.note_layout_width(it.node, {w, area_w});
  if (it.sizes().size.height) {
    double h = ratio_item_height(tree_, it, w, parent_for(it.style, area));
    return std::max(clamp_opt(h, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
  }
  LayoutInput in = size_request({w, std::nullopt}, parent_for(it.style, area),
                                {AvailableSpace::definite(w), AvailableSpace::max_content()}, RequestedAxis::Vertical);
  double h = tree_.compute_child_layout(it.node, in).size.height;
  return std::max(clamp_opt(h, it.sizes().min.height, it.sizes().max.height), it.pb().vertical());
}

double TrackSizer::min_content(GridItem& it) {
  if (!it.min_content[axis_]) {
    double shim = axis_ == kRows ? it.baseline_shim : 0.0;
    it.min_content[axis_] = content_size(it, true) + it.margins(axis_) + shim;
  }
  return *it.min_content[axis_];
}

double TrackSizer::max_content(GridItem& it) {
  if (!it.max_content[axis_]) {
    it.max_content[axis_] = axis_ == kRows ? min_content(it) : content_size(it, false) + it.margins(axis_);
  }
  return *it.max_content[axis_];
}

// The outer size of the item's minimum size, or its min-content contribution where its own
// size is fixed (§6.6 automatic minimum size).
double TrackSizer::minimum(GridItem& it) {
  if (it.minimum[axis_]) return *it.minimum[axis_];
  bool row = axis_ == kRows;
  // A fit-content size depends on the space offered, so it is not a definite one.
  std::optional<double> preferred = row ? it.sizes().size.height : it.sizes().size.width;
  DimKind kind = (row ? it.style.height : it.style.width).kind;
  if (kind == DimKind::FitContentAvailable || kind == DimKind::FitContent) preferred.reset();
  // Nor is a size the ratio gives from the other axis: that size is still auto, as is a
  // percentage size while the tracks it refers to are sized (the ratio fills that in too).
  const Dim& own = row ? it.style.height : it.style.width;
  if (has_ratio(it) && (own.is_auto() || own.kind == DimKind::Percent)) preferred.reset();
  // A min-content or max-content height follows the content, yet is no automatic size: the item
  // contributes its content's height to its rows' base sizes.
  bool keyword_height = row && (kind == DimKind::MinContent || kind == DimKind::MaxContent);
  double value;
  if (preferred || keyword_height) {
    value = min_content(it);
  } else {
    const Dim& min_dim = row ? it.style.min_height : it.style.min_width;
    std::optional<double> specified_min = row ? it.sizes().min.height : it.sizes().min.width;
    double m;
    if (row && min_dim.is_intrinsic()) {
      // A keyword minimum height needs the item laid out; browsers take none for the rows'
      // base sizes (the rows still grow to the content where there is room).
      m = 0.0;
    } else if (!row && min_dim.kind == DimKind::FitContentAvailable) {
      // A fit-content minimum fits into no space here: the item's min-content width (it was
      // resolved at max-content, for the max-content contribution).
      m = content_width(tree_, it.node, AvailableSpace::min_content(), it.sizes().size.height,
                        parent_for(it.style, {std::nullopt, it.sizes().size.height}));
    } else if (!min_dim.is_auto()) {
      m = specified_min.value_or(0.0);
    } else if (is_scroll_container(it.style)) {
      m = 0.0;
    } else {
      // The content-based minimum applies where the item spans an auto-minimum track (and no
      // flexible track when it spans several).
      bool any_auto = false, any_flexible = false, all_fixed = true;
      double fixed_sum = gaps_in(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)));
      for (int i = it.start(axis_); i < it.end(axis_); ++i) {
        const Track& t = tracks_[static_cast<size_t>(i)];
        any_auto |= t.min.kind == DimKind::Auto;
        any_flexible |= t.flexible();
        all_fixed &= t.fixed_max();
        if (t.fixed_max()) fixed_sum += t.max.value;
      }
      if (any_auto && !(it.span(axis_) > 1 && any_flexible)) {
        m = min_content(it) - it.margins(axis_);
        std::optional<double> max_size = row ? it.sizes().max.height : it.sizes().max.width;
        if (max_size) m = std::min(m, *max_size);
        if (all_fixed) m = std::min(m, std::max(fixed_sum - it.margins(axis_), 0.0));
      } else {
        m = 0.0;
      }
    }
    value = std::max(m, it.pb_sum(axis_)) + it.margins(axis_);
  }
  it.minimum[axis_] = value;
  return value;
}

// A contribution limited by the spanned tracks' fixed maximums (fit-content() limits count as
// fixed) where every spanned track has one, and floored by the minimum contribution.
double TrackSizer::limited(GridItem& it, double contribution) {
  double fixed = gaps_in(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)));
  for (int i = it.start(axis_); i < it.end(axis_); ++i) {
    const Track& t = tracks_[static_cast<size_t>(i)];
    if (!t.fixed_max() && t.max.kind != DimKind::FitContent) return std::max(contribution, minimum(it));
    fixed += t.max.value;
  }
  return std::max(std::min(contribution, fixed), minimum(it));
}

double TrackSizer::contribution(GridItem& it, Phase phase) {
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
  return 0.0;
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
    t.planned = 0.0;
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
    double space = contribution(*it, phase) - gaps_in(static_cast<size_t>(it->start(axis_)), static_cast<size_t>(it->end(axis_)));
    for (Track* t : spanned) space -= growth ? (std::isinf(t->limit) ? t->base : t->limit) : t->base;
    if (space <= 0.0) continue;
    for (Track* t : affected_tracks) t->incurred = 0.0;
    auto affected_size = [&](const Track* t) { return growth ? (std::isinf(t->limit) ? t->base : t->limit) : t->base; };

    if (flexible_only) {
      // Flexible tracks share the space by their flex factors.
      double sum = 0.0;
      for (Track* t : affected_tracks) sum += t->max.value;
      if (sum > 0.0) {
        double share = sum >= 1.0 ? space : space * sum;
        for (Track* t : affected_tracks) t->incurred = share * (t->max.value / sum);
        if (sum < 1.0)
          for (Track* t : affected_tracks) t->incurred += (space - share) / static_cast<double>(affected_tracks.size());
      } else {
        for (Track* t : affected_tracks) t->incurred = space / static_cast<double>(affected_tracks.size());
      }
    } else {
      // Up to each track's limit first: base sizes up to the growth limits (a fit-content()
      // argument caps only the growth limit, as browsers do).
      auto limit_of = [&](const Track* t) -> double {
        if (!growth) return t->limit;
        if (!std::isinf(t->limit) && !t->infinitely_growable) return t->limit;
        if (t->max.kind == DimKind::FitContent) return t->max.value;
        return kInfinity;
      };
      auto from = static_cast<size_t>(it->start(axis_)), to = static_cast<size_t>(it->end(axis_));
      auto give = [](Track& t, double add) { t.incurred += add; };
      space = share_out(from, to, space, [](const Track& t) { return t.in_group; },
                        [&](const Track& t) { return limit_of(&t) - affected_size(&t); }, give);
      if (space > 1e-6) {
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
          if (growth && t.max.kind == DimKind::FitContent) return std::max(t.max.value - (affected_size(&t) + t.incurred), 0.0);
          return kInfinity;
        };
        share_out(from, to, space, beyond, room, give);
        space = 0.0;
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

double TrackSizer::used_sum() const {
  double s = gaps_in(0, tracks_.size());
  for (const Track& t : tracks_) s += t.base;
  return s;
}

void TrackSizer::maximize(std::optional<double> max_size) {
  std::optional<double> space = available_;
  if (!space && (constraint_ == Constraint::MaxContent || constraint_ == Constraint::Indefinite)) {
    std::vector<double> bases;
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
            [](const Track& t) { return t.limit - t.base; }, [](Track& t, double add) { t.base += add; });
}

// Shares space out over the eligible runs of tracks [from, to) as browsers do: each run takes
// its part by its track count in whole 1/64 px units, up to its room (the sum of `room` over its
// tracks, infinite for none), runs with the least room in all first, and what a run leaves goes
// to the runs after it. `give` hands each track its part; returns the space left over.
template <class Eligible, class Room, class Give>
double TrackSizer::share_out(size_t from, size_t to, double space, Eligible eligible, Room room, Give give) {
  if (!(space > 0.0)) return 0.0;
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
    double part = static_cast<double>(share) / 64.0 / static_cast<double>(n);
    for (size_t k = r.from; k < r.to; ++k) give(tracks_[k], std::min(part, std::max(room(tracks_[k]), 0.0)));
  }
  return static_cast<double>(units) / 64.0;
}

// §11.7.1: the size of 1fr over tracks [from, to) filling `space`.
double TrackSizer::find_fr_size(size_t from, size_t to, double space) const {
  std::vector<bool> inflexible(to - from, false);
  for (size_t i = from; i < to; ++i) inflexible[i - from] = !tracks_[i].flexible();
  for (;;) {
    double leftover = space - gaps_in(from, to);
    double factors = 0.0;
    for (size_t i = from; i < to; ++i) {
      if (inflexible[i - from]) leftover -= tracks_[i].base;
      else factors += tracks_[i].max.value;
    }
    double hyp = leftover / std::max(factors, 1.0);
    bool again = false;
    for (size_t i = from; i < to; ++i) {
      if (inflexible[i - from]) continue;
      if (tracks_[i].base > hyp * tracks_[i].max.value) {
        inflexible[i - from] = true;
        again = true;
      }
    }
    if (!again) return std::max(hyp, 0.0);
  }
}

void TrackSizer::expand_flexible(std::optional<double> min_size, std::optional<double> max_size) {
  bool any = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.flexible(); });
  if (!any || constraint_ == Constraint::MinContent) return;
  double fr;
  if (available_) {
    fr = find_fr_size(0, tracks_.size(), *available_);
  } else {
    fr = 0.0;
    for (const Track& t : tracks_)
      if (t.flexible()) fr = std::max(fr, t.max.value > 1.0 ? t.base / t.max.value : t.base);
    for (GridItem& it : items_) {
      if (!crosses_flexible(it)) continue;
      fr = std::max(fr, find_fr_size(static_cast<size_t>(it.start(axis_)), static_cast<size_t>(it.end(axis_)), max_content(it)));
    }
    // The container's own limits bound the grid.
    double total = gaps_in(0, tracks_.size());
    for (const Track& t : tracks_) total += t.flexible() ? std::max(t.base, fr * t.max.value) : t.base;
    if (min_size && flexible_reach_min_size && total < *min_size) fr = find_fr_size(0, tracks_.size(), *min_size);
    else if (max_size && total > *max_size) fr = find_fr_size(0, tracks_.size(), *max_size);
  }
  // Browsers hold flexible sizes in whole 1/64 px units, per run of tracks of one sizing
  // function that no item edge divides, and carry the fraction each run drops on to the next:
  // the shares add up to the space instead of drifting from it. The share and the fraction are
  // found in single precision, as the browser finds them (its rounding decides whether a third
  // of a unit carried twice makes a whole one).
  const auto fr_single = static_cast<float>(fr);
  float carried = 0.0f;
  for (size_t from = 0; from < tracks_.size();) {
    size_t to = from + 1;
    while (to < tracks_.size() && !tracks_[to].run_start) ++to;
    float factors = 0.0f;
    for (size_t i = from; i < to; ++i) {
      const Track& t = tracks_[i];
      if (t.flexible() && fr_single * t.max.value >= t.base) factors += t.max.value;
    }
    if (factors > 0.0f) {
      float share = fr_single * factors + carried;
      float whole = std::floor(share * 64.0f) / 64.0f;
      carried = share - whole;
      for (size_t i = from; i < to; ++i) {
        Track& t = tracks_[i];
        if (!t.flexible() || fr_single * t.max.value < t.base) continue;
        t.base = whole * t.max.value / factors;
      }
    }
    from = to;
  }
}

// §11.8: auto tracks share the free space; where that is indefinite, the space up to the
// grid's minimum size.
void TrackSizer::stretch_auto(std::optional<double> min_size) {
  std::optional<double> space = available_ ? available_ : min_size;
  if (!space) return;
  share_out(0, tracks_.size(), *space - used_sum(), [](const Track& t) { return t.max.kind == DimKind::Auto; },
            [](const Track&) { return kInfinity; }, [](Track& t, double add) { t.base += add; });
}

void TrackSizer::run(std::optional<double> min_size, std::optional<double> max_size, bool stretch) {
  // §11.4: initial base sizes and growth limits.
  for (Track& t : tracks_) {
    t.base = t.min.kind == DimKind::Points ? t.min.value : 0.0;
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

}  // namespace layout_engine::grid
