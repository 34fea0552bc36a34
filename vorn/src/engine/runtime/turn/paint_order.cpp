// The order the paint pass walks the nodes in, when document order will not do: sticky headers
// above the rows they pin over, anchored and modal elements above their siblings, elements in
// flight above everything. Left empty when it equals document order.
#include <algorithm>

#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

// 0 ordinary, 1 sticky, 2 anchored or modal: the place among siblings, bottom to top.
uint8_t stacking_class(const types::Node& node) {
  if (node.cold->anchor || node.handlers->modal) return 2;
  return node.cold->sticky ? 1 : 0;
}

struct Siblings {
  std::vector<size_t> first_child;  // entry 0: first root; entry p + 1: first child of p
  std::vector<size_t> next;
};

// Appends the pre-order walk of `from`'s subtree (or of the roots when `from` is none), skipping
// every layered node below the start with its subtree.
void walk(const Siblings& s, const std::vector<types::Node>& nodes, const std::vector<size_t>& layered,
          std::optional<size_t> from, std::vector<size_t>& out) {
  const size_t n = nodes.size();
  const auto is_layered = [&](size_t v) { return std::binary_search(layered.begin(), layered.end(), v); };
  size_t v = from ? *from : s.first_child[0];
  bool first = true;
  while (v != n) {
    const bool skip = !(first && from) && is_layered(v);
    first = false;
    if (!skip) out.push_back(v);
    if (!skip && s.first_child[v + 1] != n) {
      v = s.first_child[v + 1];
      continue;
    }
    // Climb until a next sibling exists, never above the start of a subtree walk.
    while (true) {
      if (from && v == *from) return;
      if (s.next[v] != n) {
        v = s.next[v];
        break;
      }
      const auto p = nodes[v].parent;
      if (!p) return;
      v = *p;
    }
  }
}

}  // namespace

void Runtime::update_layer_paint_order() {
  const size_t n = tree.nodes.size();
  Siblings s{std::vector<size_t>(n + 1, n), std::vector<size_t>(n, n)};
  const auto link = [&](size_t j) {
    const size_t slot = tree.nodes[j].parent ? *tree.nodes[j].parent + 1 : 0;
    s.next[j] = s.first_child[slot];
    s.first_child[slot] = j;
  };
  if (!paint.sticky_present) {
    for (size_t j = n; j-- > 0;) link(j);
  } else {
    std::vector<uint8_t> cls(n);
    for (size_t j = 0; j < n; ++j) cls[j] = stacking_class(tree.nodes[j]);
    for (const uint8_t c : {2, 1, 0})
      for (size_t j = n; j-- > 0;)
        if (cls[j] == c) link(j);
  }

  std::vector<size_t> on_top;
  for (const auto& [id, rect] : flights.travel_rects)
    if (const auto at = tree.node_index.find(id); at != tree.node_index.end()) on_top.push_back(at->second);
  for (size_t j = 0; j < std::min(n, paint.layered.size()); ++j)
    if (paint.layered[j]) on_top.push_back(j);
  std::sort(on_top.begin(), on_top.end());
  on_top.erase(std::unique(on_top.begin(), on_top.end()), on_top.end());

  paint.order.clear();
  walk(s, tree.nodes, on_top, std::nullopt, paint.order);
  for (const size_t r : on_top)
    if (r < n) walk(s, tree.nodes, on_top, r, paint.order);

  bool identity = paint.order.size() == n;
  for (size_t k = 0; identity && k < n; ++k) identity = paint.order[k] == k;
  if (identity) paint.order.clear();
}

}  // namespace vorn::runtime
