#pragma once
// The texts and the one length of the playground's chrome that follow from its state alone: the
// open bar's status, the side column's hint line and group line, and the height left for the
// story list.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/src/view/playground/core.h"

namespace vorn::playground::view {

// The open bar's status: the story count ("1 story", "{} stories", nothing for none) and the
// toggle chord's keycaps, joined by " · ". The keycaps show only where the playground's key route
// takes the chord (outside an on-screen window), so the bar never offers a key that does nothing.
std::string bar_status(size_t stories, const std::optional<shortcuts::parse::Shortcut>& toggle, bool windowed);

// The hint line under the side column for the keyboard region. `side_content`: the side column
// has a slot, variants or triggers (Tab reaches them); `variants`: the selected item's count.
std::string hint(live::Region region, bool side_content, size_t variants);

// An item's group as the title shows it: every "/" as " › ".
std::string group_line(std::string_view group);

// The story list's height in a column `height` high: what the back row, filter row, footer and
// (with a leading inset) the title-bar spacer leave, never below 0.
float list_height(float height, float leading_inset);

}  // namespace vorn::playground::view
