// Grapheme-cluster steps and line counting over UTF-8 text.
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/src/utf8.h"
#include "vorn/src/text/edit/break_cursor.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit {
namespace {

// One character break iterator per thread.
BreakCursor& cursor() {
  thread_local BreakCursor instance(BreakCursor::Kind::Character);
  return instance;
}

}  // namespace

uint64_t next_char(std::string_view text, uint64_t position) {
  uint64_t len = text.size();
  if (position >= len) return len;
  uint64_t next = position + 1;
  if (auto* it = cursor().attach(text)) {
    int32_t b = it->following(static_cast<int32_t>(position));
    next = b == icu::BreakIterator::DONE ? len : static_cast<uint64_t>(b);
  }
  // Broken UTF-8 may put ICU's boundary inside what the document counts as one character.
  next = std::max(next, position + 1);
  while (next < len && utf8::is_continuation(text[next])) ++next;
  return std::min(next, len);
}

uint64_t prev_char(std::string_view text, uint64_t position) {
  position = std::min<uint64_t>(position, text.size());
  if (position == 0) return 0;
  uint64_t prev = position - 1;
  if (auto* it = cursor().attach(text)) {
    int32_t b = it->preceding(static_cast<int32_t>(position));
    prev = b == icu::BreakIterator::DONE ? 0 : static_cast<uint64_t>(b);
  }
  prev = std::min(prev, position - 1);
  while (prev > 0 && utf8::is_continuation(text[prev])) --prev;
  return prev;
}

uint64_t count_newlines(std::string_view text) {
  // Eight bytes at a time: a byte equal to '\n' becomes zero after the XOR, and the bit trick
  // below marks exactly the zero bytes (no false positives), which a popcount then counts.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
  uint64_t total = 0;
  const char* p = text.data();
  size_t left = text.size();
  while (left >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    uint64_t x = word ^ (kOnes * '\n');
    uint64_t zero_bytes = ~(((x & kLow7) + kLow7) | x | kLow7);
    total += ((zero_bytes >> 7) * kOnes) >> 56;  // sums the one-per-byte flags
    p += 8;
    left -= 8;
  }
  for (; left > 0; --left) total += *p++ == '\n';
  return total;
}

}  // namespace vorn::edit
