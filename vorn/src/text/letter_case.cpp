/*
 * Changes the case of a text while keeping its source, so that positions and copies can be traced
 * back. transform builds the display text and a map of paired byte offsets; display_start and
 * display_end go from source to display, and source_slice goes back. copy_slice joins several
 * source_slice pieces around the ranges that must not be copied.
 */
#include "vorn/src/text/letter_case.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace vorn::text::letter_case {

namespace {

// Full case mapping of UTF-8 text through UTF-16.
std::string map_case(std::string_view text, Case c) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  // With no buffer this call just measures the length and leaves an overflow status, which has to
  // be reset before the real conversion.
  u_strFromUTF8(nullptr, 0, &len16, text.data(), int32_t(text.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string src(size_t(len16), u'\0');
  u_strFromUTF8(src.data(), len16, nullptr, text.data(), int32_t(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  // One UTF-16 unit can grow to three under full case mapping, so this buffer is large enough
  // without a measuring pass.
  std::u16string dst(src.size() * 3 + 8, u'\0');
  status = U_ZERO_ERROR;
  int32_t n = c == Case::Upper ? u_strToUpper(dst.data(), int32_t(dst.size()), src.data(), len16, "", &status)
                               : u_strToLower(dst.data(), int32_t(dst.size()), src.data(), len16, "", &status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  int32_t len8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &len8, dst.data(), n, &status);
  out.resize(size_t(len8));
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), len8, nullptr, dst.data(), n, &status);
  return U_FAILURE(status) ? std::string(text) : out;
}

// UTF-8 continuation bytes have the form 10xxxxxx; an offset on one would cut a character in half.
bool boundary(std::string_view s, uint32_t at) {
  return at == s.size() || (at < s.size() && (uint8_t(s[at]) & 0xC0) != 0x80);
}

}  // namespace

std::pair<std::string, Source> transform(std::string_view text, Case c) {
  Source source;
  source.text = std::string(text);
  // The whole text is mapped at once because final sigma depends on neighbouring letters. The loop
  // maps characters singly just for their lengths, and both lower-case sigmas take two bytes.
  std::string display = map_case(text, c);
  uint32_t display_offset = 0;
  for (int32_t i = 0; i < int32_t(text.size());) {
    int32_t at = i;
    UChar32 cp;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), cp);
    // For the fi ligature (3 bytes) and x in upper case, the display is FIX and the map (0,0),
    // (3,2), (4,3).
    source.map.push_back({uint32_t(at), display_offset});
    display_offset += uint32_t(map_case(text.substr(size_t(at), size_t(i - at)), c).size());
  }
  source.map.push_back({uint32_t(text.size()), uint32_t(display.size())});
  return {std::move(display), std::move(source)};
}

// An offset inside a character falls back to that character's start, while display_end moves
// forward to the next one, so a range widens to whole characters.
uint32_t display_start(const Source& source, uint32_t start) {
  auto after = std::upper_bound(source.map.begin(), source.map.end(), start,
                                [](uint32_t v, const auto& e) { return v < e.first; });
  return after == source.map.begin() ? source.map.front().second : std::prev(after)->second;
}

uint32_t display_end(const Source& source, uint32_t end, uint32_t display_length) {
  auto at = std::lower_bound(source.map.begin(), source.map.end(), end,
                             [](const auto& e, uint32_t v) { return e.first < v; });
  return at == source.map.end() ? display_length : at->second;
}

std::optional<std::string> source_slice(std::string_view content, const Source* source, uint32_t start, uint32_t end) {
  if (!source) {
    if (start > end || end > content.size() || !boundary(content, start) || !boundary(content, end)) return std::nullopt;
    return std::string(content.substr(start, end - start));
  }
  const auto& map = source->map;
  // Display range [1, 2) of that FIX example widens to source [0, 3), the whole ligature, since
  // half of it has no source text.
  auto after = std::upper_bound(map.begin(), map.end(), start, [](uint32_t v, const auto& e) { return v < e.second; });
  uint32_t s = after == map.begin() ? map.front().first : std::prev(after)->first;
  auto at = std::lower_bound(map.begin(), map.end(), end, [](const auto& e, uint32_t v) { return e.second < v; });
  uint32_t e = at == map.end() ? uint32_t(source->text.size()) : at->first;
  if (s > e || e > source->text.size() || !boundary(source->text, s) || !boundary(source->text, e)) return std::nullopt;
  return source->text.substr(s, e - s);
}

std::optional<std::string> copy_slice(std::string_view content, const Source* source,
                                      const std::vector<std::pair<uint32_t, uint32_t>>& no_copy, bool secure,
                                      uint32_t a, uint32_t b) {
  if (secure) return std::nullopt;
  std::string out;
  uint32_t position = a;
  // Ranges are expected in ascending order of start. For [0, 10) without [2, 4) and [3, 6), the
  // pieces are [0, 2) and [6, 10).
  for (const auto& [s, e] : no_copy) {
    if (!(e > a && s < b)) continue;
    if (s > position) {
      auto part = source_slice(content, source, position, s);
      if (!part) return std::nullopt;
      out += *part;
    }
    // The maximum keeps a range nested in an earlier one from moving the position back.
    position = std::max(position, e);
  }
  if (position < b) {
    auto part = source_slice(content, source, position, b);
    if (!part) return std::nullopt;
    out += *part;
  }
  return out;
}

std::string concealed(std::string_view content) {
  if (content.empty()) return {};
  std::string out;
  // The count is fixed so that the result does not reveal the length of the secret.
  for (int i = 0; i < 12; ++i) out += "\xE2\x80\xA2";
  return out;
}

}  // namespace vorn::text::letter_case
