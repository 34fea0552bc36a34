/*
 * Finds the byte ranges of UTF-8 text that need an emoji or math font. A first pass looks for any
 * triggering character; only then does an ICU grapheme iterator run, sending a whole cluster with
 * U+FE0F to Emoji and single math letters to Math. Touching ranges of one kind are joined, so the
 * result is ordered and free of overlaps.
 */
#include "vorn/src/text/engine/fallback.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace vorn::text::fallback {

// U+1D400 to U+1D7FF has gaps whose letters live among the Letterlike Symbols, such as U+210E for
// italic h, so the second test adds ranges from there.
bool is_math_letter(uint32_t c) {
  if (c >= 0x1D400 && c <= 0x1D7FF) return true;
  return c == 0x2102 || (c >= 0x210A && c <= 0x2113) || c == 0x2115 || (c >= 0x2119 && c <= 0x211D) || c == 0x2124 ||
         c == 0x2128 || c == 0x212C || c == 0x212D || (c >= 0x212F && c <= 0x2131) || c == 0x2133 || c == 0x2134 ||
         (c >= 0x2145 && c <= 0x2149);
}

std::vector<Route> routes(std::string_view text) {
  std::vector<Route> out;
  // Routes start only at a presentation selector or a math letter: text with neither has none,
  // and needs no grapheme iterator.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  bool any = false;
  for (int32_t i = 0; i < int32_t(text.size()) && !any;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, int32_t(text.size()), c);
    // U8_NEXT yields a negative value for malformed bytes, which must not be cast and matched as a
    // code point.
    any = c == 0xFE0F || (c >= 0 && is_math_letter(uint32_t(c)));
  }
  if (!any) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) {
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    return out;
  }
  ubrk_setUText(it, ut, &status);
  int32_t start = ubrk_first(it);
  for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
    bool emoji = false;
    for (int32_t i = start; i < end;) {
      UChar32 c;
      U8_NEXT(bytes, i, end, c);
      if (c == 0xFE0F) emoji = true;
    }
    if (emoji) {
      // U+2764 U+FE0F takes 6 bytes, so two of them after one ASCII letter give 1 to 7, then 7 to
      // 13, joined as 1 to 13.
      if (!out.empty() && out.back().kind == RouteKind::Emoji && out.back().end == uint32_t(start)) {
        out.back().end = uint32_t(end);
      } else {
        out.push_back({uint32_t(start), uint32_t(end), RouteKind::Emoji});
      }
      continue;
    }
    for (int32_t i = start; i < end;) {
      int32_t at = i;
      UChar32 c;
      U8_NEXT(bytes, i, end, c);
      if (c < 0 || !is_math_letter(uint32_t(c))) continue;
      if (!out.empty() && out.back().kind == RouteKind::Math && out.back().end == uint32_t(at)) {
        out.back().end = uint32_t(i);
      } else {
        out.push_back({uint32_t(at), uint32_t(i), RouteKind::Math});
      }
    }
  }
  ubrk_close(it);
  utext_close(ut);
  return out;
}

}  // namespace vorn::text::fallback
