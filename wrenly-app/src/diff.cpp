/*
 * Splits two texts into byte-range tokens, finds a sequence of tokens both share in order, and
 * reports each text as changed and unchanged runs. diff tokenizes both sides, fills one kept flag
 * per token, and hands each text with its flags to pieces, which settles the white space and
 * merges neighbours. added filters the list for the second text. Offsets are bytes into the
 * caller's text.
 */
#include "wrenly-app/src/diff.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include <unicode/uchar.h>

#include "wrenly-app/src/text.h"

namespace wrenly_app::diff {
namespace {

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool is_hangul(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }

bool is_apostrophe(char32_t c) { return c == 0x27 || c == 0x2019; }

bool is_word_char(char32_t c) {
  // ICU counts ideographs and Hangul syllables as alphabetic, so they must be ruled out first or a
  // run of them would become one word.
  if (is_cjk(c) || is_hangul(c)) return false;
  const UChar32 u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(u);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii_punctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool same(std::string_view a, Range x, std::string_view b, Range y) {
  return a.substr(x.start, x.end - x.start) == b.substr(y.start, y.end - y.start);
}

bool all_white(std::string_view text, Range r) {
  for (size_t at = r.start; at < r.end;)
    if (!vorn::utf8::is_white_space(text::next_char(text, at))) return false;
  return true;
}

}  // namespace

std::vector<Range> tokens(std::string_view text) {
  std::vector<Range> list;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const char32_t first = text::next_char(text, at);
    auto extend_while = [&](auto belongs) {
      while (at < text.size()) {
        // Reads ahead on a copy, so the character that ends the run stays unread for the next
        // token.
        size_t next = at;
        if (!belongs(text::next_char(text, next))) break;
        at = next;
      }
    };
    // "don't go" gives [0,5), [5,6) and [6,8); a character matching neither branch, such as a
    // comma, is a token by itself.
    if (vorn::utf8::is_white_space(first)) {
      extend_while(vorn::utf8::is_white_space);
    } else if (is_word_char(first) || is_apostrophe(first)) {
      extend_while([](char32_t c) { return is_word_char(c) || is_apostrophe(c); });
    }
    list.push_back({start, at});
  }
  return list;
}

std::vector<Piece> pieces(std::string_view text, const std::vector<Range>& toks, const std::vector<bool>& kept) {
  const size_t n = toks.size();
  std::vector<bool> changed(n);
  std::vector<bool> white(n);
  for (size_t i = 0; i < n; ++i) {
    changed[i] = !kept[i];
    white[i] = all_white(text, toks[i]);
  }
  // White space joins a change only when the nearest words on both sides changed.
  std::vector<bool> result = changed;
  std::vector<int> prev_changed(n, -1);  // -1 none, 0 unchanged, 1 changed
  int last = -1;
  for (size_t i = 0; i < n; ++i) {
    prev_changed[i] = last;
    if (!white[i]) last = changed[i] ? 1 : 0;
  }
  int next = -1;
  for (size_t i = n; i-- > 0;) {
    // White space takes its state from its neighbours, whatever kept says: between two changed
    // words it joins them into one piece, and at either end of the text the -1 leaves it
    // unchanged.
    if (white[i]) result[i] = prev_changed[i] == 1 && next == 1;
    else next = changed[i] ? 1 : 0;
  }
  std::vector<Piece> list;
  for (size_t i = 0; i < n; ++i) {
    if (!list.empty() && list.back().changed == result[i]) list.back().end = toks[i].end;
    else list.push_back({toks[i].start, toks[i].end, result[i]});
  }
  return list;
}

std::pair<std::vector<Piece>, std::vector<Piece>> diff(std::string_view a, std::string_view b) {
  const std::vector<Range> ta = tokens(a);
  const std::vector<Range> tb = tokens(b);
  const size_t m = ta.size();
  const size_t n = tb.size();
  std::vector<bool> kept_a(m, false);
  std::vector<bool> kept_b(n, false);

  if (m > 0 && n > 0 && m <= kTableLimit && n <= kTableLimit) {
    // L[i][j]: length of the longest common subsequence of ta[i..] and tb[j..].
    const size_t w = n + 1;
    // The zeroed extra row and column are the base case for an exhausted side. Lengths never pass
    // 2600, so 16 bits hold them; the largest table is 2601 by 2601 cells, about 13.5 MB.
    std::unique_ptr<uint16_t[]> table(new uint16_t[(m + 1) * w]());
    auto L = [&](size_t i, size_t j) -> uint16_t& { return table[i * w + j]; };
    for (size_t i = m; i-- > 0;)
      for (size_t j = n; j-- > 0;)
        L(i, j) = same(a, ta[i], b, tb[j]) ? static_cast<uint16_t>(L(i + 1, j + 1) + 1)
                                           : std::max(L(i + 1, j), L(i, j + 1));
    size_t i = 0, j = 0;
    while (i < m && j < n) {
      if (same(a, ta[i], b, tb[j])) {
        kept_a[i++] = true;
        kept_b[j++] = true;
      } else if (L(i + 1, j) >= L(i, j + 1)) {
        // A tie skips the token of a: for "x y" against "y x", y is kept and x is changed on both
        // sides.
        ++i;
      } else {
        ++j;
      }
    }
  } else if (m > 0 && n > 0) {
    const size_t shorter = std::min(m, n);
    size_t p = 0;
    while (p < shorter && same(a, ta[p], b, tb[p])) ++p;
    // Stopping at shorter - p keeps prefix and suffix from claiming one token twice: with 3000 and
    // 3001 tokens and p at 2000, s reaches at most 1000.
    size_t s = 0;
    while (s < shorter - p && same(a, ta[m - 1 - s], b, tb[n - 1 - s])) ++s;
    for (size_t k = 0; k < p; ++k) kept_a[k] = kept_b[k] = true;
    for (size_t k = 0; k < s; ++k) kept_a[m - 1 - k] = kept_b[n - 1 - k] = true;
  }
  return {pieces(a, ta, kept_a), pieces(b, tb, kept_b)};
}

std::vector<Range> added(std::string_view a, std::string_view b) {
  std::vector<Range> list;
  for (const Piece& piece : diff(a, b).second) {
    if (!piece.changed) continue;
    const std::string_view bytes = b.substr(piece.start, piece.end - piece.start);
    // A single other byte keeps the whole piece, and bytes of non-ASCII punctuation count as
    // content.
    const bool content = std::any_of(bytes.begin(), bytes.end(),
                                     [](char c) { return !is_ascii_punctuation(static_cast<unsigned char>(c)); });
    if (content) list.push_back({piece.start, piece.end});
  }
  return list;
}

}  // namespace wrenly_app::diff
