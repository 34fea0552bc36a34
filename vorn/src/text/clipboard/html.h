#pragma once
// The sanitiser for HTML that comes from outside: one forward scan that copies text, drops
// dangerous elements (with their content or without), comments and declarations, rewrites every
// kept tag from its parsed name and filtered attributes, and ends the output at anything it
// cannot parse. The result is still HTML, for the edit model's reader.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/secret_buffer.h"

namespace vorn::clipboard::html {

// Longer input is cut at the last character boundary at or before this many bytes.
inline constexpr size_t kMaxInputBytes = 4194304;

struct Attr {
  std::string name;                  // lowercased
  std::optional<std::string> value;  // raw, not decoded
  friend bool operator==(const Attr&, const Attr&) = default;
};

// One tag parsed from the text after its "<" or "</".
struct Tag {
  std::string name;         // lowercased
  std::vector<Attr> attrs;  // the kept ones, in source order
  size_t consumed = 0;      // bytes through the closing ">"
  bool self_closing = false;

  // Nothing when the tag is cut off or a quoted value never closes.
  static std::optional<Tag> parse(std::string_view text);
  void write(SecretBuffer& out) const;
};

SecretBuffer sanitize_html(std::string_view html);

// Character references replaced; for the safety tests only, never for output.
std::string decode_entities(std::string_view text);
bool url_is_safe(std::string_view value, bool data_images_allowed);
bool srcset_is_safe(std::string_view value);
bool css_is_inert(std::string_view css);
bool css_tokens_clean(std::string_view css);

}  // namespace vorn::clipboard::html
