#pragma once
// Reads an element's style from CSS property names and text values (px, %, auto and keywords),
// the form the layout fixtures use. Anything else is refused, never guessed.
#include <expected>
#include <string>
#include <string_view>

#include "sys/layout_engine/style.h"

namespace vorn_layout::tools {

// Starts from a div's CSS initial values (display block) and applies one property.
std::expected<void, std::string> apply_css(layout_engine::Style& style, std::string_view property,
                                           std::string_view value);

layout_engine::Style initial_div_style();

}  // namespace vorn_layout::tools
