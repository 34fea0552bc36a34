#pragma once
// Word-level diff between the user's text and the natural version. Chinese, Japanese and Korean
// characters count one token each; other scripts count whole words.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace wrenly_app::diff {

struct Range {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

struct Piece {
  size_t start = 0;
  size_t end = 0;
  bool changed = false;
  friend bool operator==(const Piece&, const Piece&) = default;
};

// Above this many tokens on either side no table is built: only the common prefix and suffix
// are kept.
inline constexpr size_t kTableLimit = 2600;

std::vector<Range> tokens(std::string_view text);

// The pieces of `a` (the user's text) and of `b` (the result); each list covers its text.
std::pair<std::vector<Piece>, std::vector<Piece>> diff(std::string_view a, std::string_view b);

// Byte ranges of `b` that are new, leaving out changes made only of ASCII punctuation.
std::vector<Range> added(std::string_view a, std::string_view b);

std::vector<Piece> pieces(std::string_view text, const std::vector<Range>& tokens, const std::vector<bool>& kept);

}  // namespace wrenly_app::diff
