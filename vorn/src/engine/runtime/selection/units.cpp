#include "vorn/src/engine/runtime/selection/units.h"

#include "base/src/utf8.h"
#include "vorn/src/text/edit/break_cursor.h"

namespace vorn::runtime::selectable {
namespace {

// One word break iterator per thread. The root locale's iterator keeps dictionary words for Han,
// Kana and Thai runs, so a double press in text without spaces still picks a word rather than a
// whole sentence.
edit::BreakCursor& word_cursor() {
  thread_local edit::BreakCursor instance(edit::BreakCursor::Kind::Word);
  return instance;
}

size_t previous_char(std::string_view text, size_t pos) { return pos == 0 ? 0 : floor_boundary(text, pos - 1); }

size_t next_char(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  ++pos;
  while (pos < text.size() && utf8::is_continuation(text[pos])) ++pos;
  return pos;
}

// The word-boundary segment holding byte `t`: the first segment ending past it.
std::pair<size_t, size_t> word_around(std::string_view text, size_t t) {
  icu::BreakIterator* it = word_cursor().attach(text);
  if (!it || text.size() > size_t(INT32_MAX)) return {t, next_char(text, t)};  // one character
  // Stepping from the start (not `preceding`) keeps the segments exactly those a walk from the
  // start of the text sees, whatever the rules do around t.
  size_t start = 0;
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE;) {
    b = it->next();
    if (b == icu::BreakIterator::DONE) break;
    const size_t end = size_t(b);
    if (end > t) return {floor_boundary(text, start), floor_boundary(text, end)};
    start = end;
  }
  return {start, text.size()};
}

}  // namespace

size_t floor_boundary(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  for (int back = 0; back < 3 && pos > 0 && utf8::is_continuation(text[pos]); ++back) --pos;
  return pos;
}

std::pair<size_t, size_t> unit_at(std::string_view text, size_t index, uint8_t unit) {
  size_t i = floor_boundary(text, index);
  if (unit != kCaretUnit && i != 0 && i == text.size()) i = previous_char(text, i);
  if (unit == kCaretUnit) return {i, i};
  if (unit == kLineUnit) {
    const size_t before = i == 0 ? std::string_view::npos : text.rfind('\n', i - 1);
    const size_t start = before == std::string_view::npos ? 0 : before + 1;
    const size_t after = text.find('\n', i);
    return {start, after == std::string_view::npos ? text.size() : after + 1};
  }
  if (text.empty()) return {0, 0};
  size_t t = i;
  if (i != 0 && (text[i] == '\n' || text[i] == '\r') && text[i - 1] != '\n') {
    // At a line's end the line's last word is meant, not its break (nor the CR of a CR LF).
    t = previous_char(text, i);
    if (text[t] == '\r' && (t == 0 || text[t - 1] != '\n')) t = previous_char(text, t);
  }
  return word_around(text, t);
}

std::pair<size_t, size_t> trim_uncopied(std::span<const std::pair<uint32_t, uint32_t>> ranges, size_t start, size_t end) {
  const auto covering = [&](auto&& holds) {
    for (const auto& r : ranges)
      if (holds(r)) return &r;
    return static_cast<const std::pair<uint32_t, uint32_t>*>(nullptr);
  };
  size_t c = start;
  while (c < end) {
    const auto* r = covering([c](const auto& r) { return r.first <= c && c < r.second; });
    if (!r) break;
    c = std::min(end, size_t(r->second));
  }
  size_t e = end;
  while (c < e) {
    const auto* r = covering([e](const auto& r) { return r.first < e && e <= r.second; });
    if (!r) break;
    e = std::max(c, size_t(r->first));
  }
  return c < e ? std::pair{c, e} : std::pair{start, end};
}

std::pair<size_t, size_t> extend(size_t unit_start, size_t unit_end, size_t start, size_t end) {
  if (start < unit_start) return {unit_end, start};
  return {unit_start, std::max(end, unit_end)};
}

}  // namespace vorn::runtime::selectable
