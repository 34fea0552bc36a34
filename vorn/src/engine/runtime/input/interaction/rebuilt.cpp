/*
 * Flags the nodes inside the reused ranges, credits each remaining node to itself and its
 * ancestors where they are keyed, then weighs each keyed node against its largest keyed descendant
 * to choose what to report.
 */
#include <algorithm>

#include "vorn/src/engine/runtime/input/interaction/timing.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::interaction_timing {

std::vector<std::pair<std::string, size_t>> rebuilt_subtrees(std::span<const types::Node> nodes, const Reused& reused) {
  const size_t n = nodes.size();
  std::vector<bool> kept(n, false);
  for (const auto& [first, count] : reused) {
    if (first >= n) continue;
    // Clipping the count first keeps the sum from overflowing: with 10 nodes, the range (7, 5)
    // ends at 10.
    const size_t end = std::min(n, first + std::min(count, n - first));
    std::fill(kept.begin() + ptrdiff_t(first), kept.begin() + ptrdiff_t(end), true);
  }
  std::vector<size_t> rebuilt(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (kept[i]) continue;
    for (std::optional<size_t> at = i; at; at = nodes[*at].parent)
      if (nodes[*at].key) ++rebuilt[*at];
  }
  std::vector<size_t> child_max(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!nodes[i].key || rebuilt[i] == 0) continue;
    // Telling the nearest keyed ancestor is enough, since a deeper node's count cannot exceed that
    // of a keyed node above it.
    for (std::optional<size_t> at = nodes[i].parent; at; at = nodes[*at].parent) {
      if (!nodes[*at].key) continue;
      child_max[*at] = std::max(child_max[*at], rebuilt[i]);
      break;
    }
  }
  std::vector<size_t> candidates;
  // For a count of 10, a descendant with 9 drops the node and one with 8 keeps it.
  for (size_t i = 0; i < n; ++i)
    if (nodes[i].key && rebuilt[i] > 0 && double(rebuilt[i]) * 0.9 > double(child_max[i])) candidates.push_back(i);
  std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) { return rebuilt[a] > rebuilt[b]; });
  if (candidates.size() > 3) candidates.resize(3);
  std::vector<std::pair<std::string, size_t>> out;
  for (size_t i : candidates) out.push_back({nodes[i].path, rebuilt[i]});
  return out;
}

}  // namespace vorn::runtime::interaction_timing
