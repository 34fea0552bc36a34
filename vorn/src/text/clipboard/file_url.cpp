/*
 * Percent-encodes a local path into a file URL and decodes one back, as two separate functions
 * that share no state. file_url escapes every "%", "?" and "#" in the path, and file_path relies
 * on that: it can end the path at a bare "?" or "#" and still get back what was encoded.
 */
#include "vorn/src/text/clipboard/file_url.h"

#include <cctype>
#include <cstdint>

namespace vorn::clipboard {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string file_url(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char c : path) {
    // The byte must be unsigned: a negative char would give a wrong index into kHex. A space
    // (0x20) becomes "%20", and each byte of a multi-byte character is escaped by itself.
    const auto b = uint8_t(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       std::string_view("/-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

std::optional<std::string> file_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (char(std::tolower(uint8_t(uri[i]))) != kScheme[i]) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  std::string path;
  for (size_t i = slash; i < uri.size(); ++i) {
    // A "%" without two hex digits after it stays as plain text, so "/50%" comes back unchanged.
    if (uri[i] == '%' && i + 2 < uri.size() && hex_digit(uri[i + 1]) >= 0 && hex_digit(uri[i + 2]) >= 0) {
      path.push_back(char(hex_digit(uri[i + 1]) * 16 + hex_digit(uri[i + 2])));
      i += 2;
    } else if (uri[i] == '?' || uri[i] == '#') {
      break;
    } else {
      path.push_back(uri[i]);
    }
  }
  // An escaped "%00" decodes to a NUL, at which C file calls would cut the path short.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace vorn::clipboard
