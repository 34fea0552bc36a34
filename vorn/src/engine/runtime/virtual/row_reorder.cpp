/*
 * Works out how far each surviving row jumps when a container's rows change order, by stacking the
 * same rows at their current heights in old and new order and subtracting. `measure` must run
 * before `jump` is asked, and it replaces all earlier results.
 */
#include "vorn/src/engine/runtime/virtual/row_reorder.h"

#include <algorithm>
#include <cmath>

#include "base/src/fatal.h"
#include "vorn/src/view/el/growth.h"

namespace vorn::runtime::row_reorder {

void Reorder::measure(bool enabled, std::span<const NodeId> old_rows, std::span<const NodeId> new_rows, float gap,
                      const FxHashMap<NodeId, growth::GrowTrack>& tracks) {
  // Cleared before the early return, so a commit without a reorder leaves no stale jumps behind.
  jumps.clear();
  if (!enabled || std::ranges::equal(old_rows, new_rows)) return;

  new_index_.clear();
  for (size_t k = 0; k < new_rows.size(); ++k) {
    if (tracks.contains(new_rows[k])) new_index_[new_rows[k]] = k;
  }
  moved_.clear();
  for (const NodeId id : old_rows) {
    if (const auto it = new_index_.find(id); it != new_index_.end()) moved_.emplace_back(id, it->second);
  }
  // The surviving rows kept their relative order: whatever came or went, nothing jumps.
  const bool in_order =
      std::ranges::adjacent_find(moved_, [](const auto& a, const auto& b) { return a.second >= b.second; }) ==
      moved_.end();
  if (in_order) return;

  auto height = [&](NodeId id) {
    const auto t = tracks.find(id);
    return t == tracks.end() ? 0.0f : t->second.current;
  };
  by_new_.assign(moved_.begin(), moved_.end());
  std::ranges::sort(by_new_, {}, &std::pair<NodeId, size_t>::second);
  new_offset_.clear();
  float running = 0;
  for (const auto& [id, k] : by_new_) {
    new_offset_[id] = running;
    running += height(id) + gap;
  }
  // Heights 10, 20, 30 for A, B, C with gap 5, reordered to C, A, B: old offsets are 0, 15, 35 and
  // new ones 35, 50, 0, so A and B jump +35 and C jumps -35.
  running = 0;
  for (const auto& [id, k] : moved_) {
    const auto it = new_offset_.find(id);
    if (it == new_offset_.end()) fatal("no entry found for key");
    const float jump = it->second - running;
    if (std::abs(jump) > kLeastJump) jumps[id] = jump;
    running += height(id) + gap;
  }
}

float Reorder::jump(NodeId row) const {
  const auto it = jumps.find(row);
  return it == jumps.end() ? 0.0f : it->second;
}

}  // namespace vorn::runtime::row_reorder
