#pragma once
// The retained tree a commit installs and the next commit measures against (commit/commit.cpp,
// commit/apply*.cpp, prepare.cpp): the applied flat node list and a measured one not yet applied,
// the layout store, the indexes over the applied nodes, memo entries and the identity counters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn-layout/src/store.h"
#include "vorn-motion/src/props.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/virtual_list.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn/src/engine/runtime/commit/list_traits.h"
#include "vorn/src/engine/runtime/key_index.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::retained_tree {

struct RetainedTree {
  std::vector<types::Node> nodes;     // the applied flat tree, document order
  std::vector<types::Node> measured;  // a measured commit not yet applied
  vorn_layout::store::LayoutStore layout = vorn_layout::store::LayoutStore::new_store();
  FxHashMap<std::string, el::virtual_list::VirtualList> virtual_lists;  // by list key
  FxHashMap<std::string, el::Owned<el::InputSpec>> input_specs;          // by key path
  FxHashMap<vorn_motion::props::NodeId, size_t> node_index;
  FxHashMap<std::string, vorn_motion::props::NodeId> node_ids;  // by key path
  key_index::KeyIndex key_index;  // over the applied nodes; rebuilt lazily (`prepare`)
  // Memo entries and the spans of memo subtrees in `nodes`; moved into a scope while the view runs.
  memo::MemoCache memo;
  uint64_t next_node_id = 1;  // 0 stands for "no id"
  uint64_t generation = 0;
  uint64_t keep_from = 0;
  FxHashSet<std::string> quiet_rows;
  std::optional<std::vector<std::string>> duplicate_report;
  // The nodes of the installed list that carry something rare, current while `generation` is
  // `traits_generation`; the spare holds the allocation of the list before
  // (and while `nodes` is the buffer it was made for: focus handlers run with the list swapped).
  list_traits::Traits traits, traits_spare;
  uint64_t traits_generation = 0;
  const types::Node* traits_buffer = nullptr;
  // The nodes of the installed list whose layout flags were set when it was installed, by index,
  // sorted; installed with `traits` and current while it is. Flags set later only ever clear (a
  // group fade landing), so every node not listed holds no flag: apply copies the flags of a
  // clean run from these few entries instead of from every node of the run.
  std::vector<uint32_t> flagged;
  // Whether `traits` describes `nodes` as they are.
  bool traits_current() const {
    return traits_generation == generation && traits.count == nodes.size() &&
           traits_buffer == nodes.data();
  }
};

}  // namespace vorn::runtime::retained_tree
