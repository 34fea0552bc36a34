#pragma once
// The record of a memo run's nodes (`memo_reuse::RunNodes`) that lets the next flattening carry
// the run in place from the record alone, without reading a node of it past the first.
#include <span>

#include "base/src/rc.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::memo_reuse {

// The record of `run` as it stands in a list; `was` itself when it records the run so already,
// so a run carried node by node every commit does not allocate a record every commit.
Rc<RunNodes> describe_run(std::span<const types::Node> run, const Rc<RunNodes>& was = {});

}  // namespace vorn::runtime::memo_reuse
