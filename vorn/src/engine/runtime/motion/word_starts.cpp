#include "vorn/src/engine/runtime/motion/word_starts.h"

#include "base/src/fatal.h"

namespace vorn::runtime::tracks {
namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point starting at `at` and its length; a malformed sequence reads as one byte that
// is not white space.
std::pair<uint32_t, size_t> decode(std::string_view s, size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || at + len > s.size()) return {0xFFFD, 1};
  uint32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[at + k]);
    if (!continuation(b)) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len};
}

bool white_space(uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

void word_starts(std::string_view text, uint32_t from, std::vector<uint32_t>& starts) {
  if (from > text.size() || (from < text.size() && continuation(static_cast<unsigned char>(text[from])))) {
    vorn::fatal("word_starts: the start is not on a character boundary");
  }
  bool after_space = true;  // the first character examined may start a word
  for (size_t at = from; at < text.size();) {
    const auto [cp, len] = decode(text, at);
    const bool space = white_space(cp);
    if (!space && after_space) starts.push_back(static_cast<uint32_t>(at));
    after_space = space;
    at += len;
  }
}

}  // namespace vorn::runtime::tracks
