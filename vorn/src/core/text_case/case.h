#pragma once
// Letter-case transforms of a text, with the index map between the transformed (displayed) text
// and its source. Full Unicode case mapping can change lengths (ß becomes SS), so every range
// over the source is moved through the map, and copying goes back through it to the source.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `case` is a keyword, hence the trailing underscore.
namespace vorn::text::case_ {

enum class Case : uint8_t { Upper = 0, Lower = 1 };

// The source of an applied transform: its text and, before every source character, the pair
// (source offset, display offset), then the final pair (source length, display length). Both
// offsets rise strictly.
struct Source {
  std::string text;
  std::vector<std::pair<uint32_t, uint32_t>> map;

  // Overwrites the source text with zeros and empties it (the map stays).
  void wipe();
};

// The transformed text and its source. Upper or lower case of the whole string; lower case
// applies the final-sigma rule.
std::pair<std::string, Source> transform(std::string_view text, Case c);

// Source offsets to display offsets: a start goes to the last entry at or before it (the first
// entry when none), an end to the first entry at or after it (the display length when none).
uint32_t display_start(const Source& source, uint32_t start);
uint32_t display_end(const Source& source, uint32_t end, uint32_t display_length);

// Display offsets back to source offsets, the same way round.
uint32_t source_start(const Source& source, uint32_t start);
uint32_t source_end(const Source& source, uint32_t end);

}  // namespace vorn::text::case_
