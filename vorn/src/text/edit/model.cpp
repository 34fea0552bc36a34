/*
 * Supplies the printable name of a mark kind and the line indent in points, worked out from a
 * block's kind, level and font size.
 */
#include "vorn/src/text/edit/model.h"

#include <algorithm>
#include <cmath>

namespace vorn::edit::model {

std::string_view mark_kind_name(MarkKind kind) {
  switch (kind) {
    case MarkKind::Strong: return "Strong";
    case MarkKind::Em: return "Em";
    case MarkKind::Underline: return "Underline";
    case MarkKind::Strike: return "Strike";
    case MarkKind::Code: return "Code";
    case MarkKind::Link: return "Link";
    case MarkKind::Pill: return "Pill";
  }
  return "?";
}

float Block::indent_pt(uint8_t kind, uint8_t level, float size) {
  auto near = [](float x) { return std::round(x); };
  switch (kind) {
    case Bullet:
    case Numbered:
      // Levels above 3 count as 3. At size 16, level 1 gives (1 + 1) * max(round(23.2), 18) = 46
      // points.
      return static_cast<float>(std::min<int>(level, 3) + 1) * std::max(near(size * 1.45f), 18.0f);
    case Quote: return std::max(near(size * 1.1f), 14.0f);
    case CodeBlock: return std::max(near(size * 0.75f), 10.0f);
    default: return 0;
  }
}

}  // namespace vorn::edit::model
