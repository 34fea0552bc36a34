#pragma once
// The Quick card as drawn: one rounded card saying what the check is doing, with its actions and
// their keyboard hints.
#include <string_view>

#include "vorn/src/view/el/el.h"
#include "wrenly-app/src/look.h"
#include "wrenly-app/src/quick.h"

namespace vorn::runtime::cx {
class Cx;
}

namespace wrenly_app::quick {

// The Quick window's look: the system's appearance and the card's own language.
Look card_look(const Quick& card, const vorn::runtime::cx::Cx& cx);
// The Quick window's view: the card in its look over the whole window.
vorn::el::El view(const Quick& card, vorn::runtime::cx::Cx& cx);
// The card alone, in `look`.
vorn::el::El card(const Look& look, const Quick& card);
// A pill button with its keyboard hint; the accent-filled one is the card's main action.
vorn::el::El action(const Look& look, std::string_view key, std::string_view label, std::string_view keycap,
                    bool primary);

}  // namespace wrenly_app::quick
