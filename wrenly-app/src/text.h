#pragma once
// Text helpers of the application on top of the shared UTF-8 helpers (base/src/utf8.h).
// Texts that come from outside are checked with `vorn::utf8::valid` first; these assume valid
// UTF-8.
#include <cstddef>
#include <string_view>

#include "base/src/utf8.h"

namespace wrenly_app::text {

// Decodes the character starting at `at` and moves `at` past it.
char32_t next_char(std::string_view text, size_t& at);

// Number of characters (Unicode scalar values).
size_t char_count(std::string_view text);

// The length in bytes of the first `chars` characters of `text` (all of it when it has fewer);
// reads no further than that.
size_t prefix_bytes(std::string_view text, size_t chars);

}  // namespace wrenly_app::text
