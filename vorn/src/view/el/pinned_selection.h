#pragma once
// The text of virtual-list rows that are not mounted but hold a selection end: each selectable
// text of such a row captured as a flat record, so the end can be resolved, highlighted and
// copied while its row is scrolled away. Kept per list, beside the list's window.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "base/src/rc.h"
#include "vorn/src/core/callback/callback.h"

namespace vorn::el { class El; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::runtime::selectable::text_selection { struct TextSelection; }

namespace vorn::runtime::selectable::virtual_selection {

// One selectable text of a row that is not mounted. It owns its strings and holds nothing of the
// element tree: a snapshot of the row at capture time.
struct OffscreenText {
  Rc<el::text_spec::TextSpec> spec;  // the element's spec with its case applied: indices count in it
  std::string list;                  // key path of the list
  std::string row;                   // the row's key at capture time
  std::string row_path;              // below the row's root ("" for the root itself)
  std::string path;                  // full key path the element has while its row is mounted
  std::optional<std::string> key;
  std::optional<std::string> group;  // the selection group the text belongs to
  size_t index = 0;                  // the row's index at capture time
  size_t ordinal = 0;                // position among the row's captured texts
  bool tab_before = false;           // follows an earlier text of a side-by-side parent
};

using CopyHook = el::Callback<std::optional<std::string>(const text_selection::TextSelection&)>;

// A list's captured rows: the texts of the rows holding a selection end (and of the unmounted
// row holding focus), the copy hooks inside them, and the elements of unmounted rows of a list
// given as explicit children (which have no builder to ask again).
struct PinnedSelection {
  std::vector<OffscreenText> pins;
  std::vector<std::pair<std::string, CopyHook>> copy_hooks;
  FxHashMap<size_t, Rc<el::El>> rows_by_index;
};

}  // namespace vorn::runtime::selectable::virtual_selection
