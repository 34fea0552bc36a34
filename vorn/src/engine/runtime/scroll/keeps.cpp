// Keeps across rebuilds: before a commit, the element at the top of each anchoring viewport (and
// any kept element) is remembered at its screen distance from its viewport's top; after the
// commit the viewport's offset is set so the element stays there, mounting virtual-list rows when
// the element's row has left the list's window. The user's own scrolling drops every hold.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "vorn/src/view/el/tx.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/engine/runtime/scroll/sticky_headers.h"

namespace vorn::runtime {

namespace {

constexpr int kMostKeepCommits = 4;

bool keeps_viewport(const types::Node& n) { return n.cold.present() && n.cold->scroll && n.cold->scroll_x != 1; }

// The nearest vertical scroll viewport above node `i` (from its parent up).
std::optional<size_t> keeps_viewport_above(const Runtime& rt, size_t i) {
  for (auto at = rt.tree.nodes[i].parent; at; at = rt.tree.nodes[*at].parent)
    if (keeps_viewport(rt.tree.nodes[*at])) return at;
  return std::nullopt;
}

std::optional<size_t> keeps_first_at(const Runtime& rt, std::string_view path, bool live_only) {
  for (size_t i = 0; i < rt.tree.nodes.size(); ++i)
    if (rt.tree.nodes[i].path == path && (!live_only || !rt.subtree_exiting(i))) return i;
  return std::nullopt;
}

bool keeps_painted(const Runtime& rt) { return rt.drawn.current && rt.drawn.boxes.size() == rt.tree.nodes.size(); }

bool keeps_hold_viewport(const Runtime& rt, const std::string& path) {
  return std::any_of(rt.flights.keeps.begin(), rt.flights.keeps.end(), [&](const sticky::Keep& k) { return k.viewport_path == path; }) ||
         std::any_of(rt.flights.reveals.begin(), rt.flights.reveals.end(), [&](const sticky::Reveal& r) { return r.viewport_path == path; });
}

// A viewport at rest part-way down its content, with no hold of its own, anchors.
bool anchor_holds(const Runtime& rt, size_t v) {
  if (keeps_hold_viewport(rt, rt.tree.nodes[v].path)) return false;
  const auto st = rt.scrolling.states.find(rt.tree.nodes[v].id);
  if (st == rt.scrolling.states.end()) return false;
  const types::ScrollState& s = st->second;
  return s.offset_y > 0.5 && !s.stuck && !s.input_moved && !s.moving && s.velocity_y == 0 && !s.glide_velocity_y;
}

// The first visible element at the viewport's top edge, descending through elements that
// straddle it; sticky elements and virtual lists never anchor.
std::optional<size_t> anchor_row(const Runtime& rt, size_t v) {
  if (rt.tree.virtual_lists.contains(rt.tree.nodes[v].path)) return std::nullopt;
  const auto& box = rt.drawn.boxes[v];
  const float T = box[1], H = box[3];
  size_t P = v;
  for (;;) {
    std::optional<size_t> C;
    for (size_t i = P + 1; i < rt.tree.nodes.size() && !C; ++i) {
      const types::Node& n = rt.tree.nodes[i];
      if (n.parent != P) continue;
      const auto& b = rt.drawn.boxes[i];
      const bool sticky = n.cold.present() && n.cold->sticky;
      if (b[2] > 0 && b[3] > 0 && b[1] < T + H && b[1] + b[3] > T + 0.5f && !sticky && !rt.subtree_exiting(i)) C = i;
    }
    if (!C) return std::nullopt;
    if (rt.tree.virtual_lists.contains(rt.tree.nodes[*C].path)) return std::nullopt;
    if (rt.drawn.boxes[*C][1] >= T - 0.5f) return C;
    if (*C + 1 < rt.tree.nodes.size() && rt.tree.nodes[*C + 1].parent == C) P = *C;
    else return C;
  }
}

}  // namespace

std::vector<std::string> Runtime::anchor_keeps() const {
  std::vector<std::string> out;
  for (size_t v = 0; v < tree.nodes.size(); ++v) {
    const types::Node& n = tree.nodes[v];
    if (!n.cold.present() || !n.cold->anchoring || n.cold->scroll_x == 1 || !anchor_holds(*this, v)) continue;
    if (const auto a = anchor_row(*this, v)) out.push_back(tree.nodes[*a].path);
  }
  return out;
}

void Runtime::drop_scroll_holds() {
  flights.keeps.clear();
  flights.reveals.clear();
}

void Runtime::capture_keeps(el::tx::Tx& tx) {
  // Nothing is captured without a paint of the current nodes to measure from. Anchors go first,
  // so a key the transaction names for the same viewport replaces the anchor.
  std::vector<std::string> keys = std::exchange(tx.keep_keys, {});
  if (!keeps_painted(*this)) return;
  if (std::vector<std::string> anchors = anchor_keeps(); !anchors.empty()) {
    anchors.insert(anchors.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    keys = std::move(anchors);
  }
  for (const std::string& key : keys) {
    std::optional<size_t> node;
    for (size_t i = 0; i < tree.nodes.size() && !node; ++i)
      if (tree.nodes[i].named(key) && !subtree_exiting(i)) node = i;
    if (!node || !tree.nodes[*node].parent) continue;
    const std::optional<size_t> V = keeps_viewport_above(*this, *node);
    if (!V) continue;
    const std::string& viewport = tree.nodes[*V].path;
    std::erase_if(flights.keeps, [&](const sticky::Keep& k) { return k.viewport_path == viewport; });
    std::erase_if(flights.reveals, [&](const sticky::Reveal& r) { return r.viewport_path == viewport; });
    sticky::Keep keep{.node_path = tree.nodes[*node].path, .viewport_path = viewport, .held_offset = drawn.boxes[*node][1] - drawn.boxes[*V][1]};
    // A stuck header around the kept node stays where it was pinned while the keep holds.
    if (paint.sticky_present && paint.sticky_offsets.size() == tree.nodes.size()) {
      for (std::optional<size_t> s = node; s && *s != *V; s = tree.nodes[*s].parent) {
        const auto setting = scroll::sticky_of(*this, *s);
        if (!(paint.sticky_offsets[*s] > 0) || !setting || setting->edge != el::sticky::kTop) continue;
        keep.sticky_path = tree.nodes[*s].path;
        keep.sticky_offset = (drawn.boxes[*s][1] - drawn.boxes[*V][1]) / std::max(drawn.scales[*V], 0.0001f);
        break;
      }
    }
    // Inside a virtual list the kept row can be found again from the list's sums when it leaves
    // the mounted window.
    for (std::optional<size_t> r = node; r && *r != *V; r = tree.nodes[*r].parent) {
      const auto p = tree.nodes[*r].parent;
      if (!p) break;
      if (tree.virtual_lists.contains(tree.nodes[*p].path)) {
        keep.row = sticky::KeptRow{tree.nodes[*p].path, tree.nodes[*r].key.value_or(""),
                                   tree.nodes[*node].layout_result[1] - tree.nodes[*r].layout_result[1]};
        break;
      }
    }
    flights.keeps.push_back(std::move(keep));
  }
}

void Runtime::apply_keeps() {
  for (int commits = 0; !flights.keeps.empty();) {
    step_scroll(0);
    // Commits below may drop or add keeps (a growing row rides from the list end): work from the
    // paths as they are now and look each keep up again.
    std::vector<std::pair<std::string, std::string>> paths;
    for (const sticky::Keep& k : flights.keeps) paths.emplace_back(k.node_path, k.viewport_path);
    bool changed = false;
    for (const auto& [node_path, viewport_path] : paths) {
      const auto keep = std::find_if(flights.keeps.begin(), flights.keeps.end(),
                                     [&](const sticky::Keep& k) { return k.node_path == node_path && k.viewport_path == viewport_path; });
      if (keep == flights.keeps.end()) continue;
      std::optional<size_t> V;
      for (size_t i = 0; i < tree.nodes.size() && !V; ++i)
        if (tree.nodes[i].path == viewport_path && keeps_viewport(tree.nodes[i])) V = i;
      if (!V) continue;
      const auto st = scrolling.states.find(tree.nodes[*V].id);
      if (st == scrolling.states.end()) continue;
      types::ScrollState& s = st->second;
      if (keeps_first_at(*this, node_path, false)) continue;  // mounted: following after paint moves it
      if (!keep->row) continue;
      const auto list = tree.virtual_lists.find(keep->row->list_path);
      if (list == tree.virtual_lists.end()) continue;
      const auto index = list->second.index_of(keep->row->row_key);
      if (!index) continue;
      el::virtual_list::VirtualList& l = list->second;
      const double target = std::clamp(double(l.top) + double(l.top_padding) + double(l.prefix(*index)) +
                                            double(keep->row->within_row) - double(keep->held_offset),
                                        0.0, s.max_y);
      if (commits > 0 && std::fabs(target - s.offset_y) <= 0.5) continue;
      s.offset_y = target;
      s.velocity_y = 0;
      s.glide_velocity_y.reset();
      s.glide_target_y.reset();
      s.stuck = tree.nodes[*V].cold->scroll.value_or(0) != 0 && target >= s.max_y - 0.5;
      s.input_moved = true;
      changed = true;
    }
    if (!changed || commits == kMostKeepCommits) return;
    const bool wants = std::any_of(tree.virtual_lists.begin(), tree.virtual_lists.end(),
                                   [&](auto& list) { return wants_window(list.first, list.second); });
    if (!wants) return;
    el::tx::Tx empty = transaction();
    ++turn.commits;
    turn.commit(*this, empty);
    ++commits;
  }
}

}  // namespace vorn::runtime
