#pragma once
// The input probe's scrolling: keys on a scroll viewport's element
//
//   "stick_to_bottom": true, "anchoring": true, "reveal_margin": 12
//
// (the element must also be a "scroll_viewport"), "requests" beside "on_press": true, queued by
// each press in order,
//
//   "requests": [{"scroll_to": "page/list", "x": 0, "y": 300, "spring": [0.32, 0]},
//                {"to_element": "r40", "y": 10}, {"reveal": "r5000", "center": true, "animate": false}]
//
// and the frame line's "scroll" field: every viewport in tree order with its offsets, largest
// offsets, fling velocities, whether it is stuck to its bottom and whether a glide runs.
#include <expected>
#include <string>
#include <string_view>

#include "base/src/json_strict.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::tools::input_probe {

bool scroll_key(std::string_view key);

// Applies scroll key `key` with `value` to `e` (at key path `path`).
std::expected<void, std::string> attach_scroll(el::El& e, const std::string& path, std::string_view key,
                                               const json::Json& value);

// `,"scroll":{...}` for the frame line.
std::string scroll_fields(const runtime::Runtime& rt);

}  // namespace vorn::tools::input_probe
