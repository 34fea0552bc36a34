/*
 * Filters text that may become a link for the system opener, working on bytes and decoded UTF-8
 * without any URL library. check_link drives the work: it trims, scans the whole text for
 * forbidden characters and bad escapes, splits off the scheme, then applies the rules of that
 * scheme. Web links go on to valid_authority, which in turn uses valid_port. The helpers keep no
 * state, and each check relies on the ones before it, so their order also decides which error kind
 * a caller sees.
 */
#include "vorn/src/services/open_url/open_url.h"

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

namespace vorn::open_url {

std::string OpenUrlError::display() const {
  switch (kind_) {
    case Kind::Empty: return "empty link";
    case Kind::Invalid: return "not a valid link";
    // detail_ holds the bare name and the colon is added here, so "ftp" reads "links with the ftp:
    // scheme can't be opened".
    case Kind::Scheme: return fmt::format("links with the {}: scheme can't be opened", detail_);
    case Kind::Failed: return fmt::format("couldn't open the link: {}", detail_);
  }
  return {};
}

namespace {

// Decodes one UTF-8 code point at `i` (advancing it); malformed bytes decode as themselves.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
  size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
      // Only the lead byte is consumed, so the bytes after a broken sequence are decoded again on
      // their own and a scan still moves forward.
      i += 1;
      return b0;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  i = j;
  return cp;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

size_t code_point_length(std::string_view s, size_t i) {
  size_t j = i;
  next_code_point(s, j);
  return j - i;
}

// Works on whole code points from both ends, so multi-byte spaces such as U+3000 go too. The
// result is a view into the caller's text and lives only as long as that text.
std::string_view trim(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t j = start;
    if (!is_white_space(next_code_point(s, j))) break;
    start = j;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last code point.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    // Stops when the sequence starting at k does not end exactly at end, as with stray
    // continuation bytes after a letter. Those bytes stay in the result.
    if (k + code_point_length(s, k) != end) break;
    size_t j = k;
    if (!is_white_space(next_code_point(s, j))) break;
    end = k;
  }
  return s.substr(start, end - start);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_bracket(std::string_view s) { return s.find_first_of("[]") != std::string_view::npos; }

// Takes decimal digits with an optional leading plus, so "+80" passes while "" and "+" do not.
bool valid_port(std::string_view port) {
  if (!port.empty() && port[0] == '+') port.remove_prefix(1);
  if (port.empty()) return false;
  uint32_t value = 0;
  for (char c : port) {
    if (!is_digit(c)) return false;
    value = value * 10 + uint32_t(c - '0');
    // Testing after each digit keeps value at 655359 or less before the check, so the 32-bit sum
    // can't wrap however long the text is.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

bool valid_authority(std::string_view authority) {
  std::string_view host_port = authority;
  // Splitting at the last '@' leaves any earlier one in the user part, where it is refused:
  // "a@b@c" gives user "a@b" and fails. An empty user, as in "@host", fails too.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (user.empty() || user.find_first_of("@[]") != std::string_view::npos) return false;
    host_port = authority.substr(at + 1);
  }
  if (host_port.empty()) return false;

  // For "[::1]:8080" close is 4, inner is "::1" and after is ":8080". Nothing but a port may
  // follow the bracket.
  if (host_port[0] == '[') {
    const size_t close = host_port.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view inner = host_port.substr(1, close - 1);
    if (inner.size() < 2 || inner.find(':') == std::string_view::npos || inner[0] == '.' ||
        inner.find("..") != std::string_view::npos)
      return false;
    for (char c : inner)
      if (!is_hex(c) && c != '.' && c != ':') return false;
    const std::string_view after = host_port.substr(close + 1);
    if (after.empty()) return true;
    return after[0] == ':' && valid_port(after.substr(1));
  }

  if (has_bracket(host_port)) return false;
  // The first colon ends the host, so an address with several colons must be bracketed: "a:b:c"
  // leaves "b:c" as the port, which is refused. Without a colon, substr takes the whole text as
  // host.
  const size_t colon = host_port.find(':');
  const std::string_view host = host_port.substr(0, colon);
  if (host.empty() || host[0] == '.' || host.find("..") != std::string_view::npos ||
      host.find('%') != std::string_view::npos)
    return false;
  if (colon != std::string_view::npos && !valid_port(host_port.substr(colon + 1))) return false;
  return true;
}

std::expected<std::string, OpenUrlError> check_link(std::string_view raw) {
  const std::string_view link = trim(raw);
  // Text made only of white space ends here as Empty, not Invalid, because trimming came first.
  // The length limit below likewise counts bytes of the trimmed link.
  if (link.empty()) return std::unexpected(OpenUrlError::empty());
  if (link.size() > 8192) return std::unexpected(OpenUrlError::invalid());

  // Decoding is needed to catch spaces and control characters above ASCII, such as U+2028 or
  // U+0085. Other non-ASCII characters pass this loop.
  for (size_t i = 0; i < link.size();) {
    const char32_t c = next_code_point(link, i);
    if (is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::unexpected(OpenUrlError::invalid());
    switch (c) {
      case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return std::unexpected(OpenUrlError::invalid());
      default: break;
    }
  }

  for (size_t i = 0; i < link.size(); ++i) {
    if (link[i] != '%') continue;
    // Both hex digits must lie inside the link: "a%4" has i = 1 and size 3, so it fails, while
    // "a%41" passes. This test also keeps the two reads below in bounds.
    if (i + 2 >= link.size()) return std::unexpected(OpenUrlError::invalid());
    if (!is_hex(link[i + 1]) || !is_hex(link[i + 2])) return std::unexpected(OpenUrlError::invalid());
    // An escaped zero byte is refused even though its digits are valid hex.
    if (link[i + 1] == '0' && link[i + 2] == '0') return std::unexpected(OpenUrlError::invalid());
  }

  const size_t colon = link.find(':');
  if (colon == std::string_view::npos) return std::unexpected(OpenUrlError::invalid());
  std::string scheme(link.substr(0, colon));
  const std::string_view rest = link.substr(colon + 1);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Malformed scheme names are Invalid. Only a well-formed name that isn't on the list below
  // reaches the Scheme error, so "1x:" and "ftp:" are reported differently.
  if (scheme.empty() || !is_alpha(scheme[0])) return std::unexpected(OpenUrlError::invalid());
  for (char c : scheme)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
      return std::unexpected(OpenUrlError::invalid());

  if (scheme == "mailto") {
    if (rest.empty() || rest.starts_with("//") || has_bracket(rest)) return std::unexpected(OpenUrlError::invalid());
  } else if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//")) return std::unexpected(OpenUrlError::invalid());
    const std::string_view after = rest.substr(2);
    const size_t end = after.find_first_of("/?#");
    const std::string_view authority = after.substr(0, end);
    const std::string_view tail = end == std::string_view::npos ? std::string_view() : after.substr(end);
    if (has_bracket(tail) || !valid_authority(authority)) return std::unexpected(OpenUrlError::invalid());
    // A non-ASCII host is checked again as the opener will get it, in its IDNA form.
    const bool ascii = std::all_of(authority.begin(), authority.end(), [](char c) { return (unsigned char)c < 0x80; });
    // Only the success of open_argument matters here. Its converted text is dropped, and the link
    // returned below keeps the host as it was written.
    if (!ascii && !open_argument(scheme + ":" + std::string(rest))) return std::unexpected(OpenUrlError::invalid());
  } else {
    return std::unexpected(OpenUrlError::scheme(std::move(scheme)));
  }
  return scheme + ":" + std::string(rest);
}

}  // namespace vorn::open_url
