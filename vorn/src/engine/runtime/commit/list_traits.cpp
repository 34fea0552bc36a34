/*
 * Finds the nodes with rare features and records them as a bit mask per index. A full scan, a
 * carry from the previous list and an extension over added nodes all go through `look_at`, which
 * tests each node with `traits_of` and appends in index order. The carry copies entries for reused
 * runs and looks only at the gaps between them, so its cost follows what was built anew.
 */
#include "vorn/src/engine/runtime/commit/list_traits.h"

#include <algorithm>

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/text_spec/text_spec.h"

namespace vorn::runtime::list_traits {

live::Source* image_source(const types::Node& node) {
  const auto& image = node.visual.cold->image;
  if (!image || !image->pixels) return nullptr;
  return image->pixels->source().get();
}

live::LiveText* live_text(const types::Node& node) { return node.text ? node.text->rare->live.get() : nullptr; }

uint16_t traits_of(const types::Node& n) {
  uint16_t t = 0;
  if (n.cold->sticky) t |= kSticky;
  if (n.visual.marks.cache_layer != 0) t |= kCachedLayer;
  if (n.visual.marks.hover_group != 0) t |= kHoverGroup;
  if (n.focus && n.focus->on_key_up) t |= kKeyUpHandler;
  if (!n.cold->live.empty() || live_text(n) || image_source(n)) t |= kLiveSource;
  if (n.handlers->modal) t |= kModal;
  if (n.cold->scroll) t |= kScroll;
  if (n.own_time_scale != 1.0f) t |= kTimeScale;  // a NaN scale counts as differing from 1
  if (n.cold->image_ratio) t |= kImageRatio;
  if (n.cold->loop_spec) t |= kLoop;
  // A pace of zero counts as a reveal; a negative one does not.
  if (n.text && n.text->pace >= 0) t |= kReveal;
  if (n.quiet_mount) t |= kQuietMount;
  if (n.cold->growth) t |= kGrowth;
  return t;
}

namespace {

void look_at(std::span<const types::Node> nodes, size_t from, size_t to, Traits& out) {
  for (size_t i = from; i < to; ++i)
    if (const uint16_t t = traits_of(nodes[i])) {
      out.entries.push_back({uint32_t(i), t});
      out.any |= t;
    }
}

}  // namespace

void scan(std::span<const types::Node> nodes, Traits& out) {
  out.entries.clear();
  out.any = 0;
  out.count = nodes.size();
  look_at(nodes, 0, nodes.size(), out);
}

void carry(const Traits& previous, std::span<const memo_reuse::MovedSpan> carried, std::span<const types::Node> nodes,
           size_t live_count, Traits& out) {
  // `out` must not be the same object as `previous`: this clear would empty the entries the runs
  // below are copied from.
  out.entries.clear();
  out.any = 0;
  out.count = nodes.size();
  live_count = std::min(live_count, nodes.size());
  // The runs in the order of the new list; one that does not fit either list is looked at.
  thread_local std::vector<memo_reuse::MovedSpan> runs;
  runs.clear();
  // Each start is checked before it is subtracted, so the unsigned differences cannot wrap.
  for (const memo_reuse::MovedSpan& s : carried)
    if (s.len != 0 && s.new_start <= live_count && s.len <= live_count - s.new_start &&
        s.old_start <= previous.count && s.len <= previous.count - s.old_start)
      runs.push_back(s);
  const auto by_start = [](const auto& a, const auto& b) { return a.new_start < b.new_start; };
  if (!std::is_sorted(runs.begin(), runs.end(), by_start)) std::sort(runs.begin(), runs.end(), by_start);
  size_t cursor = 0;
  for (const memo_reuse::MovedSpan& s : runs) {
    // With runs 2 to 4 and 4 to 6, the cursor is 5 after the first, so only nodes 5 and 6 are
    // looked at and node 4 gets no second entry.
    if (s.new_start < cursor) {  // runs that overlap: what the later one adds is looked at
      const size_t end = s.new_start + s.len;
      if (end > cursor) look_at(nodes, cursor, end, out), cursor = end;
      continue;
    }
    look_at(nodes, cursor, s.new_start, out);
    // Needs `previous.entries` sorted by index, an order this function keeps in `out` for the next
    // carry.
    const auto from = std::lower_bound(previous.entries.begin(), previous.entries.end(), s.old_start,
                                       [](const Entry& e, size_t i) { return e.index < i; });
    for (auto e = from; e != previous.entries.end() && e->index < s.old_start + s.len; ++e) {
      // For a run moved from 10 to 4, old entry 12 becomes 6.
      out.entries.push_back({uint32_t(e->index - s.old_start + s.new_start), e->traits});
      out.any |= e->traits;
    }
    cursor = s.new_start + s.len;
  }
  // Covers the nodes after the last run and the exiting records, as no accepted run reaches past
  // `live_count`.
  look_at(nodes, cursor, nodes.size(), out);
}

void extend(std::span<const types::Node> nodes, Traits& out) {
  // Read before `count` is overwritten; if the list has not grown, nothing is looked at.
  const size_t from = std::min(out.count, nodes.size());
  out.count = nodes.size();
  look_at(nodes, from, nodes.size(), out);
}

}  // namespace vorn::runtime::list_traits
