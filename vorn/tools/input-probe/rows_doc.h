#pragma once
// The input probe's virtual rows: an element with
//
//   "rows": {"count": 2000, "height": 20, "text": "row {i}"}
//
// becomes a virtual list of `count` rows keyed "r0", "r1", ...; each row is one selectable text
// element `height` points tall whose text is `text` with every "{i}" replaced by the row's index.
// Only the rows near the list's viewport are built, as an application's long list builds them.
// The element must be the direct child of a scroll viewport.
#include <expected>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"

namespace vorn::tools::input_probe {

bool rows_key(std::string_view key);

// Makes `e` (at key path `path`) the virtual list `value` describes.
std::expected<void, std::string> attach_rows(el::El& e, const std::string& path, const json::Json& value);

// Marks every element from `root` (at `root_path`) down to the one at `path` as holding a virtual
// list below, as building the tree with the list in it would have.
void mark_list_ancestors(el::El& root, const std::string& root_path, const std::string& path);

}  // namespace vorn::tools::input_probe
