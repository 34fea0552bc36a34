#pragma once
// Paint geometry of pill chips and inline icons: one rounded background per chip and line it
// occupies, where each chip's icon goes, and where each bare icon goes.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sys/paragraph/layout.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/text/engine/decorations.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/core/text_span/pill_chip.h"

namespace vorn::text::pill_chips {

// Chips as the text carries them; their inline boxes carry bit 62 plus 2 x the chip's index
// (start) and 2 x its index + 1 (end).
using Chip = span::PillChip;

struct ChipIcon {
  const icon::Icon* icon = nullptr;
  float x = 0, y = 0;
  uint32_t side = 0;
  std::optional<vorn::color::Color> icon_color;
};

struct BareIcon {
  uint64_t box = 0;
  float x = 0, y = 0;
  uint32_t side = 0;
};

void pill_chips(const sys::paragraph::Layout& layout, std::span<const Chip> chips, float origin_x, float origin_y,
                vorn::color::Color default_color, std::vector<decorations::PaintedDeco>& backgrounds,
                float font_size, float scale, std::vector<ChipIcon>& icons);

void bare_icons(const sys::paragraph::Layout& layout, std::span<const Chip> chips, float origin_x, float origin_y,
                std::vector<BareIcon>& out, float scale);

}  // namespace vorn::text::pill_chips
