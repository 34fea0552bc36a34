/*
 * Unpacks a locale's integers into a tag, lowest byte first, so a language of 0x687A reads as
 * "zh".
 */
#include "vorn/src/text/engine/language_choice.h"

namespace vorn::text::language {

namespace {

void append_subtag(std::string& out, uint64_t bytes, int count) {
  std::string part;
  for (int i = 0; i < count; ++i) {
    char c = char((bytes >> (8 * i)) & 0xFF);
    if (c == 0) break;
    part.push_back(c);
  }
  // Leaving before the separator is added keeps an absent script from producing a double '-'.
  if (part.empty()) return;
  if (!out.empty()) out.push_back('-');
  out += part;
}

}  // namespace

std::string PackedLocale::tag() const {
  std::string out;
  append_subtag(out, language, 8);
  append_subtag(out, script, 4);
  append_subtag(out, region, 4);
  return out;
}

}  // namespace vorn::text::language
