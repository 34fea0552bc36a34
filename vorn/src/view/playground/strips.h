#pragma once
// The buttons of the playground's chrome: keycaps, the list column's icon buttons, and the side
// column's variant and trigger strips. Every press only queues a playground request.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/src/fx_hash.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/tx_requests.h"
#include "vorn/src/text/engine/font_spec.h"
#include "vorn/src/core/color_tokens/tok.h"

namespace vorn::playground::view {

// The default family at `size` and `weight`.
text::FontSpec chrome_font(float size, float weight);
// `e` laid out as a column.
el::El as_column(el::El e);
// `e` with its children centred on the cross axis (align-items); on both axes.
el::El items_centred(el::El e);
el::El all_centred(el::El e);
// `e` as a button that queues `request` when pressed.
el::El queues(el::El e, Request request);
// Every colour of `theme` into a memo's dependency word.
void write_tokens(FxState& state, const tok::Tokens& theme);
// `selected` in a light theme, `selected_strong` in a dark one.
color::Color selected_fill(const tok::Tokens& theme, bool dark);

// A small rounded key label.
el::El keycap(const tok::Tokens& theme, std::string label);

// A 24-point square chrome button showing `icon`; `label` is its accessible name and tool tip.
el::El icon_button(const tok::Tokens& theme, std::string key, const el::IconRecord& icon, std::string label,
                   bool active, bool dark, Request request);

// One button per variant, the first nine only, the chosen one filled; digit keycaps from 1.
el::El variants_strip(const tok::Tokens& theme, bool dark, color::Color accent_wash,
                      const std::vector<std::string>& names, uint32_t chosen);

// One button per trigger; 'r' replays, any other key fires its trigger.
el::El triggers_strip(const tok::Tokens& theme, color::Color accent_wash,
                      const std::vector<std::pair<char32_t, std::string>>& triggers);

}  // namespace vorn::playground::view
