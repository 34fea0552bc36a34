#pragma once
// Apply's hand-over to the memo cache once the new node list is installed: the memo spans this
// commit flattened or carried over become the spans the next commit may reuse.
#include <cstddef>

namespace vorn::runtime { class Runtime; }
namespace vorn::runtime::commit { struct Measured; }

namespace vorn::runtime::commit {

// Records the memo spans of `measured` against the runtime's installed node list, whose first
// `live_count` nodes are live (exiting records follow). Takes the measured commit's pending
// spans, moved spans and moved paths; the cache keeps their allocations for the next pass.
void install_memo(Runtime& rt, Measured& measured, size_t live_count);

}  // namespace vorn::runtime::commit
