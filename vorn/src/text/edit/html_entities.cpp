// Character references, attribute values and the link test of the rich-text HTML fragment.
#include <array>
#include <charconv>
#include <utility>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/html_chars.h"

namespace vorn::edit::html {
namespace {

// Reads the small pieces of HTML markup: character references, attribute values and the scheme of
// an address. extract_attr() passes the value it finds through decode_entities(), so its callers
// get plain text that is_safe_href() can judge directly. The functions keep no state and return
// new strings. A malformed reference stays in the text as written, while an attribute that is
// absent or has no value comes back as none.
constexpr std::array<std::pair<std::string_view, char32_t>, 23> kNamed = {{
    {"lt", U'<'}, {"LT", U'<'}, {"gt", U'>'}, {"GT", U'>'}, {"amp", U'&'}, {"AMP", U'&'},
    {"quot", U'"'}, {"QUOT", U'"'}, {"apos", U'\''}, {"nbsp", 0xa0}, {"NBSP", 0xa0}, {"Tab", 0x09},
    {"NewLine", 0x0a}, {"colon", U':'}, {"copy", 0xa9}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201c},
    {"rdquo", 0x201d},
}};

// Expects a name that begins with '#', which decode_entities() checks before calling. Both "#65"
// and "#x41" give 'A'.
std::optional<char32_t> numeric_reference(std::string_view name) {
  int base = 10;
  name.remove_prefix(1);  // '#'
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // from_chars takes no plus sign, so one is skipped by hand; a second one makes the parse fail.
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  // The whole name must be digits of the base: "65z" stops early and is refused, as is a number
  // too large for 32 bits.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  // Surrogates and values above the Unicode limit are not characters and have no valid UTF-8 form.
  // Control characters do pass; removing them is left to strip_controls().
  if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
  return static_cast<char32_t>(value);
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

}  // namespace

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::string strip_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // Works on decoded characters, not bytes, because bytes 0x80 to 0x9f also occur inside
    // ordinary characters: "À" is 0xc3 0x80. Tabs and newlines count as controls and are dropped
    // too.
    utf8::Char ch = utf8::decode(s, i);
    if (!is_control(ch.code)) out.append(s.substr(i, ch.length));
    i += ch.length;
  }
  return out;
}

// Goes through the input once and never rereads its own output, so "&amp;lt;" becomes "&lt;" and
// not "<".
std::string decode_entities(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    // The semicolon must be among the 33 bytes after the ampersand, which limits a name to 32
    // bytes and keeps the search short in text full of ampersands.
    size_t semi = s.substr(amp + 1, 33).find(';');
    std::optional<char32_t> decoded;
    if (semi != std::string_view::npos && semi > 0) {
      std::string_view name = s.substr(amp + 1, semi);
      bool has_space = false;
      for (size_t k = 0; k < name.size();) {
        utf8::Char ch = utf8::decode(name, k);
        has_space = has_space || utf8::is_white_space(ch.code);
        k += ch.length;
      }
      if (!has_space) {
        if (name[0] == '#') {
          decoded = numeric_reference(name);
        } else {
          // Names are compared exactly, so "lt" and "LT" are found but "Lt" is not.
          for (const auto& [entity, c] : kNamed) {
            if (entity == name) decoded = c;
          }
        }
      }
    }
    if (decoded) {
      utf8::append(out, *decoded);
      i = amp + 1 + semi + 1;
    } else {
      // Only the ampersand is given out and reading resumes right after it, so a reference that
      // follows is still found: "&&lt;" becomes "&<".
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

std::optional<std::string> extract_attr(std::string_view a, std::string_view wanted) {
  size_t i = 0;
  const size_t n = a.size();
  while (i < n) {
    if (ascii_space(a[i]) || !name_char(a[i])) {
      ++i;
      continue;
    }
    size_t name_start = i;
    while (i < n && name_char(a[i])) ++i;
    std::string_view name = a.substr(name_start, i - name_start);
    while (i < n && ascii_space(a[i])) ++i;
    if (i >= n) return std::nullopt;
    // The position already stands on the character after the name and any spaces, so in "disabled
    // href=x" the loop goes on with "href".
    if (a[i] != '=') continue;  // an attribute without a value
    ++i;
    if (i >= n) return std::nullopt;
    while (i < n && ascii_space(a[i])) ++i;
    if (i >= n) return std::nullopt;
    // The value is consumed whether or not the name matches; otherwise the text in title="href=x"
    // would be taken for an attribute.
    std::string_view value;
    if (a[i] == '"' || a[i] == '\'') {
      char quote = a[i++];
      size_t close = a.find(quote, i);
      // A value whose closing quote is missing runs to the end of the attribute text.
      if (close == std::string_view::npos) close = n;
      value = a.substr(i, close - i);
      i = close < n ? close + 1 : n;
    } else {
      size_t start = i;
      while (i < n && !ascii_space(a[i]) && a[i] != '/' && a[i] != '>') ++i;
      value = a.substr(start, i - start);
    }
    bool same = name.size() == wanted.size();
    for (size_t k = 0; same && k < name.size(); ++k) same = ascii_lower(name[k]) == ascii_lower(wanted[k]);
    // The first match wins and later duplicates are not read. An empty quoted value gives an empty
    // string, which differs from none.
    if (same) return decode_entities(value);
  }
  return std::nullopt;
}

bool is_safe_href(std::string_view address) {
  std::string taken;
  size_t count = 0;
  for (size_t i = 0; i < address.size() && count < 64;) {
    utf8::Char ch = utf8::decode(address, i);
    // White space and controls are left out and letters lower-cased before the scheme is read, so
    // "Mail to:" is judged as "mailto:".
    if (!utf8::is_white_space(ch.code) && !is_control(ch.code)) {
      for (size_t k = 0; k < ch.length; ++k) taken += ascii_lower(address[i + k]);
      ++count;
    }
    i += ch.length;
  }
  if (taken.empty()) return false;
  size_t prefix = 0;
  while (prefix < taken.size()) {
    char c = taken[prefix];
    bool scheme_char = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char) break;
    ++prefix;
  }
  // A colon makes a scheme only if nothing but scheme characters precede it. "a/b:c" stops at the
  // slash and counts as relative, while "tel:1" goes on to the scheme list and is refused.
  if (prefix == taken.size() || taken[prefix] != ':') return true;  // relative: path, query or fragment
  if (prefix == 0) return false;                                    // starts with ":"
  std::string_view scheme(taken.data(), prefix);
  // Only schemes a link may open: the web and mail. Others (tel included) keep their text only.
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace vorn::edit::html
