// Character references, attribute values and the link test of the rich-text HTML fragment.
#include <array>
#include <charconv>
#include <utility>

#include "vorn/src/edit/html.h"

namespace vorn::edit::html {
namespace {

// Names match exactly, case included, so the upper-case spellings that count are listed on their
// own.
constexpr std::array<std::pair<std::string_view, char32_t>, 23> kNamed = {{
    {"lt", U'<'}, {"LT", U'<'}, {"gt", U'>'}, {"GT", U'>'}, {"amp", U'&'}, {"AMP", U'&'},
    {"quot", U'"'}, {"QUOT", U'"'}, {"apos", U'\''}, {"nbsp", 0xa0}, {"NBSP", 0xa0}, {"Tab", 0x09},
    {"NewLine", 0x0a}, {"colon", U':'}, {"copy", 0xa9}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"mdash", 0x2014}, {"ndash", 0x2013}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201c},
    {"rdquo", 0x201d},
}};

// Takes a name that starts with '#', which decode_entities checks first. Both #65 and #x41 give
// U+0041.
std::optional<char32_t> numeric_reference(std::string_view name) {
  int base = 10;
  name.remove_prefix(1);  // '#'
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  // from_chars accepts no plus sign, so one is taken off here.
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value, base);
  // Digits must fill the whole name: #65a fails on the leftover letter, and a number too large for
  // 32 bits fails on the error code.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
  return static_cast<char32_t>(value);
}

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Picks one to four bytes by the size of c, with six bits to a continuation byte: U+2019 becomes
// e2 80 99. Keeping c within the Unicode range is up to the caller.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Needs i below s.size(). Bad input gives U+FFFD with length 1, while a real U+FFFD in the text
// has length 3, so callers test both fields to tell them apart.
Utf8Char decode_utf8(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  // Lead bytes c0 and c1 could begin only overlong two-byte forms and are refused here, which is
  // why the overlong test further down starts at three bytes.
  size_t len = (b >= 0xc2 && b <= 0xdf) ? 2 : (b >= 0xe0 && b <= 0xef) ? 3 : (b >= 0xf0 && b <= 0xf4) ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {0xfffd, 1};
  char32_t c = len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xc0) != 0x80) return {0xfffd, 1};
    c = (c << 6) | (cb & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
  if (overlong || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) return {0xfffd, 1};
  return {c, len};
}

// Each undecodable byte becomes its own U+FFFD, so a text ending in the cut-off sequence e2 80
// gains two of them; valid text comes back as it was.
std::string repair_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Utf8Char ch = decode_utf8(s, i);
    if (ch.code == 0xfffd && ch.length == 1) out += "\xef\xbf\xbd";
    else out.append(s.substr(i, ch.length));
    i += ch.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Char ch = decode_utf8(s, i);
    if (ch.code == 0xfffd && ch.length == 1) return false;
    i += ch.length;
  }
  return true;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Tab, line feed and carriage return count as controls as well, so strip_controls also joins
// lines.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

std::string_view trim_unicode_space(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    Utf8Char ch = decode_utf8(s, start);
    if (!is_unicode_space(ch.code)) break;
    start += ch.length;
  }
  size_t end = s.size();
  while (end > start) {
    size_t at = end - 1;
    while (at > start && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) --at;
    Utf8Char ch = decode_utf8(s, at);
    // The decoded character must end exactly at end; a space followed by a stray continuation byte
    // does not, and trimming stops there.
    if (at + ch.length != end || !is_unicode_space(ch.code)) break;
    end = at;
  }
  return s.substr(start, end - start);
}

std::string strip_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Utf8Char ch = decode_utf8(s, i);
    // An undecodable byte reads as U+FFFD, which is no control, and is kept as it is.
    if (!is_control(ch.code)) out.append(s.substr(i, ch.length));
    i += ch.length;
  }
  return out;
}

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
    // The semicolon has to lie within 33 bytes after the ampersand, which caps a name at 32 bytes
    // and keeps the search short in text full of bare ampersands.
    size_t semi = s.substr(amp + 1, 33).find(';');
    std::optional<char32_t> decoded;
    if (semi != std::string_view::npos && semi > 0) {
      std::string_view name = s.substr(amp + 1, semi);
      bool has_space = false;
      for (size_t k = 0; k < name.size();) {
        Utf8Char ch = decode_utf8(name, k);
        has_space = has_space || is_unicode_space(ch.code);
        k += ch.length;
      }
      if (!has_space) {
        if (name[0] == '#') {
          decoded = numeric_reference(name);
        } else {
          for (const auto& [entity, c] : kNamed) {
            if (entity == name) decoded = c;
          }
        }
      }
    }
    if (decoded) {
      append_utf8(out, *decoded);
      // Output is not scanned again, so &amp;lt; yields the text &lt; and not a bracket.
      i = amp + 1 + semi + 1;
    } else {
      out += '&';
      // Stepping over the ampersand alone lets a reference inside the rejected stretch still be
      // found: in &x &lt; the second one decodes.
      i = amp + 1;
    }
  }
  return out;
}

// Returns the first attribute with a value whose name matches in any ASCII case, with its
// references decoded. Quoted values of other attributes are stepped over whole, so in
// title="href=x" the inner href is not taken for a name.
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
    if (a[i] != '=') continue;  // an attribute without a value
    ++i;
    if (i >= n) return std::nullopt;
    while (i < n && ascii_space(a[i])) ++i;
    if (i >= n) return std::nullopt;
    std::string_view value;
    if (a[i] == '"' || a[i] == '\'') {
      char quote = a[i++];
      size_t close = a.find(quote, i);
      // An unclosed quote takes the rest of the text as the value.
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
    if (same) return decode_entities(value);
  }
  return std::nullopt;
}

bool is_safe_href(std::string_view address) {
  std::string taken;
  size_t count = 0;
  // Spaces and controls are dropped before the scheme is read, so "ht", a tab and "tp:" compare as
  // http. Reading stops after 64 kept characters.
  for (size_t i = 0; i < address.size() && count < 64;) {
    Utf8Char ch = decode_utf8(address, i);
    if (!is_unicode_space(ch.code) && !is_control(ch.code)) {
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
  // A colon ends a scheme only if scheme characters alone precede it: in page/a:b the scan stops
  // at the slash and the address passes as relative.
  if (prefix == taken.size() || taken[prefix] != ':') return true;  // relative: path, query or fragment
  if (prefix == 0) return false;                                    // starts with ":"
  std::string_view scheme(taken.data(), prefix);
  // Only schemes a link may open: the web and mail. Others (tel included) keep their text only.
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace vorn::edit::html
