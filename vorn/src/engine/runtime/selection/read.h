#pragma once
// Reading the held selection against the current node list: the group rule for a pointer inside
// a group, visible boxes, pieces and joined text. The runtime's own selection operations and the
// tests use these; everything else reads `Runtime::selection_ranges` and the snapshot.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>

#include "vorn/src/engine/runtime/selection/selectable/held.h"

namespace vorn::runtime { class Runtime; }

namespace vorn::runtime::selectable {

using Range = std::tuple<size_t, uint32_t, uint32_t>;  // node index, start, end bytes

// The drawn box (x0, y0, x1, y1) when the last paint drew the node, else the laid-out box.
std::array<float, 4> corner_box(const Runtime& rt, size_t node);
// A piece in `box` starts on the line of the piece in `previous`, to its right.
bool continues_line(const std::array<float, 4>& previous, const std::array<float, 4>& box);
// The node's text as selection indexes it (after any case transform); empty without text.
std::string_view content_of(const Runtime& rt, size_t node);
// The members of group `g` in node order.
std::vector<size_t> group_texts(const Runtime& rt, size_t g);
// Node `node`'s visible box (x0, y0, x1, y1) in window points: drawn (and clipped) when it was
// drawn, else laid out; none when clipped away.
std::optional<std::array<float, 4>> shown_box(const Runtime& rt, size_t node);
// Where a pointer at `p` inside group `g` puts the focus: (node, byte index); `anchor` is the
// anchor's node, which decides which side of a gap between rows the focus takes.
std::optional<std::pair<size_t, size_t>> group_point(const Runtime& rt, size_t g, std::array<float, 2> p, size_t anchor);
// The plain text of `ranges`: copy text of each, with a tab between pieces side by side on one
// line and a newline between stacked pieces.
std::string joined(const Runtime& rt, std::span<const Range> ranges);
// One piece of a selection; `relative` gives paths below node `group` (empty for itself).
text_selection::SelectedText selected_piece(const Runtime& rt, size_t node, size_t start, size_t end, bool relative,
                                            size_t group);
// The (start, end) of the first range of `node`.
std::optional<std::pair<size_t, size_t>> range_in(std::span<const Range> ranges, size_t node);

}  // namespace vorn::runtime::selectable
