/*
 * Walks UTF-8 text one character at a time on top of decode, which reports a bad byte as U+FFFD of
 * length 1 so that callers can resume at the very next byte. Validation stops at the first such
 * byte, repair replaces it and trimming treats it as text to keep. No state is held between calls.
 */
#include "base/src/utf8.h"

namespace vorn::utf8 {

Char decode(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1};
  // C0 and C1 could only begin overlong pairs, and F5 upward only values past U+10FFFF, so they
  // get length 0 like a stray continuation byte.
  const std::size_t len = (lead >= 0xc2 && lead <= 0xdf)   ? 2
                          : (lead >= 0xe0 && lead <= 0xef) ? 3
                          : (lead >= 0xf0 && lead <= 0xf4) ? 4
                                                           : 0;
  if (len == 0 || i + len > s.size()) return {0xfffd, 1};
  // Keeps the lead byte's payload bits; each further byte adds six. C3 A9 starts as 3, then 3 << 6
  // | 0x29 gives U+00E9.
  char32_t c = len == 2 ? (lead & 0x1f) : len == 3 ? (lead & 0x0f) : (lead & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xc0) != 0x80) return {0xfffd, 1};
    c = (c << 6) | (b & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  const bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
  if (overlong || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return {0xfffd, 1};
  return {c, len};
}

// A decoded U+FFFD of length 1 is a stray byte; a real U+FFFD is three bytes long.
static bool stray(const Char& ch) { return ch.code == 0xfffd && ch.length == 1; }

std::size_t valid_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Char ch = decode(s, i);
    if (stray(ch)) break;
    i += ch.length;
  }
  return i;
}

bool valid(std::string_view s) { return valid_prefix(s) == s.size(); }

std::string repair(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Char ch = decode(s, i);
    // One stray byte becomes three, so the result can outgrow the reserved size.
    if (stray(ch)) out += "\xef\xbf\xbd";
    else out.append(s.substr(i, ch.length));
    i += ch.length;
  }
  return out;
}

// The size of the value picks the length: U+6587 takes the three-byte branch and becomes E6 96 87.
// The value is not checked here, so the caller must pass a scalar value.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const Char ch = decode(s, start);
    if (!is_white_space(ch.code)) break;
    start += ch.length;
  }
  std::size_t end = s.size();
  while (end > start) {
    // Step back to the lead byte of the last character (continuation bytes are 10xxxxxx).
    std::size_t at = end - 1;
    while (at > start && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) --at;
    const Char ch = decode(s, at);
    // A character that ends before `end` is followed by stray continuation bytes, as in "a\x80";
    // those are not white space, so trimming stops.
    if (at + ch.length != end || !is_white_space(ch.code)) break;
    end = at;
  }
  return s.substr(start, end - start);
}

}  // namespace vorn::utf8
