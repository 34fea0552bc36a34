#include "vorn/src/runtime/commit/install_memo.h"

namespace vorn::runtime::apply_install {

// Interim: the measured commit does not carry the memo's flattened spans through yet, so there
// is nothing to record; the memo join fills this body (`MemoCache::commit_flattened`).
void install_memo(Runtime&, size_t, std::span<const memo_reuse::MemoSpan>) {}

}  // namespace vorn::runtime::apply_install
