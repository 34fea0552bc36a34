#include "vorn/src/core/text_case/case.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/src/secret_buffer.h"
#include "base/src/utf8.h"

namespace vorn::text::case_ {

namespace {

// Full case mapping of UTF-8 text through UTF-16; the text unchanged when ICU refuses it.
std::string map_case(std::string_view text, Case c) {
  if (text.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  u_strFromUTF8(nullptr, 0, &len16, text.data(), int32_t(text.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string src(size_t(len16), u'\0');
  u_strFromUTF8(src.data(), len16, nullptr, text.data(), int32_t(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  // Full mappings grow a UTF-16 unit into at most three.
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

}  // namespace

void Source::wipe() {
  secure_zero(text.data(), text.capacity());
  text.clear();
}

std::pair<std::string, Source> transform(std::string_view text, Case c) {
  Source source;
  source.text = std::string(text);
  // ICU refuses malformed text as a whole; then each character is mapped on its own (stray
  // bytes stay), so the display is exactly the sum the map below is built from.
  const bool whole = utf8::valid(text);
  std::string display = whole ? map_case(text, c) : std::string();
  uint32_t display_offset = 0;
  for (int32_t i = 0; i < int32_t(text.size());) {
    const int32_t at = i;
    UChar32 cp;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), cp);
    (void)cp;
    source.map.push_back({uint32_t(at), display_offset});
    // Each character advances by its own mapping, which may be several characters long.
    const std::string mapped = map_case(text.substr(size_t(at), size_t(i - at)), c);
    display_offset += uint32_t(mapped.size());
    if (!whole) display += mapped;
  }
  // Never past the display, whatever the mapping in context did.
  for (auto& entry : source.map) entry.second = std::min(entry.second, uint32_t(display.size()));
  source.map.push_back({uint32_t(text.size()), uint32_t(display.size())});
  return {std::move(display), std::move(source)};
}

uint32_t display_start(const Source& source, uint32_t start) {
  const auto& map = source.map;
  auto after = std::upper_bound(map.begin(), map.end(), start, [](uint32_t v, const auto& e) { return v < e.first; });
  return after == map.begin() ? map.front().second : std::prev(after)->second;
}

uint32_t display_end(const Source& source, uint32_t end, uint32_t display_length) {
  const auto& map = source.map;
  auto at = std::lower_bound(map.begin(), map.end(), end, [](const auto& e, uint32_t v) { return e.first < v; });
  return at == map.end() ? display_length : at->second;
}

uint32_t source_start(const Source& source, uint32_t start) {
  const auto& map = source.map;
  auto after = std::upper_bound(map.begin(), map.end(), start, [](uint32_t v, const auto& e) { return v < e.second; });
  return after == map.begin() ? map.front().first : std::prev(after)->first;
}

uint32_t source_end(const Source& source, uint32_t end) {
  const auto& map = source.map;
  auto at = std::lower_bound(map.begin(), map.end(), end, [](const auto& e, uint32_t v) { return e.second < v; });
  return at == map.end() ? uint32_t(source.text.size()) : at->first;
}

}  // namespace vorn::text::case_
