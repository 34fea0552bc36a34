#pragma once
// The ASCII character classes the HTML reader and its entity decoder share.
namespace vorn::edit::html {

inline bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace vorn::edit::html
