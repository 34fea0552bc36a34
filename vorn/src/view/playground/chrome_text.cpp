/*
 * Builds the chrome's short texts from plain arguments, without touching the live state. The
 * status and hint collect their parts in a list first, so that optional parts can drop out without
 * leaving a stray separator.
 */
#include "vorn/src/view/playground/chrome_text.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "vorn/src/view/playground/keycaps.h"

namespace vorn::playground::view {
namespace {

// The separator depends on the text so far, not on the part's position, so empty leading parts add
// none.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

std::string bar_status(size_t stories, const std::optional<shortcuts::parse::Shortcut>& toggle, bool windowed) {
  std::vector<std::string> parts;
  if (stories == 1) parts.emplace_back("1 story");
  else if (stories > 1) parts.push_back(fmt::format("{} stories", stories));
  if (toggle && !windowed) parts.push_back(keycaps(*toggle));
  return joined(parts, " \u00b7 ");
}

std::string hint(live::Region region, bool side_content, size_t variants) {
  // A no-break space joins each key to its word.
  std::vector<std::string> parts;
  switch (region) {
    case live::Region::List:
      parts = {"\u2191\u2193\u00a0stories", "\u2190\u2192\u00a0groups", "/\u00a0filter"};
      if (side_content) parts.emplace_back("Tab\u00a0controls");
      parts.emplace_back("Esc\u00a0back");
      break;
    case live::Region::Stage:
      parts = {"Keys go to the story", "Esc\u00a0stories"};
      break;
    case live::Region::Side: {
      parts = {"\u2191\u2193\u00a0controls"};
      // Caps the range at 9: twelve variants read as 1 to 9, while none leaves the part out.
      const size_t shown = std::min<size_t>(variants, 9);
      if (shown == 1) parts.emplace_back("1\u00a0variant");
      else if (shown > 1) parts.push_back(fmt::format("1\u2013{}\u00a0variants", shown));
      parts.emplace_back("Esc\u00a0stories");
      break;
    }
  }
  // The no-break space before the dot keeps it with the preceding part, so a line can wrap only
  // after the dot.
  return joined(parts, "\u00a0\u00b7 ");
}

std::string group_line(std::string_view group) {
  std::string line;
  for (const char c : group) {
    if (c == '/') line += " \u203a ";
    else line += c;
  }
  return line;
}

float list_height(float height, float leading_inset) {
  // The rows take 108, or 136 with an inset: a height of 600 leaves 492 or 464.
  const float fixed = 38 + 38 + 32 + (leading_inset > 0 ? 28 : 0);
  // A window lower than the fixed rows leaves the list nothing, not a negative height.
  return std::max(height - fixed, 0.0f);
}

}  // namespace vorn::playground::view
