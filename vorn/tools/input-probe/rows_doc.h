#pragma once
// The input probe's virtual rows: an element with
//
//   "rows": {"count": 2000, "height": 20, "text": "row {i}"}
//
// becomes a virtual list of `count` rows keyed "r0", "r1", ...; each row is one selectable text
// element `height` points tall whose text is `text` with every "{i}" replaced by the row's index.
// Only the rows near the list's viewport are built, as an application's long list builds them.
#include <expected>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"
#include "vorn/src/el/el.h"

namespace vorn::tools::input_probe {

bool rows_key(std::string_view key);

// Makes `e` (at key path `path`) the virtual list `value` describes.
std::expected<void, std::string> attach_rows(el::El& e, const std::string& path, const json::Json& value);

}  // namespace vorn::tools::input_probe
