#pragma once
// The key labels the playground's buttons and open bar show.
#include <string>

#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::playground::view {

// A trigger key's label: "Space" for a space, A to Z for a to z, anything else as itself.
std::string cap(char32_t key);

// A chord's keycap glyphs, modifiers first, run together.
std::string keycaps(const shortcuts::parse::Shortcut& shortcut);

}  // namespace vorn::playground::view
