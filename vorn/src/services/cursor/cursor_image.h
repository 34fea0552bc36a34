#pragma once
// An application cursor image: PNG bytes the program ships (embedded, so they live for the whole
// run and are never copied) and the hot spot in points from the image's top-left corner. An image
// of W × H pixels is a cursor of W/2 × H/2 points.
#include <array>
#include <cstdint>
#include <span>

namespace vorn::cursor {

struct CursorImage {
  std::span<const uint8_t> png;
  std::array<float, 2> hot_spot{};

  // Equal hot spots bit for bit (0.0 and -0.0 differ, an identical NaN matches) and equal bytes:
  // the same range without comparing, else equal lengths and contents.
  friend bool operator==(const CursorImage& a, const CursorImage& b);
  bool same_hot_spot(const CursorImage& other) const;
};

}  // namespace vorn::cursor
