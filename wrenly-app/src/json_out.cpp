/*
 * Appends JSON pieces to the end of a caller's string. Nothing here writes commas or brackets or
 * tracks nesting, so the caller must call in document order.
 */
#include "wrenly-app/src/json_out.h"

namespace wrenly_app::json_out {

void string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : value) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
    // character test below without this cast.
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

void number(std::string& out, uint64_t value) { out += std::to_string(value); }

void number(std::string& out, int64_t value) { out += std::to_string(value); }

void key(std::string& out, std::string_view name) {
  string(out, name);
  out += ':';
}

}  // namespace wrenly_app::json_out
