#pragma once
// Where and how an image is drawn in an element's box: contain, cover, fill or natural size, with
// alignment and pixel snapping.
#include <cstdint>

namespace vorn::pixels {

enum class Fit : uint8_t { Contain = 0, Cover = 1, Fill = 2 };
enum class Align : uint8_t { Start = 0, Centre = 1, End = 2 };

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Fitted {
  Rect rect;  // where the image is drawn
  float u_min = 0, v_min = 0, u_max = 1, v_max = 1;  // the part of the image shown
  bool operator==(const Fitted&) const = default;
};

// `natural` draws the image at its own size, cropped to the box. `snap` (0 to 1) is how far the
// rectangle moves towards whole pixels; it applies only to boxes of whole-pixel size.
Fitted fit_in(Fit fit, bool natural, Align horizontal, Align vertical, Rect box, uint32_t image_width,
              uint32_t image_height, float snap);

}  // namespace vorn::pixels
