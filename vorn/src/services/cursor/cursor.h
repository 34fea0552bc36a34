#pragma once
// The pointer cursor an element asks for: a kind (its tag), and for an image cursor the image.
#include <cstdint>
#include <optional>
#include <string_view>

#include "vorn/src/services/cursor/cursor_image.h"

namespace vorn::cursor {

struct Cursor {
  static constexpr uint8_t kArrow = 0, kPointingHand = 1, kText = 2, kOpenHand = 3, kClosedHand = 4,
                           kNotAllowed = 5, kMove = 6, kResizeLeftRight = 7, kResizeUpDown = 8, kCrosshair = 9,
                           kHidden = 10, kImage = 11;
  uint8_t kind = kArrow;
  std::optional<CursorImage> image;  // only for kImage
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// The desktop theme's name for a cursor of tags 0 to 9; other tags (and unknown ones) the arrow's.
std::string_view theme_name(uint8_t kind);

}  // namespace vorn::cursor
