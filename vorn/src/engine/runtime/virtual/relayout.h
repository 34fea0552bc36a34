#pragma once
// Pieces of the relayout road (the road itself is `Measurement::relayout`).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::relayout {

// The runs of nodes relayout moved (`vacated` in `previous`), index for index: a moved node's
// whole subtree is one run unless something below it stayed behind, a virtual list lies below
// it, or it is a node with children near the root; those are runs of one. `marks` is scratch.
void build_relayout_spans(std::span<const types::Node> previous, std::span<const types::Node> fresh,
                          const FxHashMap<std::string, el::virtual_list::VirtualList>& lists,
                          const FxHashMap<std::string, vorn_motion::props::NodeId>& path_ids,
                          const FxHashMap<vorn_motion::props::NodeId, size_t>& node_index, std::vector<uint8_t>& marks,
                          std::vector<memo_reuse::MovedSpan>& spans);

// A node relayout copies rather than moves: it holds a text input or secret text, whose state
// must never be left to a vacated entry.
bool keeps_its_node(const types::Node& n);

}  // namespace vorn::runtime::relayout
