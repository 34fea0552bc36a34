#pragma once
// UTF-8 helpers shared by every library that reads outside text: decoding that never reads past
// the end and turns each stray byte into U+FFFD, validation, repair, encoding and white space.
#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::utf8 {

struct Char {
  char32_t code = 0;
  std::size_t length = 1;  // bytes; a byte that starts no well-formed character counts as one
};

// The character starting at byte `at` (which must be inside `text`). A byte that does not start
// a well-formed character (overlong, surrogate, above U+10FFFF, cut short) decodes as U+FFFD of
// length 1.
Char decode(std::string_view text, std::size_t at);

// Length of the longest prefix of `text` that is well-formed UTF-8.
std::size_t valid_prefix(std::string_view text);
bool valid(std::string_view text);

// `text` with every byte that is not part of a well-formed character replaced by U+FFFD.
std::string repair(std::string_view text);

// Appends one scalar value in UTF-8.
void append(std::string& out, char32_t c);

// A byte that continues a character rather than starting one (10xxxxxx).
inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace vorn::utf8
