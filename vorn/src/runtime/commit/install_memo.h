#pragma once
// The memo cache's part of installing a node list: it records where the memo subtrees of the
// installed list lie. Kept apart so the memo's own bookkeeping joins apply in one call.
#include <cstddef>
#include <span>

#include "vorn/src/runtime/commit/clean_spans.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::apply_install {

// Records the memo spans of the installed list (`live_count` nodes before the exiting records).
void install_memo(Runtime& rt, size_t live_count, std::span<const memo_reuse::MemoSpan> spans);

}  // namespace vorn::runtime::apply_install
