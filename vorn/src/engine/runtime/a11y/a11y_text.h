#pragma once
// An element's laid-out text cut into lines with the geometry a screen reader reads character by
// character, and the two mappings between byte offsets and (line, character) positions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace sys::paragraph { class Layout; }

namespace vorn::runtime::a11y_text {

struct Line {
  std::vector<uint8_t> lengths;        // UTF-8 bytes per character, capped at 255 for the platform
  std::vector<uint32_t> byte_lengths;  // the same, uncapped: offsets are computed from these
  std::vector<float> positions;        // left edge from the line's left edge, points
  std::vector<float> widths;           // advance, points
  std::vector<uint8_t> word_starts;    // character indexes 1 to 255 at which a word begins
  uint32_t start = 0, end = 0;         // bytes of the text, end exclusive
  std::array<float, 4> rect{};         // x, y, width, height in window points
};

// The lines of `layout` over `text`, placed with their left top at `origin`. Bytes no cluster
// covers belong to the character before them, or to the first character when they lead a line,
// so the true lengths of a line always add up to its byte range.
std::vector<Line> lines(const sys::paragraph::Layout& layout, std::string_view text, std::array<float, 2> origin,
                        float scale);

// Lines from `first` on become one: the identifiers of lines run out there, and one node must
// never stand for two.
void fold_lines(std::vector<Line>& lines, size_t first);

// The byte offset of character `character` of line `line`; a character past the end gives the
// line's end. None for a line that does not exist.
std::optional<uint32_t> byte_at(std::span<const Line> lines, size_t line, size_t character);

// The (line, character) that holds `byte`; a byte at or past a line's last character gives the
// number of its characters. None without lines.
std::optional<std::pair<size_t, size_t>> position(std::span<const Line> lines, uint64_t byte);

}  // namespace vorn::runtime::a11y_text
