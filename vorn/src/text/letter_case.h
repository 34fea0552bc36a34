#pragma once
// Case transforms of a text with the index map between the displayed text and its source, and
// the source lookups that copying uses. An element's text keeps the result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::text::letter_case {

enum class Case : uint8_t { Upper = 0, Lower = 1 };

// The source text of an applied transform and its map: (source offset, display offset) before
// every source character, then (source length, display length).
struct Source {
  std::string text;
  std::vector<std::pair<uint32_t, uint32_t>> map;
};

// The transformed text (full Unicode case mapping; lower case applies the final-sigma rule) and
// the source with its map.
std::pair<std::string, Source> transform(std::string_view text, Case c);

// Source ranges to display ranges through the map.
uint32_t display_start(const Source& source, uint32_t start);
uint32_t display_end(const Source& source, uint32_t end, uint32_t display_length);

// The source text covering the display range [start, end); absent when reversed, out of bounds
// or off character boundaries.
std::optional<std::string> source_slice(std::string_view content, const Source* source, uint32_t start, uint32_t end);

// The text to copy for a display range, leaving out the `no_copy` ranges; absent for secret text.
std::optional<std::string> copy_slice(std::string_view content, const Source* source,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& no_copy, bool secure,
                                      uint32_t a, uint32_t b);

// The concealed form of a secret text: 12 bullets, or empty when it was empty.
std::string concealed(std::string_view content);

}  // namespace vorn::text::letter_case
