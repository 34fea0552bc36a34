/*
 * Finds the lists whose rows were all replaced in a commit, by testing the two key flags each list
 * carries, and resets those flags. Lookups have to come before the reset: after it no list counts
 * as wiped.
 */
#include "vorn/src/engine/runtime/commit/replaced_lists.h"

#include <algorithm>
#include <utility>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::replaced_lists {

bool any_wiped(const Lists& lists) {
  return std::any_of(lists.begin(), lists.end(), [](const auto& entry) { return wiped(entry.second); });
}

const el::virtual_list::VirtualList* wiped_parent(const Lists& lists, const types::Node* parent) {
  if (!parent || lists.empty()) return nullptr;
  const auto found = lists.find(parent->path);
  return found != lists.end() && wiped(found->second) ? &found->second : nullptr;
}

// The cast only gives back the write access the caller's own map already had.
el::virtual_list::VirtualList* wiped_parent(Lists& lists, const types::Node* parent) {
  return const_cast<el::virtual_list::VirtualList*>(wiped_parent(std::as_const(lists), parent));
}

void forget_key_changes(Lists& lists) {
  for (auto& [path, list] : lists) list.keys_changed = list.survivors = false;
}

}  // namespace vorn::runtime::replaced_lists
