/*
 * Lays out a long stack of keyed rows by adding up their heights, and picks the slice to mount. A
 * new key list is first built into separate tables, then swapped in by replace, carrying over what
 * was known of the rows that stay. Heights and the gap feed sums(), a running total rebuilt on
 * demand once dirty_ is set. Scroll positions are looked up in it by binary search, and select or
 * hold turns the result into a window, the space around it and an anchor. The free functions at
 * the end derive height limits for children from their styles.
 */
#include "vorn/src/view/el/virtual_list.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/src/fatal.h"
#include "vorn/src/view/el/el.h"

namespace vorn::el::virtual_list {

std::string DuplicateRowKey::display() const { return fmt::format("row key \"{}\" appears more than once", key); }

// Works on fresh tables and leaves the list untouched, so a duplicate found halfway needs no
// undoing. A row already known keeps its height, its measured flag and its older stamp; only a new
// row gets the stamp passed in, which mounts_quietly later relies on.
std::expected<VirtualList::Rebuilt, DuplicateRowKey> VirtualList::rebuild(const std::vector<std::string>& keys,
                                                                          uint64_t stamp) const {
  Rebuilt out;
  out.index.reserve(keys.size());
  out.stamps.reserve(keys.size());
  out.heights.reserve(keys.size());
  for (uint64_t i = 0; i < keys.size(); ++i) {
    Entry entry{false, estimate, i};
    uint64_t row_stamp = stamp;
    if (auto old = index_.find(keys[i]); old != index_.end()) {
      entry.measured = old->second.measured;
      entry.height = old->second.height;
      row_stamp = stamps_[old->second.position];
    }
    if (!out.index.emplace(keys[i], entry).second) return std::unexpected(DuplicateRowKey{keys[i]});
    out.stamps.push_back(row_stamp);
    out.heights.push_back(entry.height);
  }
  return out;
}

std::optional<RowAnchor> VirtualList::replace(std::vector<std::string> keys, Rebuilt rebuilt, bool keep_anchor,
                                              float offset) {
  std::optional<RowAnchor> found;
  // This has to run before the members are overwritten, because first_row_at and sums() must still
  // describe the old layout.
  if (keep_anchor) {
    // In the old layout: the first row at the offset that survives into the new list.
    for (uint64_t i = first_row_at(offset); i < keys_.size(); ++i) {
      if (!rebuilt.index.contains(keys_[i])) continue;
      const float top = top_padding + sums()[i];
      // A survivor that starts below the viewport is no use as an anchor, and later ones lie lower
      // still, so the search ends here either way.
      if (top < offset + viewport) found = RowAnchor{keys_[i], top};
      break;
    }
  }
  if (keys != keys_) {
    keys_changed = true;
    if (keep_anchor) {
      // With keep_anchor this is narrower than in the other branch: rows that survive only above
      // the offset or below the viewport do not count.
      survivors = found.has_value();
    } else {
      survivors = std::any_of(keys_.begin(), keys_.end(), [&](const auto& k) { return rebuilt.index.contains(k); });
    }
  }
  keys_ = std::move(keys);
  // The remembered hash is tied to row numbers, which may now stand for other keys.
  keys_hash_.reset();
  index_ = std::move(rebuilt.index);
  stamps_ = std::move(rebuilt.stamps);
  heights_ = std::move(rebuilt.heights);
  dirty_ = true;
  return found;
}

uint64_t VirtualList::keys_hash(uint64_t lo, uint64_t hi) const {
  if (keys_hash_ && keys_hash_->lo == lo && keys_hash_->hi == hi) return keys_hash_->hash;
  FxState h;
  for (uint64_t r = lo; r <= hi; ++r) h.write_str(keys_[r]);
  keys_hash_ = KeysHash{lo, hi, h.finish()};
  return keys_hash_->hash;
}

std::optional<RowAnchor> VirtualList::set_keys(std::vector<std::string> keys, uint64_t stamp, bool keep_anchor,
                                               float offset) {
  auto rebuilt = rebuild(keys, stamp);
  if (!rebuilt) fatal(kKeysNotUnique);
  return replace(std::move(keys), std::move(*rebuilt), keep_anchor, offset);
}

std::expected<std::optional<RowAnchor>, DuplicateRowKey> VirtualList::try_set_keys(std::vector<std::string> keys,
                                                                                  uint64_t stamp, bool keep_anchor,
                                                                                  float offset) {
  auto rebuilt = rebuild(keys, stamp);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  return replace(std::move(keys), std::move(*rebuilt), keep_anchor, offset);
}

std::vector<std::string> unique_row_keys(std::vector<std::string> keys) {
  // Holds every original key from the start, so a suffix cannot collide with a key further down:
  // "a", "a", "a#2" becomes "a", "a#3", "a#2".
  FxHashSet<std::string> taken(keys.begin(), keys.end());
  FxHashSet<std::string> seen;
  for (std::string& key : keys) {
    if (seen.insert(key).second) continue;
    for (uint64_t n = 2;; ++n) {
      std::string candidate = fmt::format("{}#{}", key, n);
      if (!taken.contains(candidate)) {
        key = std::move(candidate);
        break;
      }
    }
    taken.insert(key);
    seen.insert(key);
  }
  return keys;
}

std::optional<uint64_t> VirtualList::index_of(std::string_view key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  return it->second.position;
}

float VirtualList::height(std::string_view key) const {
  auto it = index_.find(key);
  return it != index_.end() && it->second.measured ? it->second.height : estimate;
}

void VirtualList::set_height(std::string_view key, float measured) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  // Set even when the height equals the estimate, so that a later set_estimate leaves this row
  // alone.
  it->second.measured = true;
  if (it->second.height != measured) {
    it->second.height = measured;
    heights_[it->second.position] = measured;
    dirty_ = true;
  }
}

void VirtualList::set_gap(float value) {
  if (value == gap) return;
  // The sums include the gap, so writing the field without setting dirty_ would leave them stale.
  gap = value;
  dirty_ = true;
}

void VirtualList::set_estimate(float value) {
  if (value == estimate) return;
  estimate = value;
  // The height is stored both in the entry and in heights_, and the two must change together:
  // sums() reads only heights_, while rebuild carries over the entry's.
  for (auto& [key, entry] : index_) {
    if (entry.measured) continue;
    entry.height = value;
    heights_[entry.position] = value;
  }
  dirty_ = true;
}

// Element i is the top of row i without the top padding, and the last element is the total with
// one gap too many. Heights 20 and 30 with gap 4 give 0, 24, 58. A later call may rewrite the
// vector behind the returned reference.
const std::vector<float>& VirtualList::sums() {
  if (dirty_ || sums_.size() != keys_.size() + 1) {
    sums_.assign(keys_.size() + 1, 0.0f);
    for (size_t i = 0; i < keys_.size(); ++i) sums_[i + 1] = sums_[i] + heights_[i] + gap;
    dirty_ = false;
  }
  return sums_;
}

// The top of row i, or the content's end for i at or past the count: 54 rather than 58 for heights
// 20 and 30 with gap 4.
float VirtualList::prefix(uint64_t i) {
  const auto& s = sums();
  const uint64_t n = keys_.size();
  if (i >= n && n > 0) return s[n] - gap;  // the content has no trailing gap
  return s[std::min<uint64_t>(i, n)];
}

// The bottom of the row before i, so it takes an exclusive end: with heights 20 and 30 and gap 4,
// row_end(1) is 20 while prefix(1) is 24.
float VirtualList::row_end(uint64_t i) { return i == 0 ? 0.0f : sums()[std::min<uint64_t>(i, keys_.size())] - gap; }

float VirtualList::max_offset() {
  // Content shorter than the viewport gives 0, which also keeps the bounds of the std::clamp calls
  // in order.
  return std::max(0.0f, top_padding + prefix(keys_.size()) + bottom_padding - viewport);
}

// Returns the first row whose bottom lies below y, or the row count if none does. A y inside a gap
// gives the row after it. The search needs bottoms that never decrease from row to row.
uint64_t VirtualList::first_row_at(float y) {
  const auto& s = sums();
  uint64_t lo = 0, hi = keys_.size();
  while (lo < hi) {  // rows whose bottom is at or above y
    const uint64_t mid = (lo + hi) / 2;
    if (top_padding + s[mid + 1] - gap <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Serves as an exclusive end: a row whose top is exactly at y is left out.
uint64_t VirtualList::rows_starting_before(float y) {
  const auto& s = sums();
  uint64_t lo = 0, hi = keys_.size();
  while (lo < hi) {
    const uint64_t mid = (lo + hi) / 2;
    if (top_padding + s[mid] < y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::pair<uint64_t, uint64_t> VirtualList::visible_range(bool stick, float offset) {
  if (keys_.empty()) return {0, 0};
  const float limit = max_offset();
  const float y = stick ? limit : std::clamp(offset, 0.0f, limit);
  const uint64_t first = first_row_at(y);
  // The maximum keeps the end from falling before the first row, for instance with zero-height
  // rows and no viewport height.
  return {first, std::max(rows_starting_before(y + viewport), first)};
}

std::pair<uint64_t, uint64_t> VirtualList::overscan(float offset) {
  // Two viewports on either side of the visible part: with a viewport of 100 and offset 500, the
  // range covers 300 to 800.
  return {first_row_at(offset - 2 * viewport), rows_starting_before(offset + 3 * viewport)};
}

std::optional<RowAnchor> VirtualList::first_visible(float offset) {
  const uint64_t i = first_row_at(offset);
  if (i >= keys_.size()) return std::nullopt;
  return RowAnchor{keys_[i], top_padding + sums()[i]};
}

// Prefers the first visible row with a measured height and falls back to the first row at the
// offset. The fallback uses the offset as given, not clamped, so past the last row there is no
// anchor.
std::optional<RowAnchor> VirtualList::anchor_at(float offset) {
  const auto [first, end] = visible_range(false, offset);
  for (uint64_t i = first; i < end; ++i) {
    auto it = index_.find(keys_[i]);
    if (it == index_.end()) fatal(kNoEntryForKey);
    if (it->second.measured) return RowAnchor{keys_[i], top_padding + sums()[i]};
  }
  return first_visible(offset);
}

// How far the anchor row has moved since its top was recorded: recorded at 100 and now at 130
// gives 30. A missing anchor or a removed row gives 0.
float VirtualList::anchor_delta() {
  if (!anchor || index_.empty()) return 0;
  auto it = index_.find(anchor->key);
  if (it == index_.end()) return 0;
  return top_padding + prefix(it->second.position) - anchor->top;
}

void VirtualList::select(bool stick, const FxHashSet<std::string>* held, float offset) {
  const float limit = max_offset();
  const float y = stick ? limit : std::clamp(offset, 0.0f, limit);
  auto [start, end] = overscan(y);

  if (held) {
    // Incremental lists: rows mounted last pass come free; new rows only up to half a viewport.
    const auto [f, g] = std::pair{start, end};
    const uint64_t t = first_row_at(y);
    const uint64_t v = std::max(rows_starting_before(y + viewport), t);
    const float budget = viewport / 2;
    start = t;
    // The budget is checked before a row is added, so the last one may overshoot: with a viewport
    // of 100, new rows of 30 without a gap stop after two, at 60. Each direction has its own
    // budget, and the walk ends at the first new row it cannot afford, which keeps the window
    // unbroken.
    for (float taken = 0; start > f;) {
      const uint64_t row = start - 1;
      if (!held->contains(keys_[row])) {
        if (taken >= budget) break;
        taken += heights_[row] + gap;
      }
      start = row;
    }
    end = v;
    for (float taken = 0; end < g;) {
      if (!held->contains(keys_[end])) {
        if (taken >= budget) break;
        taken += heights_[end] + gap;
      }
      ++end;
    }
  }

  // Rows the runtime wants kept are mounted too when they are near the window.
  for (const std::string& key : kept_keys) {
    auto it = index_.find(key);
    if (it == index_.end()) continue;
    const uint64_t p = it->second.position;
    if (p < start) {
      const float window_top = top_padding + sums()[start];
      // Distance is taken from the window as widened so far, so an earlier kept key can bring a
      // later one into reach. All rows in between are mounted as well.
      if (window_top - (top_padding + sums()[p]) <= 2 * viewport) start = p;
    } else if (p >= end) {
      const float window_bottom = top_padding + row_end(end);
      if (top_padding + sums()[p + 1] - gap - window_bottom <= 2 * viewport) end = p + 1;
    }
  }

  anchor = stick ? std::nullopt : anchor_at(y);
  // A list stuck to its bottom keeps at least 32 rows mounted above its end.
  if (stick) start = std::min(start, end >= 32 ? end - 32 : 0);
  place(start, std::max(end, start));
}

float VirtualList::place(uint64_t start, uint64_t end) {
  window_start = start;
  window_end = std::max(end, start);
  space_above = prefix(start);
  // For an empty window the bottom is its own top, so the two spaces still add up to the full
  // content. With rows 20 and 30, gap 4 and window [0, 1), the bottom is 20 and the space below
  // 34.
  const float bottom = window_end == window_start ? prefix(start) : sums()[window_end] - gap;
  space_below = prefix(keys_.size()) - bottom;
  return bottom;
}

// Keeps the same row numbers mounted, cut to the current count, and refreshes only the anchor and
// the spaces, for when heights or keys changed but no new window is wanted.
float VirtualList::hold(bool stick, float offset) {
  anchor = stick ? std::nullopt : anchor_at(std::min(offset, max_offset()));
  const uint64_t n = keys_.size();
  return place(std::min(window_start, n), std::min(window_end, n));
}

bool VirtualList::needs_window(bool force, float offset) {
  const uint64_t n = keys_.size();
  if (n == 0) return false;
  if (force) return window_end != n;
  // An incremental select adds only about half a viewport of new rows per side, so it has to be
  // asked for earlier. An edge already at the end of the list never triggers.
  const float margin = viewport * (incremental ? 1.75f : 0.5f);
  if (window_start > 0 && offset < space_above + top_padding + margin) return true;
  if (window_end < n && offset + viewport > top_padding + row_end(window_end) - margin) return true;
  return false;
}

// Mounted height that lies outside the overscan range, as total and part above. Window [2, 20)
// with overscan [5, 15) counts rows 2 to 4 and 15 to 19.
std::pair<float, float> VirtualList::spare(bool stick, float offset) {
  if (stick || keys_.empty()) return {0, 0};
  const auto [f, g] = overscan(std::min(offset, max_offset()));
  const float above = std::max(0.0f, prefix(std::min(window_end, f)) - prefix(std::min(window_start, f)));
  const float below =
      std::max(0.0f, row_end(window_end) - row_end(std::min(window_end, std::max(g, window_start))));
  return {above + below, above};
}

bool VirtualList::mounts_quietly(uint64_t position, uint64_t stamp) {
  const std::string& key = keys_[position];
  // A row whose stamp is not older than the one given came in with it, and is recorded in
  // entered_keys. After a key change an older row must also be in held_keys to count as quiet.
  if (stamps_[position] < stamp && (!keys_changed || held_keys.contains(key))) return true;
  entered_keys.insert(key);
  return false;
}

// --- style helpers ---

namespace {
using vorn_layout::style::CompactStyle;
using layout_engine::Dim;
using layout_engine::DimKind;
using FullStyle = layout_engine::Style;

bool is_length(const Dim& d) { return d.kind == DimKind::Points; }
float length_or(const Dim& d, float fallback) { return is_length(d) ? d.value : fallback; }
bool hidden(const FullStyle& s) { return s.display == layout_engine::Display::None; }
bool out_of_flow(const FullStyle& s) { return layout_engine::is_out_of_flow(s.position); }

// The minimum is applied last and wins a conflict: height 50 with maximum 30 and minimum 40 gives
// 40.
float clamp_to_limits(float h, const FullStyle& row) {
  if (is_length(row.max_height)) h = std::min(h, row.max_height.value);
  if (is_length(row.min_height)) h = std::max(h, row.min_height.value);
  return h;
}

bool is_flex_column(const FullStyle& s) {
  return s.display == layout_engine::Display::Flex && (s.flex_direction == layout_engine::FlexDirection::Column ||
                                                       s.flex_direction == layout_engine::FlexDirection::ColumnReverse);
}

// Height a row claims whatever its content. A growing row claims none, and one without a length
// height still claims its minimum.
float fixed_height_of(const FullStyle& row) {
  if (hidden(row) || out_of_flow(row) || row.flex_grow > 0) return 0;
  return clamp_to_limits(length_or(row.height, 0), row);
}

float gap_y_of(const FullStyle& list) {
  if (!is_flex_column(list) || list.flex_wrap != layout_engine::FlexWrap::NoWrap) return 0;
  return length_or(list.row_gap, 0);
}
}  // namespace

float gap_y(const CompactStyle& list) {
  FullStyle scratch;
  return gap_y_of(list.read(scratch));
}

float fixed_height(const CompactStyle& row) {
  FullStyle scratch;
  return fixed_height_of(row.read(scratch));
}

float height_bound(float height, const CompactStyle& row) {
  FullStyle scratch;
  const FullStyle& s = row.read(scratch);
  // The row's own length height replaces the one passed in; the limits apply to either.
  return clamp_to_limits(length_or(s.height, height), s);
}

ChildBounds child_bounds(const CompactStyle& list_style, bool unbounded, std::span<const El> children,
                         float available) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  if (unbounded) return {kInf, kInf, 0, false};
  FullStyle scratch;
  const FullStyle& list = list_style.read(scratch);
  ChildBounds out{available, available, 0, false};
  out.content -= length_or(list.padding.top, 0) + length_or(list.padding.bottom, 0);  // percentages count 0
  if (is_flex_column(list) && children.size() > 1) {
    size_t in_flow = 0;
    for (const El& child : children) {
      FullStyle child_scratch;
      const FullStyle& c = child.style.read(child_scratch);
      if (!hidden(c) && !out_of_flow(c)) ++in_flow;
      out.fixed_total += fixed_height_of(c);
    }
    // Gaps lie only between children in flow, and the condition keeps the unsigned count from
    // wrapping when there are none. With 300 available, padding 10 and 10, three children and gap
    // 5, content is 270.
    out.content -= float(in_flow > 0 ? in_flow - 1 : 0) * gap_y_of(list);
    out.has_fixed = true;
  }
  return out;
}

float ChildBounds::of(const El& child) const {
  FullStyle scratch;
  const FullStyle& s = child.style.read(scratch);
  float budget;
  if (out_of_flow(s)) {
    // A child out of flow is bounded only when both insets are lengths, and by the full available
    // height, since padding does not reduce it.
    budget = is_length(s.inset.top) && is_length(s.inset.bottom) ? available - s.inset.top.value - s.inset.bottom.value
                                                                 : std::numeric_limits<float>::infinity();
  } else if (has_fixed) {
    // Takes off what the siblings claim but not the child's own share: content 270 and fixed
    // heights 40 and 60 leave 210 for the first and 170 for a third child without one.
    budget = content - (fixed_total - fixed_height_of(s));
  } else {
    budget = content;
  }
  return std::max(budget, 0.0f);
}

}  // namespace vorn::el::virtual_list
