// Layout reads against a node list: where a node is, the answer to a read key, the boxes of a
// text range and of the selection, and the checks that decide whether answers moved.
#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/anchor.h"
#include "vorn/src/engine/runtime/commit/key_path.h"
#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky/anchored.h"
#include "vorn/src/engine/runtime/commit/text_layout/text_layout.h"
#include "vorn/src/text/engine/cursor.h"

namespace vorn::runtime {

using layout_read::Answer;
using vorn_motion::props::NodeId;
using layout_read::Rect;
using layout_read::LayoutRead;
using layout_read::SELECTION_LAYOUT_KEY;
using layout_read::WINDOW_LAYOUT_PREFIX;

namespace {

// The function-local static gives `placed` an lvalue of the same type as `scrolling.states`, so
// its conditional binds a reference to either map without copying one.
const FxHashMap<NodeId, types::ScrollState>& no_scrolls() {
  static const FxHashMap<NodeId, types::ScrollState> empty;
  return empty;
}

// Byte offsets of the full text as offsets of the drawn (shortened) text.
std::pair<uint32_t, uint32_t> onto_drawn(const types::Node& node, uint32_t s, uint32_t e) {
  // The elided bytes [g, h) are drawn as k ellipsis bytes. A start inside the gap snaps to before
  // the ellipsis and an end inside it to after, so a range touching hidden text covers the whole
  // ellipsis. With g = 10, h = 30 and k = 3, the range 15..20 becomes 10..13, and 40 becomes 23.
  // Offsets up to g stay as they are, and h is subtracted only from offsets of at least h, so the
  // unsigned arithmetic cannot wrap.
  if (!node.elided_range) return {s, e};
  const auto g = uint32_t(node.elided_range->first), h = uint32_t(node.elided_range->second);
  constexpr uint32_t k = text_layout::kEllipsisBytes;
  if (s > g) s = s < h ? g : s - h + g + k;
  if (e > g) e = e < h ? g + k : e - h + g + k;
  return {s, e};
}

// Boxes of a drawn text range with the text drawn in the box `rect`; the origin is the one
// drawing uses, so boxes sit exactly under the glyphs.
template <class Emit>
void range_boxes_at(const types::Node& node, uint32_t s, uint32_t e, layout_read::Rect rect, float scale, Emit emit) {
  // Both `text` and `text_layout` are dereferenced unchecked, so callers must test them first. The
  // layout's boxes are in device pixels; dividing by `scale` brings them into the units of `rect`.
  const auto& layout = *node.text_layout;
  const auto origin = text_layout::text_extent(node, *node.text, layout, rect, scale).origin;
  for (const auto& lb : text::cursor::range_boxes(layout, s, e, true)) {
    const auto& b = lb.box;
    emit(origin[0] + float(b.x0) / scale, origin[1] + float(b.y0) / scale, float((b.x1 - b.x0) / double(scale)),
         float((b.y1 - b.y0) / double(scale)));
  }
}

}  // namespace

// Starts from the node's layout position and collects in `ox` and `oy` what must be subtracted:
// scroll offsets count positive, an anchored box's displacement negative. Without `in_window` no
// scrolling is applied, but anchoring still is.
Rect Runtime::placed(std::span<const types::Node> list, size_t i, bool in_window) const {
  if (i >= list.size()) vorn::fatal("placed: node index out of range");
  const types::Node& node = list[i];
  const auto& r = node.layout_result;
  float ox = 0, oy = 0;
  // The walk starts at the parent because a node's own scroll offset moves its content, not
  // itself. A node that is itself anchored skips the walk, since its position comes from its
  // anchor target.
  if (in_window && node.parent && !anchor::anchor_of(node)) {
    for (std::optional<size_t> p = node.parent; p; p = list[*p].parent) {
      if (auto s = scrolling.states.find(list[*p].id); s != scrolling.states.end()) {
        ox += float(s->second.offset_x);
        oy += float(s->second.offset_y);
      }
      // The check follows the addition on purpose: an anchored ancestor's own scrolling still
      // moves the node inside it, while scrolling further out reaches that ancestor only through
      // its target.
      if (anchor::anchor_of(list[*p])) break;
    }
  }
  // Finds the nearest anchored node, beginning with the node itself, and carries everything inside
  // along with it. For a node at x 120 in an anchored box laid out at 100 but placed at 140, with
  // 30 scrolled inside the box, `ox` is 30 - 40 = -10 and the result is 130. The search ends at
  // that first anchor even when its target is not found; then no displacement is applied.
  for (std::optional<size_t> a = i; a; a = list[*a].parent) {
    const anchor::Anchor* anchor = anchor::anchor_of(list[*a]);
    if (!anchor) continue;
    if (auto t = anchor::anchor_index(list, *a, *anchor)) {
      const auto& scrolls = in_window ? scrolling.states : no_scrolls();
      const auto target = sticky::anchored_target(list, scrolls, *t, window.viewport[0], window.viewport[1]);
      const auto& ar = list[*a].layout_result;
      const auto at = anchor::anchor_position(*anchor, target, ar[6], ar[7], window.viewport[0], window.viewport[1]);
      ox -= at[0] - ar[0];
      oy -= at[1] - ar[1];
    }
    break;
  }
  return {r[0] - ox, r[1] - oy, r[6], r[7]};
}

// Answers one read key; an empty answer means nothing in the list matches. The selection key is
// also answered empty here, because its boxes form a list that `layout_moved` compares separately.
Answer Runtime::layout_of(std::span<const types::Node> list, const key_index::KeyIndex* index,
                          std::string_view key) const {
  if (key == SELECTION_LAYOUT_KEY) return std::nullopt;
  const bool in_window = key.starts_with(WINDOW_LAYOUT_PREFIX);
  if (in_window) key.remove_prefix(WINDOW_LAYOUT_PREFIX.size());
  const std::optional<size_t> found = index ? index->first(list, key) : key_index::scan_first(list, key);
  if (found) return placed(list, *found, in_window);
  // A node with the key wins over a highlight of that name. The highlight box comes in layout
  // coordinates as two corners, so it is shifted by the same amount as its node and turned into
  // position and size: a left edge of 50 in a node laid out at 40 and placed at 15 becomes 25.
  if (auto h = highlight_target_with(list, index, key)) {
    const auto& [at, box] = *h;
    const Rect p = placed(list, at, in_window);
    const auto& r = list[at].layout_result;
    return Rect{box[0] - r[0] + p[0], box[1] - r[1] + p[1], box[2] - box[0], box[3] - box[1]};
  }
  return std::nullopt;
}

std::optional<std::pair<size_t, std::array<float, 4>>> Runtime::highlight_target_with(
    std::span<const types::Node> list, const key_index::KeyIndex* index, std::string_view name,
    std::optional<std::string_view> scope) const {
  std::vector<size_t> candidates;
  if (index) {
    // The index narrows the search to marked nodes; without it every text node is tried. The loop
    // below repeats all checks, so both routes pass the same tests.
    candidates = index->marked(name);
  } else {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].text) candidates.push_back(i);
  }
  // Every targeted highlight of every candidate counts: a target split over several texts (or
  // several ranges of one) is the box around all of them, found at the first node holding one.
  std::optional<size_t> first;
  // Inverted infinities make the first box replace every edge. They never reach the caller,
  // because `first` is set along with the first box and an empty `first` returns nothing.
  std::array<float, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t i : candidates) {
    const types::Node& node = list[i];
    if (!node.text || !node.text_layout) continue;
    // Scope is tested against the parent's path, so a node without a parent passes in any scope.
    if (node.parent && !flatten::in_scope(list[*node.parent].path, scope)) continue;
    for (const auto& h : node.text->rare->highlights) {
      if (!h.key || !flight::selects_under(name, node.path, *h.key)) continue;
      const auto [s, e] = onto_drawn(node, h.start, h.end);
      const auto& r = node.layout_result;
      // The plain layout rectangle is used here, not `placed`, so boxes from several nodes share
      // one coordinate space. `layout_of` later moves the whole union by the shift of the first
      // node.
      range_boxes_at(node, s, e, {r[0], r[1], r[6], r[7]}, window.pixel_scale, [&](float x, float y, float w, float hh) {
        if (!first) first = i;
        // fmin and fmax pass over a NaN edge.
        box = {std::fmin(box[0], x), std::fmin(box[1], y), std::fmax(box[2], x + w), std::fmax(box[3], y + hh)};
      });
    }
  }
  if (first) return std::pair{*first, box};
  return std::nullopt;
}

// Appends to `out` without clearing it, so several ranges can be gathered in one list.
void Runtime::text_boxes(std::span<const types::Node> list, size_t i, uint32_t start, uint32_t end,
                         std::vector<Rect>& out) const {
  if (i >= list.size()) vorn::fatal("text_boxes: node index out of range");
  const types::Node& node = list[i];
  if (!node.text || !node.text_layout) return;
  const auto n = uint32_t(node.text->content.size());
  // Clamping happens in full-text offsets, before `onto_drawn` maps them. For 10 bytes of text,
  // 3..100 becomes 3..10; an empty or reversed range, or one starting at or past the end, adds
  // nothing.
  const uint32_t e0 = std::min(end, n);
  if (start >= e0) return;
  const auto [s, e] = onto_drawn(node, std::min(start, n), e0);
  range_boxes_at(node, s, e, placed(list, i, true), window.pixel_scale,
                 [&](float x, float y, float w, float h) { out.push_back({x, y, w, h}); });
}

std::vector<Rect> Runtime::selection_boxes() const {
  std::vector<Rect> out;
  for (const auto& [i, s, e] : selection_ranges()) text_boxes(tree.nodes, i, s, e, out);
  return out;
}

// Indices hold only for `tree.nodes`. A path can be looked up again in another list, as
// `layout_moved` does with a measured selection.
std::vector<Runtime::PathRange> Runtime::selection_by_path(std::span<const TextRange> ranges) const {
  std::vector<PathRange> out;
  out.reserve(ranges.size());
  for (const auto& [i, s, e] : ranges) {
    if (i >= tree.nodes.size()) vorn::fatal("selection_by_path: node index out of range");
    out.emplace_back(tree.nodes[i].path, s, e);
  }
  return out;
}

bool Runtime::layout_moved(std::optional<std::vector<LayoutRead>> given, std::optional<MeasuredView> measured,
                           bool final) {
  // With no `given` reads, the remembered ones are moved out and put back at the end, so an early
  // return added between would lose them.
  std::vector<LayoutRead> reads = given ? std::move(*given) : std::move(measure.layout_seen.reads);
  std::span<const types::Node> list = measured ? measured->nodes : std::span<const types::Node>(tree.nodes);
  // Declared out here so that `index` can keep pointing at it after the branch below.
  std::optional<key_index::KeyIndex> fresh;
  const key_index::KeyIndex* index = nullptr;
  if (measured) {
    // Up to 8 reads scan the measured list directly; building an index is left for longer lists.
    if (reads.size() > 8) index = &fresh.emplace(key_index::KeyIndex::of(list));
  } else {
    tree.key_index.prepare(list, tree.generation, reads.size());
    if (tree.key_index.valid_for(list, tree.generation)) index = &tree.key_index;
  }

  std::vector<Answer> answers;
  answers.reserve(reads.size());
  bool selection_read = false;
  for (const LayoutRead& read : reads) {
    answers.push_back(layout_of(list, index, read.key));
    selection_read = selection_read || read.key == SELECTION_LAYOUT_KEY;
  }
  std::vector<Rect> boxes;
  if (selection_read) {
    if (measured) {
      for (const auto& [path, s, e] : measured->selection) {
        // A selected path that the measured list no longer holds contributes no boxes.
        auto at = std::find_if(list.begin(), list.end(), [&](const types::Node& n) { return n.path == path; });
        if (at != list.end()) text_boxes(list, size_t(at - list.begin()), s, e, boxes);
      }
    } else {
      boxes = selection_boxes();
    }
  }

  auto& seen = measure.layout_seen.seen;
  bool moved = false;
  for (size_t k = 0; k < reads.size() && !moved; ++k) {
    // With nothing stored yet, any read counts as moved.
    if (seen.rects.empty()) {
      moved = true;
      break;
    }
    auto stored = seen.rects.find(reads[k].key);
    moved = stored == seen.rects.end() || reads[k].moved(stored->second, answers[k]);
  }
  if (!moved && selection_read) moved = layout_read::selection_rects::boxes_moved(*seen.selection, boxes);

  // When nothing moved, the stored answers stay untouched rather than being refreshed. Small
  // drifts therefore add up against the same baseline: a selection edge creeping 0.3 twice is 0.6
  // away and counts as moved.
  if (moved || final) {
    if (selection_read) seen.selection = std::make_shared<const std::vector<Rect>>(std::move(boxes));
    for (size_t k = 0; k < reads.size(); ++k) seen.rects[reads[k].key] = answers[k];
  }
  measure.layout_seen.reads = std::move(reads);
  return moved;
}

// Overwrites the stored answers from the installed tree without comparing, which resets the
// baseline for the next `layout_moved`. The keys stay the same.
void Runtime::refresh_layout_seen() {
  auto& seen = measure.layout_seen.seen;
  if (seen.rects.empty()) return;
  tree.key_index.prepare(tree.nodes, tree.generation, seen.rects.size());
  const key_index::KeyIndex* index = tree.key_index.valid_for(tree.nodes, tree.generation) ? &tree.key_index : nullptr;
  for (auto& [key, answer] : seen.rects) answer = layout_of(tree.nodes, index, key);
  if (seen.rects.contains(SELECTION_LAYOUT_KEY))
    seen.selection = std::make_shared<const std::vector<Rect>>(selection_boxes());
}

commit::Measured Runtime::settle_layout_reads(commit::Measured m, const el::tx::Tx& tx) {
  if (m.reads.empty()) {
    measure.layout_seen = {};
    return m;
  }
  auto check = [&](commit::Measured& record, bool final) {
    // The reads leave the record here and end up in `measure.layout_seen.reads`, which the
    // clean-up below relies on.
    std::vector<LayoutRead> reads = std::move(record.reads);
    record.reads.clear();
    return layout_moved(std::move(reads), MeasuredView{record.nodes, record.selection}, final);
  };
  // A view that lays itself out from what it reads measures at most three times per commit;
  // the third answers are stored whatever they are.
  if (check(m, false)) {
    discard_measured(std::move(m));
    m = measure_pass(tx, true);
    if (check(m, false)) {
      discard_measured(std::move(m));
      m = measure_pass(tx, true);
      check(m, true);
    }
  }
  auto& rects = measure.layout_seen.seen.rects;
  // `layout_moved` only adds or overwrites entries, so keys the last pass no longer read are
  // dropped here. If that pass read nothing, all of them go.
  absl::erase_if(rects, [&](const auto& entry) {
    return std::none_of(measure.layout_seen.reads.begin(), measure.layout_seen.reads.end(),
                        [&](const LayoutRead& r) { return r.key == entry.first; });
  });
  if (!rects.contains(SELECTION_LAYOUT_KEY))
    measure.layout_seen.seen.selection = std::make_shared<const std::vector<Rect>>();
  return m;
}

bool Runtime::report_rects(bool quiet, bool screen) {
  auto& reported = screen ? reports.screen_reported : reports.layout_reported;
  // The map is rebuilt on each call, so a node that is gone, has lost its handler or is exiting is
  // forgotten and has no earlier rectangle if it comes back.
  FxHashMap<NodeId, Rect> previous = std::move(reported);
  FxHashMap<NodeId, Rect> next;
  next.reserve(previous.size());
  const float sx = screen ? reports.window_origin[0] : 0.0f, sy = screen ? reports.window_origin[1] : 0.0f;
  bool queued = false;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const types::Node& node = tree.nodes[i];
    // Window reports go to the layout handler, shifted ones to the second layout slot; a
    // subtree that is leaving reports nothing.
    if (!node.handlers.present()) continue;
    if (screen ? !node.handlers->layout_shifted : !node.handlers->layout) continue;
    if (subtree_exiting(i)) continue;
    Rect r = placed(tree.nodes, i, true);
    r[0] += sx;
    r[1] += sy;
    // A quiet run records the rectangles as already reported and queues no action.
    if (quiet) {
      next[node.id] = r;
      continue;
    }
    auto last = previous.find(node.id);
    const Answer before = last == previous.end() ? Answer{} : Answer{last->second};
    if (!layout_read::moved(before, r)) {
      // Keeps the rectangle last reported, not the new one, so slow movement accumulates until it
      // counts. The dereference needs `moved` to answer true whenever `before` is empty.
      next[node.id] = last->second;
      continue;
    }
    if (screen) {
      frame_input.actions.coalesce<action::Layout>(node.path);
      frame_input.actions.push(action::Layout{node.path, r});
    } else {
      frame_input.actions.push(action::LayoutTx{node.path, r});
    }
    queued = true;
    next[node.id] = r;
  }
  reported = std::move(next);
  return queued;
}

bool Runtime::set_window_origin(float x, float y) {
  if (reports.window_origin[0] == x && reports.window_origin[1] == y) return false;
  // The origin must be stored before `report_rects`, which reads it to shift every rectangle. The
  // result tells whether a report was queued, not whether the origin changed.
  reports.window_origin = {x, y};
  reports.layout_only_commits = 0;
  return report_rects(false, true);
}

}  // namespace vorn::runtime

namespace vorn::layout_read::selection_rects {

bool boxes_moved(const std::vector<Rect>& a, const std::vector<Rect>& b) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < 4; ++k)
      if (std::fabs(a[i][k] - b[i][k]) > 0.5f) return true;
  return false;
}

}  // namespace vorn::layout_read::selection_rects
