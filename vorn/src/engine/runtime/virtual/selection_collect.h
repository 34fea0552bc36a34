#pragma once
// Selections that reach rows of a virtual list that are not mounted: their text collected from
// live nodes, captured rows and rows rebuilt for the purpose, the span of text under an element
// holding a list, and select requests that name text in unmounted rows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/src/engine/runtime/selection/selectable/held.h"
#include "vorn/src/engine/runtime/virtual/selection.h"

namespace vorn::el::tx { struct SelectRequest; }

namespace vorn::runtime::selectable::virtual_selection {

// A collected selection's text stops growing here.
inline constexpr size_t kCopyCap = 0x400000;
// At most this many unmounted rows are built by one collection, and by one search for an end.
inline constexpr size_t kRebuildCap = 10000;

// Appends `separator` (when given) and `piece` to `text` without passing `cap` bytes, cutting the
// piece at a character start; true when the cap cut something off.
bool push_capped(std::string& text, std::string_view piece, std::optional<char> separator, size_t cap);

// The held selection as application code sees it, read across the rows of one virtual list, with
// paths relative to node `scope` when given. None without a selection, outside a selection group,
// or with nothing collected.
std::optional<text_selection::TextSelection> collect_virtual_selection(Runtime& rt, std::optional<size_t> scope);

// The first and the last selectable text under node `node` when a virtual list lies below it, its
// rows counted in row order; unmounted rows holding an end are pinned. None without a list, or
// when either search passes the rebuild cap.
std::optional<std::pair<EndAt, EndAt>> virtual_span_under(Runtime& rt, size_t node);

// A range or subtree request whose target is not mounted: the rows named by its key (else the
// first unmounted rows up to the rebuild cap) are built until one holds the target.
void select_unmounted_request(Runtime& rt, const el::tx::SelectRequest& request);

}  // namespace vorn::runtime::selectable::virtual_selection
