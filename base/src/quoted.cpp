/*
 * Escapes text for messages in two separate ways: quoted leaves the work to the JSON serialiser,
 * terminal_safe rewrites control characters byte by byte.
 */
#include "base/src/quoted.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace vorn {

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string terminal_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      escape(byte);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      escape(static_cast<unsigned char>(text[++i]));  // U+0080..U+009F: two bytes, C2 80 to C2 9F
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vorn
