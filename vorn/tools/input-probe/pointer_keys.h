#pragma once
// The input probe's pointer keys: recording handlers and pointer settings of a document's
// elements, and the pointer state each output line shows.
//
//   "on_press", "on_double_press", "on_hover", "on_secondary_press", "on_drag": true
//   "on_hover_change": true, or {"on": seconds, "off": seconds} with hover delays
//   "hover_group": "key"    "hover_alone": true    "press_scale": 0.96    "pointer_region": true
//   "drag_out": {"text": "...", "distance": 4}   (its start and end are recorded)
//   "canvas": {"wheel": true, "magnify": true, "rotate": true, "smart_magnify": true, "buttons": 1}
#include <expected>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tools::input_probe {

bool pointer_key(std::string_view key);
// Puts the pointer keys of `keys` on element `e` at `path`.
std::expected<void, std::string> attach_pointer(el::El& e, const std::string& path, const json::Json& keys);
// The line's pointer fields, each followed by a comma: "pointer", "hovered", "within",
// "capture", "cursor", "tracks" and "help".
std::string pointer_fields(runtime::Runtime& rt);

}  // namespace vorn::tools::input_probe
