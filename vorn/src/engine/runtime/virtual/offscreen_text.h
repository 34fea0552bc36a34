#pragma once
// Capturing the text of virtual-list rows without mounting them: the row's element is built from
// the list's row builder (or taken from the list's kept children), walked, and every selectable
// text becomes one OffscreenText. Nothing is flattened, laid out or mounted.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/src/view/el/pinned_selection.h"
#include "vorn/src/engine/runtime/selection/selectable/held.h"

namespace vorn::el { class El; }
namespace vorn::el::virtual_list { class VirtualList; }
namespace vorn::states { class States; }
namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::selectable::virtual_selection {

using CopyHooks = std::vector<std::pair<std::string, CopyHook>>;

// Appends the texts and copy hooks of one row element, in walk order. `group` is the selection
// group of the list node; `inert` its inherited inert flag (an inert row captures nothing).
void collect_virtual_row_selection(const el::El& row, std::string_view list, std::string_view row_key, size_t index,
                                   const std::optional<std::string>& group, bool inert,
                                   std::vector<OffscreenText>& pins, CopyHooks& hooks);

// One selected piece of a captured text; with a scope, its path relative to the scope.
text_selection::SelectedText offscreen_piece(const OffscreenText& t, size_t start, size_t end,
                                             std::optional<std::string_view> scope);

// Builds row `index` of list `list` outside any commit and appends its texts and copy hooks.
// A missing list, an index past its rows, or a row with neither builder nor kept element adds
// nothing.
void build_unmounted_row(Runtime& rt, std::string_view list, size_t index, std::vector<OffscreenText>& pins,
                         CopyHooks& hooks);

// Makes an unmounted row hold its texts while a selection end lies in it: the row is recorded as
// pinned and captured once. A mounted row or an index past the rows changes nothing.
void pin_offscreen_row(Runtime& rt, std::string_view list, size_t index);

// Population and remount: the list's captured texts are made again for its pinned rows that lie
// outside its window, from the row builder or the kept children.
void recapture_pinned_rows(el::virtual_list::VirtualList& list, std::string_view key, const states::States& states);

}  // namespace vorn::runtime::selectable::virtual_selection
