/*
 * Hands the measured commit's memo records to the runtime's cache in one call; the exchange takes
 * the pending spans and leaves `measured.pending` without a value.
 */
#include "vorn/src/engine/runtime/commit/install_memo.h"

#include <utility>

#include "vorn/src/engine/runtime/commit/measure.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime::commit {

void install_memo(Runtime& rt, Measured& measured, size_t live_count) {
  rt.tree.memo.commit_flattened(rt.tree.nodes, live_count, std::exchange(measured.pending, std::nullopt),
                           std::move(measured.moved_spans), std::move(measured.moved_paths));
}

}  // namespace vorn::runtime::commit
