#pragma once
// UTF-8 helpers shared by the store, the service client and the command line. Texts that come
// from outside are checked with `valid_utf8` first; the other helpers assume valid UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace wrenly_app::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool valid_utf8(std::string_view bytes);

// Length of the longest prefix of `bytes` that is well-formed UTF-8.
size_t valid_utf8_prefix(std::string_view bytes);

// Decodes the character starting at `at` and moves `at` past it.
char32_t next_char(std::string_view text, size_t& at);

// Appends one character in UTF-8.
void append_char(std::string& out, char32_t c);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);

// Number of characters (Unicode scalar values).
size_t char_count(std::string_view text);

}  // namespace wrenly_app::text
