/*
 * Builds key paths in a caller's string and searches them one segment at a time. Both ways of
 * building end in `push_segment`, which writes the separator and then the escaped key or the index
 * form. A "/" inside a key is never written raw, and `in_scope` relies on this when it splits at
 * every "/".
 */
#include "vorn/src/engine/runtime/commit/key_path.h"

#include <charconv>

namespace vorn::runtime::flatten {

bool key_needs_escape(std::string_view key) {
  if (!key.empty() && key.front() == '#') return true;
  // A plain loop: every key of every node passes here, and a set search costs a call per byte.
  for (const char c : key)
    if (c == '/' || c == '%') return true;
  return false;
}

void append_key_segment(std::string& out, std::string_view key) {
  if (!key_needs_escape(key)) {
    out.append(key);
    return;
  }
  // "#" matters only as the first byte: "#a/b" becomes "%23a%2Fb", while "a#1" stays as it is.
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c == '/') out.append("%2F");
    else if (c == '%') out.append("%25");
    else if (c == '#' && i == 0) out.append("%23");
    else out.push_back(c);
  }
}

namespace {

void append_index_segment(std::string& out, size_t index) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
  (void)ec;  // a size_t always fits
  out.push_back('#');
  out.append(digits, end);
}

void append_segment(std::string& out, std::optional<std::string_view> key, size_t index) {
  if (key) append_key_segment(out, *key);
  else append_index_segment(out, index);
}

}  // namespace

void push_segment(std::string& buf, std::optional<std::string_view> key, size_t index) {
  if (!buf.empty()) buf.push_back('/');
  append_segment(buf, key, index);
}

std::string node_path(std::string_view parent, std::optional<std::string_view> key, size_t index) {
  std::string path;
  // An estimate only: escaping can outgrow it, and the string then reallocates.
  path.reserve(parent.size() + 1 + (key ? key->size() : 8));
  path.append(parent);
  push_segment(path, key, index);
  return path;
}

bool in_scope(std::string_view path, std::optional<std::string_view> scope) {
  if (!scope) return true;
  size_t start = 0;
  // `<=` also compares an empty last segment. In "a/b" segments start at 0 and 2; the next start,
  // 4, ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == *scope) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vorn::runtime::flatten
