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

// A non-ASCII host in its IDNA form, or none when IDNA refuses it. Mapping folds compatibility
// forms, so a full-width "\uff20", "\uff0f", "\uff03", "\uff1f" or "\uff1a" (or "\u2100", which
// is "a/c") comes out as a real delimiter and would move the link to another host than the one
// shown. Such a host is refused: what comes out must be a plain host name. (The STD3 flag is no
// help here: the library then drops those characters silently, which names yet another host.)
std::optional<std::string> ascii_host(std::string_view host) {
  char* ascii = nullptr;
  const std::string owned(host);
  const int rc = idn2_to_ascii_8z(owned.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  std::optional<std::string> out;
  if (rc == IDN2_OK && ascii) out = std::string(ascii);
  if (ascii) idn2_free(ascii);
  if (!out || out->empty() || out->front() == '.') return std::nullopt;
  for (const char c : *out) {
    const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!name) return std::nullopt;
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A mail link's addresses and fields without the fields mail programs read as a file to attach
// ("attach", "attachment" and the like, in any case or percent-encoding): a link must never send
// the user's files.
std::string without_file_fields(std::string_view mail) {
  const size_t query = mail.find('?');
  if (query == std::string_view::npos) return std::string(mail);
  std::string out(mail.substr(0, query));
  char joiner = '?';
  std::string_view fields = mail.substr(query + 1);
  while (true) {
    const size_t amp = fields.find('&');
    const std::string_view field = fields.substr(0, amp);
    std::string name;
    const std::string_view raw = field.substr(0, field.find('='));
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
        c = char(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
        i += 2;
      }
      name += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    if (!field.empty() && !name.starts_with("attach")) {
      out += joiner;
      out += field;
      joiner = '&';
    }
    if (amp == std::string_view::npos) return out;
    fields.remove_prefix(amp + 1);
  }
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
    percent_encode_non_ascii(without_file_fields(link.substr(colon + 1)), out);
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
    const auto ascii = ascii_host(host);
    if (!ascii) return std::unexpected(OpenUrlError::invalid());
    out += *ascii;
  }
  out += port;
  // The converted authority must pass the same check the shown one did.
  if (!valid_authority(std::string_view(out).substr(scheme.size() + 3))) return std::unexpected(OpenUrlError::invalid());
  percent_encode_non_ascii(parts->tail, out);
  return out;
}

std::string display_target(std::string_view shown) {
  // The host the opener will be handed, so a look-alike never reads as the host it imitates.
  const auto argument = open_argument(shown);
  const std::string_view link = argument ? std::string_view(*argument) : shown;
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
