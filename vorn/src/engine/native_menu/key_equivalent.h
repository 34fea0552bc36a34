#pragma once
// A shortcut as a native menu item's key equivalent: the key's text and the modifier mask.
#include <optional>
#include <string>

#include "sys/native_ui/menu.h"
#include "vorn/src/view/shortcuts/parse.h"

namespace vorn::native_menu::key_equivalent {

// The key text for a shortcut's key: control characters and private-use function-key characters
// for named keys, the key's own label in lower case for the others.
std::string key_text(const shortcuts::parse::Shortcut& key);
uint32_t modifier_mask(uint8_t modifiers);
void set_key_equivalent(sys::native_ui::MenuItem& item, const std::optional<shortcuts::parse::Shortcut>& key);

}  // namespace vorn::native_menu::key_equivalent
