#pragma once
// What the rest of the runtime asks about sticky headers: a node's sticky setting in force (a
// keep holding a header overrides its spec), and how far the stuck headers of a viewport reach
// down from its top, so a reveal does not park its target under one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vorn/src/view/el/sticky.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::scroll {

using StickySetting = el::sticky::Sticky;

// The sticky setting of node `i`: a keep that recorded it as its stuck header holds it at the
// distance it had then (top edge, no far edge); else its own spec unless switched off.
std::optional<StickySetting> sticky_of(const Runtime& rt, size_t i);

// The screen height that stuck headers cover at the top of the viewport with key path
// `viewport_path`: 0 when nothing covers or the paint tables are not current; none when the
// target named `key` lies inside a stuck header that shows whole.
std::optional<float> stuck_cover(const Runtime& rt, std::string_view viewport_path, std::string_view key);

// The edge fade (length, position; device pixels) that nodes between `i` and `stop` hand a stuck
// header on edge `e` (0 left, 1 top, 2 right, 3 bottom), so the header fades with the content
// around it: the fade of the layer clip with `outer` set, of the screen clip without.
std::array<float, 2> sticky_fade(const Runtime& rt, size_t i, size_t stop, uint8_t e, bool outer);

}  // namespace vorn::runtime::scroll
