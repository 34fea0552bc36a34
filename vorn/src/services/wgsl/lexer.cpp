/*
 * Turns WGSL text into a flat token list and formats messages that point back into that text. lex
 * walks the source once: it skips blanks and comments, picks a branch from the first character
 * (word, number or symbol), measures the token, and then moves the shared position. Because the
 * position stays on the token's first character until the length is known, an error inside a
 * number reports where the number begins. render_diagnostic takes such a position and finds its
 * line again by counting newlines.
 */
#include "vorn/src/services/wgsl/lexer.h"

namespace vorn::gpu::metal::wgsl {

namespace {

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool hex_digit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Longest first, so "<<=" wins over "<<" and "<".
constexpr std::string_view SYMBOLS[] = {
    "<<=", ">>=", "->", "&&", "||", "==", "!=", "<=", ">=", "<<", ">>", "++", "--", "+=", "-=", "*=", "/=", "%=",
    "&=",  "|=",  "^=", "(",  ")",  "[",  "]",  "{",  "}",  "<",  ">",  ";",  ":",  ",",  ".",  "@",  "=",  "+",
    "-",   "*",   "/",  "%",  "&",  "|",  "^",  "!",  "~",
};

}  // namespace

LexResult lex(std::string_view src) {
  LexResult out;
  out.tokens.reserve(src.size() / 3 + 1);
  std::size_t i = 0;
  Where at;
  // Keeps i and at in step; moving i anywhere else would make later positions wrong. Columns count
  // bytes, and the byte after a newline is column 1. The caller must know that n bytes remain.
  auto advance = [&](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k, ++i) {
      if (src[i] == '\n') {
        ++at.line;
        at.column = 1;
      } else {
        ++at.column;
      }
    }
  };
  // Drops the tokens gathered so far, so a failed result carries just the message and the current
  // position.
  auto fail = [&](std::string message) {
    out.error = std::move(message);
    out.error_where = at;
    out.tokens.clear();
    return out;
  };
  while (i < src.size()) {
    const char c = src[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      advance(1);
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      while (i < src.size() && src[i] != '\n') advance(1);
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const Where start = at;
      int depth = 0;
      while (i < src.size()) {
        if (src[i] == '/' && i + 1 < src.size() && src[i + 1] == '*') {
          ++depth;
          advance(2);
        } else if (src[i] == '*' && i + 1 < src.size() && src[i + 1] == '/') {
          advance(2);
          if (--depth == 0) break;
        } else {
          advance(1);
        }
      }
      if (depth != 0) {
        at = start;
        return fail("unterminated block comment");
      }
      continue;
    }
    const std::size_t start = i;
    const Where where = at;
    TokenKind kind;
    if (ident_start(c)) {
      std::size_t n = 1;
      while (start + n < src.size() && ident_char(src[start + n])) ++n;
      kind = TokenKind::Ident;
      advance(n);
    } else if (digit(c) || (c == '.' && i + 1 < src.size() && digit(src[i + 1]))) {
      std::size_t n = 0;
      bool is_float = false;
      if (c == '0' && i + 1 < src.size() && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
        n = 2;
        while (start + n < src.size() && hex_digit(src[start + n])) ++n;
        if (n == 2) return fail("a hexadecimal number needs digits");
      } else {
        while (start + n < src.size() && digit(src[start + n])) ++n;
        if (start + n < src.size() && src[start + n] == '.') {
          is_float = true;
          ++n;
          while (start + n < src.size() && digit(src[start + n])) ++n;
        }
        // An exponent counts only when a digit follows the e and its optional sign, so m looks
        // ahead and n moves on success. 1e-3 is one float; in 1e+ the e stays behind and the
        // malformed-number test below rejects it.
        if (start + n < src.size() && (src[start + n] == 'e' || src[start + n] == 'E')) {
          std::size_t m = n + 1;
          if (start + m < src.size() && (src[start + m] == '+' || src[start + m] == '-')) ++m;
          if (start + m < src.size() && digit(src[start + m])) {
            is_float = true;
            n = m;
            while (start + n < src.size() && digit(src[start + n])) ++n;
          }
        }
      }
      if (start + n < src.size()) {
        const char suffix = src[start + n];
        // In a hexadecimal number f was already read as a digit, so 0x1f is an integer, while 1f
        // is a float.
        if (suffix == 'u' || suffix == 'i') {
          if (is_float) return fail("an integer suffix on a floating-point number");
          ++n;
        } else if (suffix == 'f' || suffix == 'h') {
          if (suffix == 'h') return fail("f16 numbers are not supported");
          is_float = true;
          ++n;
        }
      }
      if (start + n < src.size() && ident_char(src[start + n])) return fail("a malformed number");
      kind = is_float ? TokenKind::Float : TokenKind::Int;
      advance(n);
    } else {
      std::size_t n = 0;
      for (auto s : SYMBOLS) {
        if (src.substr(i, s.size()) == s) {
          n = s.size();
          break;
        }
      }
      if (n == 0) return fail(std::string("an unexpected character '") + c + "'");
      kind = TokenKind::Symbol;
      advance(n);
    }
    // The text is a view into src, so the source must outlive the tokens.
    out.tokens.push_back({kind, src.substr(start, i - start), where});
  }
  out.tokens.push_back({TokenKind::End, {}, at});
  return out;
}

// Lines and columns count from 1, so column 5 puts four spaces before the caret. If the source has
// fewer lines than where.line, the result is the message line alone.
std::string render_diagnostic(std::string_view source, Where where, std::string_view message) {
  std::string text = "wgsl:" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": ";
  text += message;
  std::size_t begin = 0;
  for (std::uint32_t line = 1; line < where.line && begin != std::string_view::npos; ++line) {
    begin = source.find('\n', begin);
    if (begin != std::string_view::npos) ++begin;
  }
  if (begin == std::string_view::npos || begin > source.size()) return text;
  const auto end = source.find('\n', begin);
  text += "\n";
  text += source.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  text += "\n";
  text += std::string(where.column > 0 ? where.column - 1 : 0, ' ');
  text += "^";
  return text;
}

}  // namespace vorn::gpu::metal::wgsl
