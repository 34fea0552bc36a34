#pragma once
// Units a multiple press picks in plain UTF-8 text, and the small position rules every selection
// operation shares. All positions are byte offsets; all results lie on character starts.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vorn::runtime::selectable {

inline constexpr uint8_t kCaretUnit = 0, kWordUnit = 1, kLineUnit = 2;

// `pos` moved back to the start of its character; the text's length when at or past it.
size_t floor_boundary(std::string_view text, size_t pos);

// The unit of `text` around byte `index`: the caret itself, the word (one word-boundary segment,
// so a run of spaces or a punctuation mark counts too) or the line with its newline. A pick at the
// end of a line takes the line's last word rather than its break.
std::pair<size_t, size_t> unit_at(std::string_view text, size_t index, uint8_t unit);

// [start, end) with uncopied text at either edge cut off; unchanged when nothing would remain.
std::pair<size_t, size_t> trim_uncopied(std::span<const std::pair<uint32_t, uint32_t>> ranges, size_t start, size_t end);

// The (anchor, focus) of a drag that started on the unit [unit_start, unit_end) and now reaches
// [start, end): the anchor unit always stays selected, and a drag before it runs backwards from
// its end.
std::pair<size_t, size_t> extend(size_t unit_start, size_t unit_end, size_t start, size_t end);

}  // namespace vorn::runtime::selectable
