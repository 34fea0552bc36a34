// Which element lies under a window point: the elements as they were last drawn, top-most first.
#include <ranges>

#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

namespace {

bool within(const Runtime& rt, size_t node, std::optional<size_t> scope) {
  if (!scope) return true;
  for (std::optional<size_t> at = node; at; at = rt.tree.nodes[*at].parent)
    if (*at == *scope) return true;
  return false;
}

// Whether the point lies in the node's box as the last paint drew it (animated place and size),
// which is what a pick read asks about; hit tests use the laid-out box cut by the parent's clip.
bool drawn_contains(const Runtime& rt, size_t node, std::array<float, 2> p) {
  const auto& b = rt.drawn.boxes[node];
  return p[0] >= b[0] && p[1] >= b[1] && p[0] < b[0] + b[2] && p[1] < b[1] + b[3];
}

std::optional<elements::Picked> pick(const Runtime& rt, const el::PickRead& read) {
  std::optional<size_t> scope;
  if (read.selector) {
    for (size_t i = 0; i < rt.tree.nodes.size() && !scope; ++i) {
      const auto& n = rt.tree.nodes[i];
      if (flight::selects(*read.selector, n.path, n.key ? std::optional<std::string_view>(*n.key) : std::nullopt)) scope = i;
    }
    if (!scope) return std::nullopt;
  }
  const auto candidate = [&](size_t c) {
    return within(rt, c, scope) && c < rt.drawn.boxes.size() && c < rt.drawn.opacity.size() &&
           (read.include_transparent || rt.drawn.opacity[c] > 0) && !rt.subtree_exiting(c) &&
           drawn_contains(rt, c, read.point);
  };
  const auto answer = [&](size_t c) { return elements::Picked{rt.tree.nodes[c].path, rt.tree.nodes[c].key}; };
  if (!rt.paint.order.empty()) {
    for (const size_t c : std::views::reverse(rt.paint.order))
      if (candidate(c)) return answer(c);
    return std::nullopt;
  }
  for (size_t c = rt.tree.nodes.size(); c-- > 0;)
    if (candidate(c)) return answer(c);
  return std::nullopt;
}

}  // namespace

void Runtime::run_pick_reads(el::tx::Tx& tx) {
  if (tx.pick_reads.empty()) return;
  for (el::PickRead& read : std::exchange(tx.pick_reads, {})) {
    const std::optional<elements::Picked> found = pick(*this, read);
    if (!read.callback || !*read.callback) continue;
    el::PickRead::Answer answer = std::move(**read.callback);
    read.callback->reset();
    states::States model = states();
    answer(model, found, tx);
    app.dirty = true;
  }
  // Reads queued by the answers wait for the next frame.
  for (el::PickRead& later : std::exchange(tx.pick_reads, {})) this->frame_input.tx.pick_reads.push_back(std::move(later));
}

}  // namespace vorn::runtime
