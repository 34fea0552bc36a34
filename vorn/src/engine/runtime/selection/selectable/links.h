#pragma once
// Where a text's inline links and highlights lie on the window: their byte ranges mapped onto the
// text as drawn (an elided text shows an ellipsis for its cut), then through the text layout's
// range boxes into window points over the node's box. Hit-testing, help tags, element lookups
// and the painters all place links with these.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace sys::paragraph { class Layout; }
namespace vorn::el::text_spec { struct TextSpec; }
namespace vorn::runtime::types { class Node; }

namespace vorn::runtime::links {

using Box = std::array<float, 4>;  // left, top, right, bottom

// The layout length of the node's text as drawn: an elided range [cut, resume) shows as the 3
// bytes of the ellipsis.
uint32_t layout_len(const types::Node& node, const el::text_spec::TextSpec& spec);

// A source byte range as drawn; a range wholly inside the elided part becomes empty after the
// ellipsis.
std::pair<uint32_t, uint32_t> drawn(const types::Node& node, uint32_t start, uint32_t end);

// Where the text's layout origin sits in `box` (window points) at zoom `z`: inside the content
// insets, moved by the alignment of a text that does not wrap.
std::array<float, 2> origin(const types::Node& node, const el::text_spec::TextSpec& spec,
                            const sys::paragraph::Layout& layout, const Box& box, float scale, float z);

// `url` without its query and fragment, for logs: they often carry tokens.
std::string_view without_query(std::string_view url);

// The layout's range boxes (layout units) of [start, end), both clamped to `length`.
std::vector<Box> boxes(const sys::paragraph::Layout& layout, uint32_t length, uint32_t start, uint32_t end);

// Range boxes of each [start, end) of `ranges`, as (index, box in window points) over `box`.
std::vector<std::pair<uint32_t, Box>> placed(const types::Node& node, const Box& box, float scale, float z,
                                             const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

}  // namespace vorn::runtime::links
