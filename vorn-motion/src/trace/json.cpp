/*
 * Appends JSON strings and numbers to a caller's buffer, and rounds values to a fixed number of
 * decimals before they are written or compared.
 */
#include "vorn-motion/src/trace/json.h"

#include <charconv>
#include <cmath>

#include "base/src/utf8.h"

namespace vorn_motion::trace {

namespace {

// Indexed by the number of decimals, so k must lie between 0 and 4; the rounding functions do not
// check it.
constexpr double kPowers[] = {1, 10, 100, 1000, 10000};

// A template because the shortest form depends on the type: 0.1f gives 0.1 as a float, but
// 0.10000000149011612 once widened to double.
template <class T>
void append_shortest(std::string& out, T value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[512];  // the longest fixed form of a double (about 330 digits) fits
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  out.append(buffer, result.ptr);
}

}  // namespace

void append_json_str(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      // Decoding and encoding again puts the replacement character in place of malformed bytes,
      // and c.length moves past what was consumed.
      const vorn::utf8::Char c = vorn::utf8::decode(text, at);
      vorn::utf8::append(out, c.code);  // U+FFFD for a byte that starts no well-formed character
      at += c.length;
      continue;
    }
    ++at;
    switch (byte) {
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += char(byte);
        }
    }
  }
  out += '"';
}

std::string json_str(std::string_view text) {
  std::string out;
  append_json_str(out, text);
  return out;
}

void append_number(std::string& out, double value) { append_shortest(out, value); }
void append_number(std::string& out, float value) { append_shortest(out, value); }

double round_to(double value, int k) { return std::round(value * kPowers[k]) / kPowers[k]; }

float round_to_f32(float value, int k) {
  const float scale = float(kPowers[k]);
  return std::round(value * scale) / scale;
}

}  // namespace vorn_motion::trace
