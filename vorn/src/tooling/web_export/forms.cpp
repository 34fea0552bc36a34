// Escaping, address checks and the number, length, colour and keyword forms of the export.
#include <charconv>
#include <cmath>

#include "vorn/src/tooling/web_export/css.h"

namespace vorn::runtime::web_export {

// Works in one pass, so the ampersands it writes are not escaped again. A single quote passes
// through unchanged, so an attribute that takes the result must be delimited by double quotes.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The address's scheme, lowercased, as a browser reads it; empty when it has none.
std::string address_scheme(std::string_view address) {
  size_t at = 0;
  while (at < address.size() && static_cast<unsigned char>(address[at]) <= 0x20) ++at;
  std::string scheme;
  for (; at < address.size(); ++at) {
    const char c = address[at];
    // Browsers drop tabs and line breaks inside an address, so a scheme broken up by them must
    // still be read as one word.
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme;
    const bool fits = ascii_alpha(c) || (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    // A character that cannot belong to a scheme, met before any colon, makes the address
    // relative: /a:b stops at the slash and gives an empty scheme.
    if (!fits) return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return {};  // no colon: a relative address
}

}  // namespace

// An allow list: a scheme not named here is refused, and an address with no scheme passes as
// relative.
bool link_is_safe(std::string_view address) {
  const std::string scheme = address_scheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool image_source_is_safe(std::string_view address) {
  const std::string scheme = address_scheme(address);
  return scheme.empty() || scheme == "http" || scheme == "https";
}

// Checks the first word of each comma-separated candidate and ignores the descriptor after it:
// a.png 1x, b.png 2x tests a.png and b.png. One refused address rejects the whole set.
bool source_set_is_safe(std::string_view source_set) {
  size_t at = 0;
  while (at <= source_set.size()) {
    size_t end = source_set.find(',', at);
    if (end == std::string_view::npos) end = source_set.size();
    std::string_view candidate = source_set.substr(at, end - at);
    while (!candidate.empty() && static_cast<unsigned char>(candidate.front()) <= 0x20) candidate.remove_prefix(1);
    size_t cut = 0;
    while (cut < candidate.size() && static_cast<unsigned char>(candidate[cut]) > 0x20) ++cut;
    if (!image_source_is_safe(candidate.substr(0, cut))) return false;
    at = end + 1;
  }
  return true;
}

namespace css {

// Fixed notation keeps exponents out of the CSS, and to_chars ignores the locale, so the decimal
// mark is a point. It writes the fewest digits that read back as the same float.
std::string shortest(float x) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  if (error != std::errc{}) return "0";
  return std::string(buffer, end);
}

// Rounds to two decimals: 33.3333 gives 33.33, 0.999 gives 1, and -0.001 gives 0 without a sign.
std::string number(float x) {
  const float v = std::round(x * 100.0f) / 100.0f;
  if (v == 0.0f) return "0";  // also minus zero
  return shortest(v);
}

std::string px(float x) {
  if (x == 0.0f) return "0";
  return number(x) + "px";
}

std::string percent(float fraction) { return number(fraction * 100.0f) + "%"; }

// A kind of length with no form here gives nullopt, which leaves the caller to decide what to
// write.
std::optional<std::string> len(const layout_engine::Dim& length) {
  switch (length.kind) {
    case layout_engine::DimKind::Points: return px(length.value);
    case layout_engine::DimKind::Auto: return std::string("auto");
    case layout_engine::DimKind::Percent: return percent(length.value);
    default: return std::nullopt;
  }
}

std::string color(const color::Color& c) {
  std::string hex = c.hex();
  // Nine characters are a hash and four byte pairs. A final ff means opaque and is dropped:
  // #102030ff becomes #102030.
  if (hex.size() == 9 && hex.ends_with("ff")) hex.resize(7);
  return hex;
}

// Puts a dash before each ASCII capital except a leading one: flexDirection becomes
// flex-direction.
std::string kebab(std::string_view camel) {
  std::string out;
  out.reserve(camel.size() + 4);
  for (size_t i = 0; i < camel.size(); ++i) {
    const char c = camel[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out += '-';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f || c == '<') {
      out += '\\';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
      out += ' ';
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace css
}  // namespace vorn::runtime::web_export
