// Opening a link with the desktop: the argument the opener gets, and the launch.
#include <idn2.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "sys/native_ui/link_launcher.h"
#include "vorn/src/services/open_url/open_url.h"

namespace vorn::open_url {

namespace {

void percent_encode_non_ascii(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
}

bool all_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

struct WebParts {
  std::string_view scheme, user, host_port, tail;  // user includes its '@'
};

// Splits scheme://[user@]host[:port][tail]; none when the link is not of that shape.
std::optional<WebParts> split_web(std::string_view link) {
  const size_t colon = link.find(':');
  if (colon == std::string_view::npos || link.substr(colon + 1, 2) != "//") return std::nullopt;
  WebParts parts;
  parts.scheme = link.substr(0, colon);
  const std::string_view after = link.substr(colon + 3);
  const size_t end = std::min(after.find_first_of("/?#"), after.size());
  const std::string_view authority = after.substr(0, end);
  parts.tail = after.substr(end);
  const size_t at = authority.rfind('@');
  parts.user = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
  parts.host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  return parts;
}

}  // namespace

std::expected<std::string, OpenUrlError> open_argument(std::string_view link) {
  const size_t colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::unexpected(OpenUrlError::invalid());
  const std::string scheme = lower_ascii(link.substr(0, colon));
  std::string out;
  if (scheme == "mailto") {
    out = scheme + ":";
    percent_encode_non_ascii(link.substr(colon + 1), out);
    return out;
  }
  if (scheme != "http" && scheme != "https") return std::unexpected(OpenUrlError::scheme(scheme));
  const auto parts = split_web(link);
  if (!parts || parts->host_port.empty()) return std::unexpected(OpenUrlError::invalid());
  out = scheme + "://";
  percent_encode_non_ascii(parts->user, out);
  std::string_view host = parts->host_port, port;
  if (!host.starts_with('[')) {
    if (const size_t c = host.find(':'); c != std::string_view::npos) {
      port = host.substr(c);
      host = host.substr(0, c);
    }
  }
  if (all_ascii(host)) {
    out += host;
  } else {
    char* ascii = nullptr;
    const std::string owned(host);
    const int rc = idn2_to_ascii_8z(owned.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
      if (ascii) idn2_free(ascii);
      return std::unexpected(OpenUrlError::invalid());
    }
    out += ascii;
    idn2_free(ascii);
  }
  out += port;
  percent_encode_non_ascii(parts->tail, out);
  return out;
}

std::string display_target(std::string_view link) {
  const size_t colon = link.find(':');
  if (colon == std::string_view::npos) return "?";
  const std::string scheme = lower_ascii(link.substr(0, colon));
  if (const auto parts = split_web(link)) {
    std::string_view host = parts->host_port;
    // The port stays out too: only what says where the link leads.
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    else host = host.substr(0, host.find(']') + 1);
    return scheme + "://" + std::string(host);
  }
  if (scheme == "mailto") {
    // The domain of the first address; the mailbox is the user's.
    std::string_view rest = link.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?,"));
    const size_t at = rest.rfind('@');
    return scheme + ":" + (at == std::string_view::npos ? std::string() : "*@" + std::string(rest.substr(at + 1)));
  }
  return scheme + ":";
}

std::expected<void, OpenUrlError> open(std::string_view link) {
  auto argument = open_argument(link);
  if (!argument) return std::unexpected(argument.error());
  const std::string target = display_target(link);
  auto started = sys::native_ui::link_launcher()->launch(*argument, [target](std::string reason) {
    std::fprintf(stderr, "vorn: open_url(%s): %s\n", target.c_str(), OpenUrlError::failed(reason).display().c_str());
  });
  if (!started) return std::unexpected(OpenUrlError::failed(started.error()));
  return {};
}

}  // namespace vorn::open_url
