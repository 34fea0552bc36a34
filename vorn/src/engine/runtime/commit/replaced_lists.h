#pragma once
// Virtual lists whose row keys were all replaced in a commit: none of the rows they showed
// survived, so apply treats their rows as new arrivals: leaving rows go at once, no row counts
// as settled, and rows that drew nothing before enter again where they can be seen.
#include <string>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/virtual_list.h"

namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::replaced_lists {

using Lists = FxHashMap<std::string, el::virtual_list::VirtualList>;

// The list's keys were replaced in this commit and none of the known keys survived.
inline bool wiped(const el::virtual_list::VirtualList& list) { return list.keys_changed && !list.survivors; }

// Some list was wiped.
bool any_wiped(const Lists& lists);

// The list named by `parent` (a node's parent, null at the root), when it exists and was wiped.
el::virtual_list::VirtualList* wiped_parent(Lists& lists, const types::Node* parent);
const el::virtual_list::VirtualList* wiped_parent(const Lists& lists, const types::Node* parent);

// The key flags describe one commit: apply forgets them once it has read them, so a list whose
// keys stay the same counts as unchanged in the next commit.
void forget_key_changes(Lists& lists);

}  // namespace vorn::runtime::replaced_lists
