#include "vorn/src/engine/runtime/commit/clear_old_nodes.h"

#include <algorithm>

#include "vorn/src/engine/runtime/commit/node_sink.h"

namespace vorn::runtime::apply_scratch {

void for_each_released(size_t count, std::span<const memo_reuse::MovedSpan> spans,
                       std::vector<std::pair<size_t, size_t>>& pairs,
                       const std::function<void(size_t, size_t)>& release) {
  pairs.clear();
  if (count == 0) return;
  for (const memo_reuse::MovedSpan& s : spans) {
    if (s.taken && s.len != 0) pairs.emplace_back(s.old_start, s.len);
  }
  if (pairs.empty()) {
    release(0, count);
    return;
  }
  bool ordered = true;
  for (size_t i = 1; i < pairs.size() && ordered; ++i) {
    ordered = pairs[i].first >= pairs[i - 1].first + pairs[i - 1].second;
  }
  if (!ordered) {
    // Short lists sort by insertion; longer ones with the library's introspective sort. Both
    // order by start alone, which is all the walk below needs.
    auto by_start = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (pairs.size() <= 20) {
      for (size_t i = 1; i < pairs.size(); ++i) {
        for (size_t k = i; k > 0 && by_start(pairs[k], pairs[k - 1]); --k) std::swap(pairs[k], pairs[k - 1]);
      }
    } else {
      std::sort(pairs.begin(), pairs.end(), by_start);
    }
  }
  size_t cursor = 0;
  for (const auto& [start, length] : pairs) {
    const size_t first = std::min(start, count);
    if (cursor < first) release(cursor, first);
    // Saturating: a span whose length overflows reaches the end.
    const size_t end = length > count - first ? count : first + length;
    cursor = std::max(cursor, end);
  }
  if (cursor < count) release(cursor, count);
}

std::vector<types::Node> clear_old_nodes(std::vector<types::Node> old, std::span<const memo_reuse::MovedSpan> spans,
                                         std::vector<std::pair<size_t, size_t>>& pairs) {
  if (old.empty()) return old;
  for_each_released(old.size(), spans, pairs, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) flatten::renew(old[i]);
  });
  // The protected slots are placeholders already: every entry is now empty, and the next
  // flattening writes over them instead of destroying them here and constructing them there.
  return old;
}

}  // namespace vorn::runtime::apply_scratch
