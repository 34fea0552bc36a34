/*
 * Adds up the scroll offsets found while climbing the target's parent indices and subtracts the
 * sum from both corners of its box, so its size stays the same.
 */
#include "vorn/src/runtime/sticky/anchored.h"

namespace vorn::runtime::sticky {

anchor::Box anchored_target(std::span<const types::Node> nodes, const anchor::ScrollStates& scroll_states, size_t t,
                            float /*W*/, float /*H*/) {
  const auto& r = nodes[t].layout_result;
  float dx = 0, dy = 0;
  if (!anchor::anchor_of(nodes[t])) {
    for (std::optional<size_t> p = nodes[t].parent; p; p = nodes[*p].parent) {
      if (auto s = scroll_states.find(nodes[*p].id); s != scroll_states.end()) {
        dx += float(s->second.offset_x);
        dy += float(s->second.offset_y);
      }
      // Tested after adding, so an anchored ancestor's own scroll offset still counts.
      if (anchor::anchor_of(nodes[*p])) break;
    }
  }
  return {r[0] - dx, r[1] - dy, r[2] - dx, r[3] - dy};
}

}  // namespace vorn::runtime::sticky
