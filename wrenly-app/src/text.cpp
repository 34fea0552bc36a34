/*
 * Counts and cuts UTF-8 by skipping continuation bytes (10xxxxxx), leaving decoding to the shared
 * helper.
 */
#include "wrenly-app/src/text.h"

namespace wrenly_app::text {

char32_t next_char(std::string_view text, size_t& at) {
  const vorn::utf8::Char ch = vorn::utf8::decode(text, at);
  at += ch.length;
  return ch.code;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

size_t prefix_bytes(std::string_view text, size_t chars) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // For "éa" and one character this stops at byte 2, where the second character starts.
    if (seen++ == chars) break;
  }
  return at;
}

}  // namespace wrenly_app::text
