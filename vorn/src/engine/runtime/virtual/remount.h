#pragma once
// The short road of a commit after a scroll: the rows that enter a virtual list's window are
// built and flattened into place, everything else is carried over from the applied node list in
// whole slices, and the layout is solved once. Nothing else of the view runs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "base/src/rc.h"
#include "vorn-layout/src/store.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/memo/memo_reuse_records.h"
#include "vorn/src/engine/runtime/types.h"

namespace vorn::states { class States; }
namespace vorn::el::virtual_rows { struct RowSource; }

namespace vorn::runtime::commit::remount {

// One virtual list's part of a remount: its new window and the rows that enter it.
struct ListPlan {
  std::optional<uint64_t> focus_row;  // the focused row, when it lies outside the window
  std::string list_key;
  std::vector<uint64_t> pinned_rows;  // rows holding a selection end outside the window
  std::vector<bool> quiet_flags;      // one per window row: mounts without its enter transition
  std::vector<std::pair<uint64_t, el::El>> new_rows;  // (offset in the window, row) not mounted before
  std::optional<std::string> scope_path;
  FxHashMap<std::string, std::pair<size_t, size_t>> old_spans;  // row key -> node span in the applied list
  Rc<el::virtual_rows::RowSource> source;
  size_t list_node = 0;
  size_t list_end = 0;
  std::pair<uint64_t, uint64_t> window;
  std::pair<float, float> pads;  // top and bottom padding of the list node, points
  bool inert = false;
};

// Builds row `index` of a list: inside the row's memo scope, keyed by `row_key` whatever the
// builder gave, its inner duplicate keys repaired under the row's key path.
el::El build_indexed_row(const el::virtual_rows::RowSource& source, const states::States& states,
                         std::string_view list_key, const std::string& row_key, uint64_t index,
                         std::optional<std::vector<std::string>>* duplicate_report);

// Marks `move_slice` takes for the first node of a slice.
inline constexpr uint8_t kQuietNo = 0, kQuietYes = 1, kQuietNone = 2;
inline constexpr uint32_t kNotMoved = 0xFFFFFFFFu;

// Moves nodes [first, end) of `previous` to the end of `fresh`, keeping their slots and cached
// layouts: each slot is claimed for its new index and its child list carried into the store's
// current child array; parents are remapped through `index_map` (the parent of the first node
// must have moved before it, unless it lies in the slice). A vacated entry stays behind at every
// emptied position, and the run is recorded in `moved` so it can be undone.
void move_slice(std::span<types::Node> previous, size_t first, size_t end, std::vector<types::Node>& fresh,
                std::vector<uint32_t>& index_map, vorn_layout::store::LayoutStore& store,
                std::vector<memo_reuse::MovedSpan>& moved, uint8_t quiet);

// Node `i`'s subtree ends here: at the first later node outside it.
size_t subtree_end(std::span<const types::Node> nodes, size_t i);

}  // namespace vorn::runtime::commit::remount
