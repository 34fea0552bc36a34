#pragma once
// The Quick card as drawn: one rounded card saying what the check is doing, with its actions and
// their keyboard hints.
#include <string_view>

#include "vorn/src/view/el/el.h"
#include "wrenly-app/src/quick.h"

namespace vorn::runtime::cx {
class Cx;
}

namespace wrenly_app::quick {

// The Quick window's view: settles the palette and the language, then the card over the whole
// window.
vorn::el::El view(const Quick& card, vorn::runtime::cx::Cx& cx);
// The card alone, in the palette and language already in force.
vorn::el::El card(const Quick& card);
// A pill button with its keyboard hint; the accent-filled one is the card's main action.
vorn::el::El action(std::string_view key, std::string_view label, std::string_view keycap, bool primary);

}  // namespace wrenly_app::quick
