#pragma once
// Releasing the previous node list once apply has installed the new one. Memo reuse moved the
// nodes of unchanged memo subtrees out of that list already; their slots hold empty placeholders
// that must not be released as if they were still the nodes they stood for.
#include <cstddef>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/engine/runtime/commit/clean_spans.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::apply_scratch {

// Calls `release(first, end)` for each run of `count` old nodes that no moved span protects, in
// order. Moved spans that overlap protect their union; a span reaching past the end is cut there.
// `pairs` is scratch: emptied, then left holding the protected (old start, length) pairs.
void for_each_released(size_t count, std::span<const memo_reuse::MovedSpan> spans,
                       std::vector<std::pair<size_t, size_t>>& pairs,
                       const std::function<void(size_t, size_t)>& release);

// Releases every old node the moved spans do not protect and hands the buffer back as the spare
// list: its entries kept, each of them empty, for the next measure pass to write over.
std::vector<types::Node> clear_old_nodes(std::vector<types::Node> old, std::span<const memo_reuse::MovedSpan> spans,
                                         std::vector<std::pair<size_t, size_t>>& pairs);

}  // namespace vorn::runtime::apply_scratch
