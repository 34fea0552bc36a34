#pragma once
// Caret following: after an edit, the nearest scroll viewport on each axis moves just far enough
// that the focused input's caret, with a margin, shows.
#include <optional>

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::frame {

// How far a viewport whose visible range starts at `origin` and spans `extent` must scroll so the
// caret at `caret_position` of `caret_size`, with `reveal_margin` either side (at most half the
// room the caret leaves), shows; none when it already does, or when caret and margins span the
// whole viewport.
std::optional<double> caret_delta(double caret_position, double caret_size, double origin, double extent,
                                  float reveal_margin);

// Scrolls the viewports around the focused input so its caret shows, vertically then
// horizontally; answers whether any viewport moved.
bool follow_caret(Runtime& rt);

}  // namespace vorn::runtime::frame
